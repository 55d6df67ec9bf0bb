/*
 * Titles the About page with the delegate's About menu title once its view loads.
 */
#include "app/shell/ZFAboutViewController.h"

#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFTitleLabel.h"

ZFAboutViewController::ZFAboutViewController(std::string nibName)
    : ZFViewController(std::move(nibName))
{
}

void ZFAboutViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    // When the menu gives no title, the label is set empty.
    titleLabel()->setText(ZFAppDelegate::menuTitleForItem(ZFMenuItemAbout, false).value_or(""));
}
