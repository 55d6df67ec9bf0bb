#pragma once

#include "kit/ui/ViewController.h"

#include <memory>
#include <string>

namespace kit {

class Button;

// What the compose screens share: a white sheet with Cancel at the left of
// its bar and the screen's own action (Send, Post) at the right, below the
// status bar while it shows. Each button acts once: after either, the
// screen is finished and further taps do nothing.
class ComposeSheetController : public ViewController {
public:
    // The buttons' actions.
    virtual void cancel() = 0;

    const std::shared_ptr<Button>& cancelButton() const { return m_cancel; }

protected:
    static constexpr double kMargin = 12;
    static constexpr double kBarHeight = 44;
    static constexpr double kButtonWidth = 80;

    ComposeSheetController() = default;

    // The action button's work (Send, Post).
    virtual void performAction() = 0;

    // The sheet's root view, and the two bar buttons (not yet added to it,
    // so each screen keeps its own order of views).
    std::shared_ptr<View> makeSheet(const std::string& actionTitle);
    // Places the bar buttons; returns the bar's top.
    double layoutBar();

    const std::shared_ptr<Button>& actionButton() const { return m_action; }
    bool isFinished() const { return m_finished; }
    void setFinished() { m_finished = true; }

private:
    bool m_finished { false };
    std::shared_ptr<Button> m_cancel;
    std::shared_ptr<Button> m_action;
};

} // namespace kit
