/*
 * Times one fade transition. start stores the starting image and the begin time, progress maps the
 * current time onto 0 to 1, and finish ends the transition once and tells the delegate.
 */
#include "kit/ui/Transition.h"

#include "kit/foundation/RunLoop.h"

#include <algorithm>

namespace kit {

std::shared_ptr<Transition> Transition::make(Type type, double duration)
{
    return std::shared_ptr<Transition>(new Transition(type, duration));
}

// Not running, or a duration of 0 or less, gives 1. With a duration of 0.25, at 0.1 seconds after
// the start the result is 0.4.
double Transition::progress(double now) const
{
    if (!m_running)
        return 1.0;
    if (m_duration <= 0)
        return 1.0;
    return std::clamp((now - m_begin) / m_duration, 0.0, 1.0);
}

void Transition::start(QImage from, double now)
{
    m_from = std::move(from);
    m_begin = now;
    m_running = true;
    m_done = false;
    // Told after the current turn, as the change it shows is being made.
    std::weak_ptr<Transition> weak = shared_from_this();
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        // A transition finished before this posted call runs never reports a start.
        if (!self || !self->m_running)
            return;
        if (auto d = self->delegate())
            d->animationDidStart(self);
    });
}

void Transition::finish(bool finished)
{
    // Only the first finish acts, for example when a transition is removed and its timer fires
    // later.
    if (m_done)
        return;
    m_done = true;
    m_running = false;
    // Drops the starting image, which is no longer drawn.
    m_from = QImage();
    if (auto d = delegate())
        d->animationDidStop(shared_from_this(), finished);
}

} // namespace kit
