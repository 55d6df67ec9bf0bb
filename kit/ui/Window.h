#pragma once

#include "kit/ui/Orientation.h"
#include "kit/ui/View.h"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class Timer;
class ViewController;

// The application's one window: the root of the view tree shown on the
// screen. It owns the root view controller (whose view fills it), turns the
// presenter's mouse input into touches and keeps the composited image.
class Window : public View {
public:
    static std::shared_ptr<Window> make(const Rect& frame);
    ~Window() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;

    std::shared_ptr<ViewController> rootViewController() const { return m_root_controller; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    std::shared_ptr<Responder> nextResponder() const override;

    // Input from the presenter, in window points.
    void mousePressed(const Point& location);
    void mouseMoved(const Point& location);
    void mouseReleased(const Point& location);
    void mouseCancelled();
    void wheel(const Point& location, const Point& delta, bool stepped = false);
    // The mouse moved without a button held. Responders from the view
    // under it up the chain are told, until one takes it.
    void pointerMovedTo(const Point& location);
    // The mouse left the window.
    void pointerLeft() { m_pointer.reset(); }
    std::optional<Point> pointerLocation() const { return m_pointer; }
    // The help text of the view under `location`, or of its nearest
    // ancestor that has one.
    std::string toolTipAt(const Point& location);
    // A desktop key's command. Offered first to views in front of the root
    // controller's view (an alert, an action sheet), front to back, then to
    // the root controller, which passes it to what it presents or shows in
    // front before it tries itself. Returns whether something took it.
    bool keyCommand(KeyCommand command);
    // The desktop's keyboard focus: a view of this window that can take it
    // (a button, a switch, a list), or null. Tab and Shift+Tab move it among
    // those of what is in front (an alert or sheet, a presented screen, the
    // open menu, a stack's bar and top screen), in reading order; Enter
    // activates it. The view that gains or loses it is told.
    std::shared_ptr<View> keyFocus() const;
    void setKeyFocus(const std::shared_ptr<View>& view);
    // What Tab moves among now.
    std::shared_ptr<View> keyScopeView();
    bool isTracking() const { return m_touch != nullptr; }

    // Drawing: the window is redrawn only after something changed.
    bool needsRedraw() const { return m_dirty; }
    void setNeedsRedraw();
    // The image is still good but must be shown again (the window moved).
    void setNeedsPresent() { scheduleUpdate(true); }
    // Screen (presenter) points to window points, through the window's own
    // transform about its centre.
    Point pointFromScreen(const Point& p) const;
    // Runs pending layout and, when needed, composites; returns the image
    // (window bounds at the screen's scale).
    const QImage& render();
    // Told (on the main run loop, once per batch of changes) that the window
    // should be drawn again.
    void setRedrawRequestHandler(std::function<void()> handler) { m_redraw_handler = std::move(handler); }

    // Turns the interface: unless the root controller refuses, the screen
    // takes the orientation, the window its new bounds (animated over
    // `duration`) and the controllers get the rotation calls. Returns
    // whether it turned.
    bool rotateTo(InterfaceOrientation orientation, double duration);

protected:
    Window() = default;

private:
    void deliver(TouchPhase phase);
    void scheduleUpdate(bool present = false);
    void requestRedraw();
    void schedulePendingPictures();
    bool moveKeyFocus(bool forward);

    std::shared_ptr<ViewController> m_root_controller;
    std::shared_ptr<Touch> m_touch;
    QImage m_image;
    bool m_dirty { true };
    bool m_update_scheduled { false };
    bool m_present_pending { false };
    double m_last_tap_time { -1 };
    Point m_last_tap_location;
    int m_tap_count { 0 };
    std::function<void()> m_redraw_handler;
    std::optional<Point> m_pointer;
    std::weak_ptr<View> m_key_focus;
    double m_last_redraw { -1 };
    std::shared_ptr<Timer> m_deferred_redraw;
    // Makes the kept pictures of views the last frame drew directly once
    // the window has been still for a moment (Compositor::makePendingPictures).
    std::shared_ptr<Timer> m_pictures_timer;
    double m_last_frame { -1 };
};

} // namespace kit
