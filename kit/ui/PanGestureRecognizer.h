#pragma once

#include "kit/graphics/Point.h"
#include "kit/ui/Touch.h"

#include <deque>
#include <functional>
#include <memory>

namespace kit {

class Event;
class View;

// Follows one finger dragging across a view: it begins once the finger has
// moved kMinimumDistance points (and shouldBegin, when set, agrees), then
// reports every move and the end, with the translation since the start and
// the velocity of the last moments. A GestureHostView feeds it the touches
// of its whole subtree, taking a drag over from a subview once it begins.
class PanGestureRecognizer : public std::enable_shared_from_this<PanGestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(PanGestureRecognizer&)>;
    static constexpr double kMinimumDistance = 10;

    static std::shared_ptr<PanGestureRecognizer> make(Action action = {});

    State state() const { return m_state; }
    std::shared_ptr<View> view() const { return m_view.lock(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    void setAction(Action action) { m_action = std::move(action); }
    // Asked when a drag is about to begin (the side menu lets only drags
    // from the screen edge or sideways ones through).
    void setShouldBegin(std::function<bool(PanGestureRecognizer&)> test) { m_should_begin = std::move(test); }

    // In `view`'s coordinates (the window's when null).
    Point translationInView(const View* view) const;
    void setTranslation(const Point& translation, const View* view);
    // Points per second.
    Point velocityInView(const View* view) const;
    Point locationInView(const View* view) const;
    // Where the drag started, in `view`'s coordinates.
    Point startLocationInView(const View* view) const;

    // --- For the view that hosts it --------------------------------------
    void setView(std::weak_ptr<View> view) { m_view = std::move(view); }
    // Whether a moving touch that started on a subview should now be taken
    // over by the host.
    bool shouldCapture(const Touch& touch);
    void touchesBegan(const TouchSet& touches, const Event& event);
    void touchesMoved(const TouchSet& touches, const Event& event);
    void touchesEnded(const TouchSet& touches, const Event& event);
    void touchesCancelled(const TouchSet& touches, const Event& event);

private:
    PanGestureRecognizer() = default;
    void sample(const Touch& touch);
    bool tryToBegin();
    void transitionTo(State state);
    void reset();

    std::weak_ptr<View> m_view;
    Action m_action;
    std::function<bool(PanGestureRecognizer&)> m_should_begin;
    bool m_enabled { true };
    State m_state { State::Possible };
    std::shared_ptr<Touch> m_touch;
    const Touch* m_candidate { nullptr };
    bool m_candidate_refused { false };
    Point m_start;    // window coordinates
    Point m_location; // window coordinates
    Point m_translation_offset;
    struct Sample {
        double time;
        Point location;
    };
    std::deque<Sample> m_samples;
};

} // namespace kit
