/*
 * Keeps one process-wide first responder and lets any responder take or give up that role.
 * Becoming first asks the current holder to resign first, so at most one responder holds it. The
 * default touch and motion handlers do nothing but pass the call to nextResponder(), so an
 * unhandled event climbs the chain until a responder handles it or one with no next responder
 * drops it.
 */
#include "kit/ui/Responder.h"

namespace kit {

namespace {
// Weak, so holding the role does not keep a responder alive; once it is destroyed, lock() yields
// null and there is no first responder.
std::weak_ptr<Responder> g_first_responder;
}

bool Responder::becomeFirstResponder()
{
    if (!canBecomeFirstResponder())
        return false;
    auto current = g_first_responder.lock();
    if (current.get() == this)
        return true;
    // If the current holder refuses to resign, the switch fails and it keeps the role.
    if (current && !current->resignFirstResponder())
        return false;
    // weak_from_this() is empty unless this responder is owned by a shared_ptr, and in that case
    // no responder ends up first.
    g_first_responder = weak_from_this();
    return true;
}

bool Responder::resignFirstResponder()
{
    // Resigning when not first leaves the current holder in place and still reports success.
    if (g_first_responder.lock().get() == this)
        g_first_responder.reset();
    return true;
}

bool Responder::isFirstResponder() const
{
    return g_first_responder.lock().get() == this;
}

std::shared_ptr<Responder> Responder::firstResponder()
{
    return g_first_responder.lock();
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

void Responder::motionBegan(EventSubtype motion, const Event& event)
{
    if (auto next = nextResponder())
        next->motionBegan(motion, event);
}

void Responder::motionEnded(EventSubtype motion, const Event& event)
{
    if (auto next = nextResponder())
        next->motionEnded(motion, event);
}

void Responder::motionCancelled(EventSubtype motion, const Event& event)
{
    if (auto next = nextResponder())
        next->motionCancelled(motion, event);
}

} // namespace kit
