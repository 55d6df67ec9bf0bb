#pragma once

#include "kit/ui/View.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

// Control events, combinable with |.
using ControlEvents = unsigned;
namespace ControlEvent {
enum : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    AllTouchEvents = 0x0FFFu,
    AllEvents = 0xFFFFFFFFu,
};
} // namespace ControlEvent

// Control states, combinable with |; Normal is the absence of the others.
using ControlState = unsigned;
namespace ControlStates {
enum : unsigned {
    Normal = 0,
    Highlighted = 1u << 0,
    Disabled = 1u << 1,
    Selected = 1u << 2,
};
} // namespace ControlStates

// A view that turns touches into control events and sends them to the
// handlers registered for them (target-action). A touch counts as inside
// while it stays within the bounds grown by a margin, as a fingertip is
// larger than the point it reports.
class Control : public View {
public:
    using Handler = std::function<void(Control& sender)>;
    using ActionToken = std::uint64_t;

    static std::shared_ptr<Control> make(const Rect& frame = {});

    // Handlers run in the order they were added. The token removes it.
    ActionToken addTarget(Handler handler, ControlEvents events);
    void removeTarget(ActionToken token);
    void removeAllTargets();
    ControlEvents allControlEvents() const;
    // Runs the handlers of every event in `events`.
    void sendActionsForControlEvents(ControlEvents events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    ControlState state() const;
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touch_inside; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    // How far outside its bounds a touch still counts as inside.
    static constexpr double kTouchSlop = 70;

    // An enabled control takes the keyboard focus, shows it with a ring and
    // is activated by Enter as by a tap (a switch changes its value).
    bool canBecomeKeyFocus() const override;
    void keyFocusChanged(bool focused) override;
    bool activateByKey() override;

protected:
    Control() = default;
    // Called after TouchUpInside has been decided, before it is sent, so a
    // switch can change its value first. Default: nothing.
    virtual void willSendTouchUpInside() { }
    // Redraw or relayout for a new state. Default: setNeedsDisplay.
    virtual void stateDidChange();

private:
    bool isInsideForTracking(const Point& p) const;

    struct Target {
        ActionToken token { 0 };
        ControlEvents events { 0 };
        Handler handler;
    };
    std::vector<Target> m_targets;
    ActionToken m_next_token { 1 };
    bool m_enabled { true };
    bool m_selected { false };
    bool m_highlighted { false };
    bool m_tracking { false };
    bool m_touch_inside { false };
    std::weak_ptr<Touch> m_touch;
    std::shared_ptr<View> m_focus_ring;
};

} // namespace kit
