/*
 * Gives each content screen its title label. On the first screen of a navigation stack it also
 * adds a Menu button that asks the application host to open the side menu. It marks the parent
 * stack for layout as a screen joins or leaves it.
 */
#include "app/screenbase/ZFViewController.h"

#include "app/screenbase/ZFScreenHost.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"

ZFViewController::ZFViewController(std::string nibName) : kit::ViewController(std::move(nibName))
{
}

void ZFViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    navigationItem()->setTitleView(ZFTitleLabel::make({ 0, 0, 180, 35 }));

    auto stack = navigationController();
    // A screen without a stack, or one pushed above the first, gets no Menu button from here.
    if (!stack || stack->viewControllers().empty() || stack->viewControllers().front().get() != this)
        return;
    auto button = kit::Button::make({ 0, 0, 0, 30 });
    button->setBackgroundColor(kit::Color::clear());
    button->titleLabel()->setFont(kit::Font::named("AvenirNextCondensed-DemiBold", 18));
    button->titleLabel()->setTextShadowOffset({ 0, 1 });
    button->setTitleShadowColor(kit::Color::white(), kit::ControlStates::Normal);
    button->setTitleColor(kit::Color::darkGrey(), kit::ControlStates::Normal);
    button->setTitle(std::string(kMenuButtonTitle), kit::ControlStates::Normal);
    // The button holds its screen only weakly, so a tap after the screen is gone does nothing.
    std::weak_ptr<kit::ViewController> weak = self();
    button->addTarget(
        [weak](kit::Control& sender) {
            if (auto me = std::static_pointer_cast<ZFViewController>(weak.lock()))
                me->showMenu(sender);
        },
        kit::ControlEvent::TouchUpInside);
    button->sizeToFit();
    // The negative space moves the button toward the screen edge.
    navigationItem()->setLeftBarButtonItems(
        { kit::BarButtonItem::fixedSpace(-8), kit::BarButtonItem::withCustomView(button) });
}

void ZFViewController::showMenu(kit::Control&)
{
    if (auto host = ZFScreenHost::fromApplication())
        host->showNavigationMenu();
}

std::shared_ptr<ZFTitleLabel> ZFViewController::titleLabel()
{
    // view() is called so the view loads first and viewDidLoad has set the title view. The cast
    // gives null if the title view is not a ZFTitleLabel.
    view();
    return std::dynamic_pointer_cast<ZFTitleLabel>(navigationItem()->titleView());
}

// A stack lays itself out again when its screens change, so that it can
// show or hide what depends on their number (the peeking picture).
void ZFViewController::willMoveToParentViewController(const std::shared_ptr<kit::ViewController>& parent)
{
    // On removal parent is null, so the current parent is used instead. The stack is only marked
    // for layout, and only if its view is loaded.
    auto stack = parent ? parent : parentViewController();
    if (stack && stack->isViewLoaded())
        stack->viewIfLoaded()->setNeedsLayout();
    kit::ViewController::willMoveToParentViewController(parent);
}

void ZFViewController::didMoveToParentViewController(const std::shared_ptr<kit::ViewController>& parent)
{
    kit::ViewController::didMoveToParentViewController(parent);
    if (parent && parent->isViewLoaded())
        parent->viewIfLoaded()->setNeedsLayout();
}
