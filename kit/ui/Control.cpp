/*
 * Implements a view that follows one touch from begin to end or cancel, turns it into control
 * event bits and runs the handlers whose event mask overlaps them. Touch tracking lives in m_touch
 * (a weak pointer), m_tracking and m_touch_inside: touchesBegan sets them, touchesMoved updates
 * them, and touchesEnded and touchesCancelled clear them. The enabled, selected and highlighted
 * setters all lead into stateDidChange. Keyboard focus adds or removes a ring subview, and Enter
 * goes through the same TouchUpInside path as a tap.
 */
#include "kit/ui/Control.h"

#include "kit/foundation/RunLoop.h"
#include "kit/ui/FocusRing.h"
#include "kit/ui/MainThread.h"

#include <utility>

namespace kit {

std::shared_ptr<Control> Control::make(const Rect& frame)
{
    auto control = create<Control>();
    control->initFrame(frame);
    return control;
}

Control::ActionToken Control::addTarget(Handler handler, ControlEvents events)
{
    // Tokens start at 1 and only grow, so 0 never names a target, and removing an unknown token
    // does nothing.
    const ActionToken token = m_next_token++;
    m_targets.push_back({ token, events, std::move(handler) });
    return token;
}

void Control::removeTarget(ActionToken token)
{
    std::erase_if(m_targets, [token](const Target& t) { return t.token == token; });
}

void Control::removeAllTargets()
{
    m_targets.clear();
}

ControlEvents Control::allControlEvents() const
{
    ControlEvents events = 0;
    for (const auto& t : m_targets)
        events |= t.events;
    return events;
}

void Control::sendActionsForControlEvents(ControlEvents events)
{
    KIT_ASSERT_MAIN_THREAD();
    // A handler may remove targets or release the control: work on a copy
    // and keep the control alive until every handler has run.
    auto self = std::static_pointer_cast<Control>(shared_from_this());
    std::vector<Target> targets = m_targets;
    // A handler runs when any of its bits overlap: a target for TouchDown alone also runs on
    // TouchDown|TouchDownRepeat.
    for (const auto& t : targets)
        if ((t.events & events) != 0 && t.handler)
            t.handler(*this);
}

bool Control::canBecomeKeyFocus() const
{
    return m_enabled && isUserInteractionEnabled();
}

void Control::keyFocusChanged(bool focused)
{
    if (!focused) {
        // std::exchange clears the member before the ring leaves its superview, so a second
        // unfocus finds nothing to remove.
        if (auto ring = std::exchange(m_focus_ring, nullptr))
            ring->removeFromSuperview();
        return;
    }
    if (m_focus_ring)
        return;
    const double o = FocusRing::kOutset;
    // The ring frame is the bounds grown by kOutset on each side, and the autoresizing mask keeps
    // it following later size changes.
    m_focus_ring = FocusRing::make(bounds().insetBy(-o, -o));
    m_focus_ring->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(m_focus_ring);
}

bool Control::activateByKey()
{
    if (!canBecomeKeyFocus())
        return false;
    // Keeps the control alive through willSendTouchUpInside and the handlers.
    auto self = std::static_pointer_cast<Control>(shared_from_this());
    willSendTouchUpInside();
    sendActionsForControlEvents(ControlEvent::TouchUpInside);
    return true;
}

void Control::setEnabled(bool enabled)
{
    // An unchanged value returns early, so stateDidChange runs only on a real change; the other
    // setters work the same way.
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

ControlState Control::state() const
{
    // Bits add up: a highlighted, disabled control gives Highlighted|Disabled = 3.
    ControlState s = ControlStates::Normal;
    if (m_highlighted)
        s |= ControlStates::Highlighted;
    if (!m_enabled)
        s |= ControlStates::Disabled;
    if (m_selected)
        s |= ControlStates::Selected;
    return s;
}

void Control::stateDidChange()
{
    setNeedsDisplay();
}

bool Control::isInsideForTracking(const Point& p) const
{
    // With bounds 0,0,100,40 and a slop of 70, x runs from -70 to 170, so (150, -60) still counts
    // as inside.
    return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p);
}

// A disabled control does not track: its touches travel on up the
// responder chain like those of any plain view.
void Control::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (!m_enabled || touches.empty())
        return View::touchesBegan(touches, event);
    // Only the first touch of the set is tracked.
    const auto& touch = touches.front();
    m_touch = touch;
    m_tracking = true;
    m_touch_inside = true;
    setHighlighted(true);
    ControlEvents events = ControlEvent::TouchDown;
    if (touch->tapCount() > 1)
        events |= ControlEvent::TouchDownRepeat;
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event)
{
    auto touch = m_touch.lock();
    // If the tracked touch no longer exists, the move goes on to View like an untracked one.
    if (!m_tracking || !touch || touches.empty())
        return View::touchesMoved(touches, event);
    const bool inside = isInsideForTracking(touch->locationInView(this));
    ControlEvents events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter and Exit are added only when the touch crosses the edge; Inside or Outside comes with
    // every move.
    if (inside != m_touch_inside)
        events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    m_touch_inside = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event)
{
    auto touch = m_touch.lock();
    if (!m_tracking || !touch || touches.empty())
        return View::touchesEnded(touches, event);
    const bool inside = isInsideForTracking(touch->locationInView(this));
    // Tracking is cleared before the handlers run, so they see a control that is no longer
    // tracking.
    m_tracking = false;
    m_touch_inside = false;
    m_touch.reset();
    setHighlighted(false);
    if (inside) {
        willSendTouchUpInside();
        sendActionsForControlEvents(ControlEvent::TouchUpInside);
    } else {
        sendActionsForControlEvents(ControlEvent::TouchUpOutside);
    }
}

void Control::touchesCancelled(const TouchSet& touches, const Event& event)
{
    // Cancellation does not look at which touches are passed; any cancel ends the tracking.
    if (!m_tracking)
        return View::touchesCancelled(touches, event);
    m_tracking = false;
    m_touch_inside = false;
    m_touch.reset();
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

} // namespace kit
