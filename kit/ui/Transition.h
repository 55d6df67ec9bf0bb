#pragma once

#include <QImage>

#include <memory>
#include <string>

namespace kit {

class Transition;

// Told when a transition starts and ends (finished false: removed or
// replaced before its end).
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(const std::shared_ptr<Transition>&) { }
    virtual void animationDidStop(const std::shared_ptr<Transition>& animation, bool finished) = 0;
};

// A cross-fade of a view's content: from what the view showed when the
// transition was added to what it shows as time goes on. Add it with
// View::addTransition(transition, key).
class Transition : public std::enable_shared_from_this<Transition> {
public:
    enum class Type { Fade };
    static std::shared_ptr<Transition> make(Type type = Type::Fade, double duration = 0.25);

    Type type() const { return m_type; }
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    std::shared_ptr<AnimationDelegate> delegate() const { return m_delegate.lock(); }
    // Held weakly, so a controller that is its own delegate is not kept alive.
    void setDelegate(std::weak_ptr<AnimationDelegate> delegate) { m_delegate = std::move(delegate); }

    // For View and the compositor.
    bool isRunning() const { return m_running; }
    double beginTime() const { return m_begin; }
    // 0 at the start, 1 at the end (linear in time; eased by the drawer).
    double progress(double now) const;
    const QImage& fromImage() const { return m_from; }
    void start(QImage from, double now);
    void finish(bool finished);

private:
    Transition(Type type, double duration) : m_type(type), m_duration(duration) { }
    Type m_type { Type::Fade };
    double m_duration { 0.25 };
    std::weak_ptr<AnimationDelegate> m_delegate;
    QImage m_from;
    double m_begin { 0 };
    bool m_running { false };
    bool m_done { false };
};

} // namespace kit
