#include "app/shorts/ZFShortsViewController.h"

#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFTitleLabel.h"

ZFShortsViewController::ZFShortsViewController(std::string nibName)
    : ZFViewController(std::move(nibName))
{
}

void ZFShortsViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    titleLabel()->setText(ZFAppDelegate::menuTitleForItem(ZFMenuItemShorts, false).value_or(""));
}
