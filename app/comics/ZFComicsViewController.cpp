#include "app/comics/ZFComicsViewController.h"

#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFTitleLabel.h"

ZFComicsViewController::ZFComicsViewController(std::string nibName)
    : ZFViewController(std::move(nibName))
{
}

void ZFComicsViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    titleLabel()->setText(ZFAppDelegate::menuTitleForItem(ZFMenuItemComics, false).value_or(""));
}
