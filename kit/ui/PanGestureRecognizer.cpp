/*
 * Tracks one touch as a drag in window coordinates and reports each state change through the
 * action. A touch on the host itself arrives through touchesBegan in Possible and begins on the
 * first move past kMinimumDistance. A touch that started on a subview is judged by shouldCapture
 * on each move, and when it is then handed to touchesBegan it begins at once. Moves feed a short
 * deque of samples for velocity, and reset returns to Possible after an end or cancel.
 */
#include "kit/ui/PanGestureRecognizer.h"

#include "kit/ui/MainThread.h"
#include "kit/ui/View.h"

#include <algorithm>

namespace kit {

namespace {

// Velocity is measured over the last moments of the drag only.
constexpr double kVelocityWindow = 0.1;

// This converts a direction, not a point: subtracting the converted origin cancels the view's
// offset. For a view at (100,50) in the window, the vector (10,0) maps to (110,50) - (100,50) =
// (10,0).
Point vectorToWindow(const Point& v, const View* view)
{
    if (!view)
        return v;
    return view->convertPointTo(v, nullptr) - view->convertPointTo({ 0, 0 }, nullptr);
}

Point vectorFromWindow(const Point& v, const View* view)
{
    if (!view)
        return v;
    return view->convertPointFrom(v, nullptr) - view->convertPointFrom({ 0, 0 }, nullptr);
}

bool contains(const TouchSet& touches, const std::shared_ptr<Touch>& touch)
{
    return touch && std::find(touches.begin(), touches.end(), touch) != touches.end();
}

} // namespace

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::make(Action action)
{
    auto recognizer = std::shared_ptr<PanGestureRecognizer>(new PanGestureRecognizer());
    recognizer->m_action = std::move(action);
    return recognizer;
}

void PanGestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Disabling mid-drag reports Cancelled before resetting. Enabling changes only the flag.
    if (!enabled) {
        if (m_state == State::Began || m_state == State::Changed)
            transitionTo(State::Cancelled);
        reset();
    }
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    return vectorFromWindow(m_location - m_start + m_translation_offset, view);
}

void PanGestureRecognizer::setTranslation(const Point& translation, const View* view)
{
    // The offset is chosen so the current translation reads as `translation`. For example, after a
    // move of (30,0), setTranslation({0,0}) stores (-30,0), and later moves count from zero.
    m_translation_offset = vectorToWindow(translation, view) - (m_location - m_start);
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    if (m_samples.size() < 2)
        return {};
    // Example: a first sample at 0.00 s with x = 0 and a last at 0.05 s with x = 20 give 400
    // points per second. Fewer than two samples, or no elapsed time, give zero.
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    const double dt = last.time - first.time;
    if (dt <= 0)
        return {};
    return vectorFromWindow((last.location - first.location) * (1.0 / dt), view);
}

Point PanGestureRecognizer::locationInView(const View* view) const
{
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point PanGestureRecognizer::startLocationInView(const View* view) const
{
    return view ? view->convertPointFrom(m_start, nullptr) : m_start;
}

void PanGestureRecognizer::sample(const Touch& touch)
{
    m_location = touch.locationInWindow();
    m_samples.push_back({ touch.timestamp(), m_location });
    // At least two samples are kept. Example: with times 0, 0.05 and 0.12 and a new one at 0.16,
    // 0.16 - 0.05 ≥ 0.1 drops 0. Then 0.16 - 0.12 < 0.1 stops the loop, so the oldest sample stays
    // at 0.05.
    while (m_samples.size() > 2 && m_samples.back().time - m_samples[1].time >= kVelocityWindow)
        m_samples.pop_front();
}

bool PanGestureRecognizer::shouldCapture(const Touch& touch)
{
    // Nothing is captured while disabled, mid-gesture, or while a touch is already held.
    if (!m_enabled || m_state != State::Possible || m_touch)
        return false;
    // Asked at every move: a touch whose previous place is not where this
    // one was last seen is a new drag (touches may reuse an address).
    if (m_candidate != &touch || touch.previousLocationInView(nullptr) != m_location) {
        // First move of a touch that began on a subview: it started where
        // the finger was before this move.
        m_candidate = &touch;
        m_candidate_refused = false;
        m_start = touch.previousLocationInView(nullptr);
        m_samples.clear();
        m_samples.push_back({ touch.timestamp(), m_start });
    }
    // shouldBegin is asked once per candidate; a refused drag stays refused until a new candidate
    // replaces it.
    if (m_candidate_refused)
        return false;
    m_location = touch.locationInWindow();
    if (m_start.distanceTo(m_location) < kMinimumDistance)
        return false;
    if (m_should_begin && !m_should_begin(*this)) {
        m_candidate_refused = true;
        return false;
    }
    return true;
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&)
{
    KIT_ASSERT_MAIN_THREAD();
    if (!m_enabled || m_touch || touches.empty())
        return;
    m_touch = touches.front();
    // A taken-over touch begins straight away. Distance and shouldBegin were already passed in
    // shouldCapture.
    if (m_candidate == m_touch.get() && !m_candidate_refused) {
        // Taken over from a subview: the drag has already gone far enough.
        sample(*m_touch);
        m_candidate = nullptr;
        transitionTo(State::Began);
        return;
    }
    m_candidate = nullptr;
    m_start = m_touch->locationInWindow();
    m_location = m_start;
    m_samples.clear();
    m_samples.push_back({ m_touch->timestamp(), m_start });
    // Only the set's first touch is tracked; others are ignored while it is held.
    m_state = State::Possible;
}

bool PanGestureRecognizer::tryToBegin()
{
    if (m_start.distanceTo(m_location) < kMinimumDistance)
        return false;
    if (m_should_begin && !m_should_begin(*this)) {
        // Failed ignores further moves until the end or cancel resets it.
        m_state = State::Failed;
        return false;
    }
    transitionTo(State::Began);
    return true;
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!contains(touches, m_touch))
        return;
    // A move that goes nowhere (as when a drag is handed over) changes nothing.
    if (m_touch->locationInWindow() == m_location && m_state != State::Possible)
        return;
    sample(*m_touch);
    if (m_state == State::Possible)
        tryToBegin();
    else if (m_state == State::Began || m_state == State::Changed)
        transitionTo(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!contains(touches, m_touch))
        return;
    // Ended is reported before reset, so the action can still read translation and velocity.
    sample(*m_touch);
    if (m_state == State::Began || m_state == State::Changed)
        transitionTo(State::Ended);
    reset();
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event&)
{
    if (!contains(touches, m_touch))
        return;
    if (m_state == State::Began || m_state == State::Changed)
        transitionTo(State::Cancelled);
    reset();
}

void PanGestureRecognizer::transitionTo(State state)
{
    m_state = state;
    if (m_action) {
        // The recognizer and a copy of the closure are held for the call. The action may then drop
        // the last reference or call setAction without destroying what is running. This needs the
        // recognizer to be owned by a shared_ptr, as make ensures.
        auto keep = shared_from_this();
        auto action = m_action;
        action(*this);
    }
}

void PanGestureRecognizer::reset()
{
    m_state = State::Possible;
    m_touch.reset();
    m_candidate = nullptr;
    m_candidate_refused = false;
    m_samples.clear();
    // m_start and m_location are kept, but the offset is cleared so the next drag starts from zero
    // translation.
    m_translation_offset = {};
}

} // namespace kit
