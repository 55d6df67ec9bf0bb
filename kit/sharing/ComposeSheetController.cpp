/*
 * Builds the shared compose sheet. makeSheet creates the 320 by 480 white root and the Cancel and
 * action buttons, and wires each button's touch-up to cancel() or performAction() on the subclass.
 * layoutBar places those buttons at the bar's top, which sits 20 points down while the status bar
 * shows. Subclasses call makeSheet in loadView, add the buttons themselves, and then call
 * layoutBar when laying out.
 */
#include "kit/sharing/ComposeSheetController.h"

#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace kit {

namespace {
// Below the status bar while it shows.
double topInset()
{
    auto application = Application::shared();
    return application && !application->isStatusBarHidden() ? 20 : 0;
}
} // namespace

std::shared_ptr<View> ComposeSheetController::makeSheet(const std::string& actionTitle)
{
    auto root = View::make({ 0, 0, 320, 480 });
    root->setBackgroundColor(Color::white());
    m_cancel = Button::make({ 0, 0, kButtonWidth, kBarHeight });
    m_cancel->setTitle("Cancel", ControlStates::Normal);
    m_cancel->setTitleColor(Color::rgb255(0, 122, 255), ControlStates::Normal);
    m_action = Button::make({ 0, 0, kButtonWidth, kBarHeight });
    m_action->setTitle(actionTitle, ControlStates::Normal);
    m_action->setTitleColor(Color::rgb255(0, 122, 255), ControlStates::Normal);
    m_action->titleLabel()->setFont(Font::boldSystemFont(17));
    // The button targets hold only a weak reference to the controller that owns the buttons, so no
    // cycle forms; a tap after the controller is gone does nothing.
    std::weak_ptr<ViewController> weakSelf = self();
    m_cancel->addTarget(
        [weakSelf](Control&) {
            if (auto me = std::static_pointer_cast<ComposeSheetController>(weakSelf.lock()))
                me->cancel();
        },
        ControlEvent::TouchUpInside);
    m_action->addTarget(
        [weakSelf](Control&) {
            if (auto me = std::static_pointer_cast<ComposeSheetController>(weakSelf.lock()))
                me->performAction();
        },
        ControlEvent::TouchUpInside);
    return root;
}

double ComposeSheetController::layoutBar()
{
    const double top = topInset();
    m_cancel->setFrame({ 0, top, kButtonWidth, kBarHeight });
    // The action button is right-aligned: in a view 320 wide it starts at x = 240.
    m_action->setFrame({ view()->bounds().width() - kButtonWidth, top, kButtonWidth, kBarHeight });
    return top;
}

} // namespace kit
