#pragma once

#include "kit/ui/Event.h"
#include "kit/ui/KeyCommand.h"

#include <memory>

namespace kit {

// Something that takes part in event delivery. Unhandled touch and motion
// calls travel up nextResponder(): view -> its controller (if it is a
// controller's root view) -> superview ... -> window -> application.
class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder() = default;

    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // The responder that motion events go to first (null: the key window).
    static std::shared_ptr<Responder> firstResponder();

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual void motionBegan(EventSubtype motion, const Event& event);
    virtual void motionEnded(EventSubtype motion, const Event& event);
    virtual void motionCancelled(EventSubtype motion, const Event& event);

    // A desktop key's command; true when taken. See Window::keyCommand for
    // the order responders are asked in.
    virtual bool handleKeyCommand(KeyCommand) { return false; }
    // The mouse moved over this responder's view (window coordinates), no
    // button held; true when taken, else it goes up the chain.
    virtual bool pointerMoved(const Point&) { return false; }

protected:
    Responder() = default;
};

} // namespace kit
