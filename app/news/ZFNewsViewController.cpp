#include "app/news/ZFNewsViewController.h"

#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFTitleLabel.h"

ZFNewsViewController::ZFNewsViewController(std::string nibName)
    : ZFViewController(std::move(nibName))
{
}

void ZFNewsViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    titleLabel()->setText(ZFAppDelegate::menuTitleForItem(ZFMenuItemNews, false).value_or(""));
}
