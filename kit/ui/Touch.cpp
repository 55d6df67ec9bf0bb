/*
 * Keeps one touch's location in window coordinates, its previous location, its time and its phase,
 * and converts a location into any view's coordinates on request. Each touch takes its serial from
 * a process-wide atomic counter that starts at 1.
 */
#include "kit/ui/Touch.h"

#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<uint64_t> g_next_serial { 1 };
}

// The previous location starts equal to the current one, so the first movement delta is zero.
Touch::Touch(std::weak_ptr<Window> window, Point locationInWindow, double timestamp)
    : m_serial(g_next_serial.fetch_add(1))
    , m_window(std::move(window))
    , m_location(locationInWindow)
    , m_previous(locationInWindow)
    , m_timestamp(timestamp)
{
}

// A null view returns the stored location unchanged, in window coordinates.
Point Touch::locationInView(const View* view) const
{
    return view ? view->convertPointFrom(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertPointFrom(m_previous, nullptr) : m_previous;
}

// Shifts the current location into the previous slot first, so the previous location is the one
// before the latest move.
void Touch::moveTo(Point locationInWindow, double timestamp, TouchPhase phase)
{
    m_previous = m_location;
    m_location = locationInWindow;
    m_timestamp = timestamp;
    m_phase = phase;
}

} // namespace kit
