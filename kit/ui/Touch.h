#pragma once

#include "kit/graphics/Point.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger (here: the mouse) on the screen, from press to release. The
// same object is passed to every call of one touch sequence.
class Touch {
public:
    Touch(std::weak_ptr<Window> window, Point locationInWindow, double timestamp);

    // Never the same for two touches of the process, unlike the address: a
    // new touch is often made where the last one was freed.
    uint64_t serial() const { return m_serial; }
    TouchPhase phase() const { return m_phase; }
    double timestamp() const { return m_timestamp; }
    int tapCount() const { return m_tap_count; }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    std::shared_ptr<Window> window() const { return m_window.lock(); }

    // Location in `view`'s coordinates (the window's when null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    Point locationInWindow() const { return m_location; }

    // For the window that delivers touches.
    void setView(std::weak_ptr<View> view) { m_view = std::move(view); }
    void moveTo(Point locationInWindow, double timestamp, TouchPhase phase);
    void setPhase(TouchPhase phase) { m_phase = phase; }
    void setTapCount(int n) { m_tap_count = n; }

private:
    uint64_t m_serial { 0 };
    std::weak_ptr<Window> m_window;
    std::weak_ptr<View> m_view;
    Point m_location;
    Point m_previous;
    double m_timestamp { 0 };
    int m_tap_count { 1 };
    TouchPhase m_phase { TouchPhase::Began };
};

using TouchSet = std::vector<std::shared_ptr<Touch>>;

} // namespace kit
