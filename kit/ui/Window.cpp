/*
 * Turns bursts of changes into one layout and at most one show per display refresh. setNeedsRedraw
 * marks the window dirty and posts a single run-loop task; that task lays out and calls
 * requestRedraw, which calls the redraw handler now or sets a timer for the next refresh slot. The
 * handler's side then calls render, which composites (first trying to move only a scrolled view's
 * pixels), remembers the frame and, once the window has been still for a moment, has the
 * compositor make the pictures it left pending. Mouse input becomes a single Touch delivered to
 * the hit view, which an ancestor may take over mid-drag. Key commands go to overlays in front,
 * the focused view, the root controller, Tab focus movement and finally the window itself.
 */
#include "kit/ui/Window.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Application.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/ViewRaster.h"

#include <algorithm>

namespace kit {

namespace {
// The display's refresh: the window is shown at most this often, however
// many changes come in between.
constexpr double kFrameInterval = 1.0 / 60.0;
// How long the window stays unchanged before the views its last frame drew
// directly get their kept pictures.
constexpr double kStillBeforePictures = 0.2;
// A press counts toward a multi-tap when it comes within this many seconds and this many points of
// the previous release.
constexpr double kDoubleTapInterval = 0.35;
constexpr double kDoubleTapDistance = 20;
} // namespace

std::shared_ptr<Window> Window::make(const Rect& frame)
{
    auto window = create<Window>();
    window->initFrame(frame);
    window->m_window = window;
    // Without a shared application the window is still made, but nothing registers it.
    if (auto app = Application::shared())
        app->addWindow(window);
    return window;
}

Window::~Window()
{
    // Stops a pending picture timer; its callback holds the window only weakly, so if it still
    // fired it would find the window gone and return.
    if (m_pictures_timer)
        m_pictures_timer->invalidate();
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    if (auto app = Application::shared())
        app->setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
    // Asks for a frame even if nothing was marked dirty since the last one.
    setNeedsRedraw();
}

bool Window::isKeyWindow() const
{
    auto app = Application::shared();
    return app && app->keyWindow().get() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    KIT_ASSERT_MAIN_THREAD();
    // Setting the controller that is already root does nothing, so no appearance calls fire.
    if (controller == m_root_controller)
        return;
    auto old = m_root_controller;
    if (old) {
        old->beginAppearanceTransition(false, false);
        // The old view is removed only while it is still a direct subview; a view moved elsewhere
        // stays where it is.
        if (auto v = old->viewIfLoaded(); v && v->superview().get() == this)
            v->removeFromSuperview();
        old->endAppearanceTransition();
    }
    m_root_controller = std::move(controller);
    // A null controller leaves the window with no root view.
    if (!m_root_controller)
        return;
    auto view = m_root_controller->view();
    // The view fills the window now and follows its size later, such as the new frame a rotation
    // sets.
    view->setFrame(bounds());
    view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_root_controller->beginAppearanceTransition(true, false);
    addSubview(view);
    m_root_controller->endAppearanceTransition();
}

std::shared_ptr<Responder> Window::nextResponder() const
{
    return Application::shared();
}

// --- drawing -------------------------------------------------------------

void Window::setNeedsRedraw()
{
    m_dirty = true;
    scheduleUpdate();
}

void Window::scheduleUpdate(bool present)
{
    if (present)
        m_present_pending = true;
    // At most one task is queued at a time; later calls only set the flags it reads when it runs,
    // and a present request set here still reaches a task that is already queued.
    if (m_update_scheduled)
        return;
    m_update_scheduled = true;
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
    RunLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before layout, so a change made during layout can queue a fresh task.
        self->m_update_scheduled = false;
        // Layout happens once per turn of the run loop, as on the platform.
        self->layoutIfNeeded();
        bool show = self->m_dirty || self->m_present_pending;
        if (show)
            self->requestRedraw();
    });
}

void Window::requestRedraw()
{
    // With no handler there is nothing to tell; with a deferred show pending, its timer picks up
    // every change when it fires.
    if (!m_redraw_handler || m_deferred_redraw)
        return;
    const double now = clock().monotonic();
    const double due = m_last_redraw + kFrameInterval;
    // The first show ever (m_last_redraw is negative) or a refresh interval since the last one:
    // show now.
    if (m_last_redraw < 0 || now >= due) {
        m_present_pending = false;
        // A show that comes a little late (a busy run loop) keeps the
        // refresh's cadence: the next is due one refresh after this one was,
        // so late timers do not add up to fewer frames a second.
        m_last_redraw = m_last_redraw >= 0 && now - due < kFrameInterval ? due : now;
        m_redraw_handler();
        return;
    }
    // Shown not long ago: once more at the next refresh, with whatever has
    // changed by then.
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
    // A one-shot timer for the rest of the interval; when it fires it lays out again and retries
    // only if something still wants showing, so any number of changes in the meantime make one
    // show.
    m_deferred_redraw = Timer::make(due - now, false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_deferred_redraw = nullptr;
        self->layoutIfNeeded();
        if (self->m_dirty || self->m_present_pending)
            self->requestRedraw();
    });
    m_deferred_redraw->schedule(RunLoopMode::Common);
}

Point Window::pointFromScreen(const Point& p) const
{
    const Rect& b = bounds();
    // Undoes the window's transform about its centre: subtract the centre, apply the inverse, then
    // shift from the bounds' middle back to their origin. With an identity transform, centre (160,
    // 240) and bounds (0, 0, 320, 480), the point (10, 10) gives q = (-150, -230), then (10, 10)
    // again.
    Point q = transform().inverted().apply(p - center());
    return Point(q.x + b.x() + b.width() / 2, q.y + b.y() + b.height() / 2);
}

const QImage& Window::render()
{
    // Layout runs first, so changes made since the last run-loop turn are in this frame.
    layoutIfNeeded();
    // A null image means nothing has been drawn yet, so the first call always composites.
    if (m_dirty || m_image.isNull()) {
        m_dirty = false;
        const double scale = Screen::main().scale();
        FrameMemo& memo = ensureRaster().frame;
        // Moving the pixels of the one scroll view that scrolled is tried first; when that cannot
        // be done, the whole tree is composited into the image.
        if (!Compositor::renderScrolled(*this, scale, m_image, memo))
            Compositor::renderTree(*this, scale, false, m_image, true);
        // Remembered after either path, so the next frame compares against this one.
        Compositor::rememberFrame(*this, scale, m_image, memo);
        // Stillness for the picture timer is measured from this composite.
        m_last_frame = clock().monotonic();
        if (Compositor::hasPendingPictures())
            schedulePendingPictures();
    }
    return m_image;
}

void Window::schedulePendingPictures()
{
    if (m_pictures_timer)
        return; // when it fires, it waits again for the stillness left
    std::weak_ptr<Window> weak = std::static_pointer_cast<Window>(shared_from_this());
    // Waits only for the stillness still owed: a frame 0.05 s ago gives a 0.15 s wait, a frame
    // more than 0.2 s ago gives zero.
    const double wait = std::max(0.0, m_last_frame + kStillBeforePictures - clock().monotonic());
    m_pictures_timer = Timer::scheduled(wait, false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_pictures_timer = nullptr;
        if (self->m_dirty || !Compositor::hasPendingPictures())
            return; // the next frame says again what it left
        // A frame drawn while the timer waited moved the start of the stillness later, so the
        // timer waits again for the rest.
        if (clock().monotonic() < self->m_last_frame + kStillBeforePictures) {
            self->schedulePendingPictures();
            return;
        }
        Compositor::makePendingPictures();
    });
}

// --- input ---------------------------------------------------------------

void Window::deliver(TouchPhase phase)
{
    // A local copy keeps the touch alive even if a handler resets m_touch during delivery.
    auto touch = m_touch;
    auto view = touch->view();
    if (!view)
        return;
    touch->setPhase(phase);
    TouchSet set { touch };
    Event event(EventType::Touches, EventSubtype::None, touch->timestamp(), set);
    switch (phase) {
    case TouchPhase::Began: view->touchesBegan(set, event); break;
    // Stationary is delivered through touchesMoved too.
    case TouchPhase::Moved:
    case TouchPhase::Stationary: view->touchesMoved(set, event); break;
    case TouchPhase::Ended: view->touchesEnded(set, event); break;
    case TouchPhase::Cancelled: view->touchesCancelled(set, event); break;
    }
}

void Window::mousePressed(const Point& location)
{
    KIT_ASSERT_MAIN_THREAD();
    // Only one touch exists at a time: a press while one is tracked cancels the old one first.
    if (m_touch)
        mouseCancelled();
    layoutIfNeeded();
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    auto hit = hitTest(location);
    // When nothing is hit, no touch is made and the tap count is left as it was.
    if (!hit)
        return;
    double now = clock().monotonic();
    // Three quick presses in place count 1, 2, 3; a press after 0.35 s, or more than 20 points
    // from the last release, starts again at 1.
    if (m_last_tap_time >= 0 && now - m_last_tap_time <= kDoubleTapInterval
        && location.distanceTo(m_last_tap_location) <= kDoubleTapDistance)
        ++m_tap_count;
    else
        m_tap_count = 1;
    m_touch = std::make_shared<Touch>(self, location, now);
    m_touch->setView(hit);
    m_touch->setTapCount(m_tap_count);
    deliver(TouchPhase::Began);
}

void Window::mouseMoved(const Point& location)
{
    if (!m_touch)
        return;
    auto touch = m_touch;
    touch->moveTo(location, clock().monotonic(), TouchPhase::Moved);
    // An ancestor may take the touch over (a scroll view starting a drag).
    auto view = touch->view();
    // The nearest ancestor with user interaction enabled that wants the touch gets it: the old
    // view receives Cancelled, the ancestor receives Began, then Moved follows as usual.
    for (auto a = view ? view->superview() : nullptr; a; a = a->superview()) {
        if (!a->isUserInteractionEnabled())
            continue;
        if (a->shouldCaptureTouch(*touch)) {
            deliver(TouchPhase::Cancelled);
            // A handler may have cancelled or replaced the touch; delivery to this one then stops.
            if (m_touch != touch)
                return;
            touch->setView(a);
            deliver(TouchPhase::Began);
            if (m_touch != touch)
                return;
            break;
        }
    }
    deliver(TouchPhase::Moved);
}

void Window::mouseReleased(const Point& location)
{
    if (!m_touch)
        return;
    auto touch = m_touch;
    touch->moveTo(location, clock().monotonic(), TouchPhase::Ended);
    // The next press measures its tap interval and distance from this release.
    m_last_tap_time = touch->timestamp();
    m_last_tap_location = location;
    deliver(TouchPhase::Ended);
    // A handler may already have started another touch; only the touch that ended is dropped.
    if (m_touch == touch)
        m_touch.reset();
}

void Window::mouseCancelled()
{
    if (!m_touch)
        return;
    deliver(TouchPhase::Cancelled);
    m_touch.reset();
}

void Window::wheel(const Point& location, const Point& delta, bool stepped)
{
    layoutIfNeeded();
    auto hit = hitTest(location);
    // Offered to the hit view, then to each ancestor, until one uses the scroll; if none does, the
    // event goes nowhere.
    for (auto v = hit; v; v = v->superview()) {
        if (v->wheelScrolled(delta, stepped))
            return;
    }
}

void Window::pointerMovedTo(const Point& location)
{
    // Remembered even when no responder takes the move.
    m_pointer = location;
    layoutIfNeeded();
    // Follows nextResponder rather than superviews; from the window that leads to the application.
    for (std::shared_ptr<Responder> r = hitTest(location); r; r = r->nextResponder()) {
        if (r->pointerMoved(location))
            return;
    }
}

namespace {

// The help text of the frontmost shown view under `p` (in `view`'s
// coordinates) that has one; labels take no touches but may still explain.
const std::string* toolTipUnder(const View& view, const Point& p)
{
    // A hidden or almost transparent view, or a point outside it, rules out its whole subtree;
    // user interaction is not checked.
    if (view.isHidden() || view.alpha() <= 0.01 || !view.pointInside(p))
        return nullptr;
    const auto& subs = view.subviews();
    // Later subviews are in front, so they are asked first.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (const std::string* text = toolTipUnder(**it, (*it)->convertPointFrom(p, &view)))
            return text;
    }
    // The returned pointer points into the view, so the caller copies the text before the tree can
    // change.
    return view.toolTip().empty() ? nullptr : &view.toolTip();
}

} // namespace

std::string Window::toolTipAt(const Point& location)
{
    layoutIfNeeded();
    const std::string* text = toolTipUnder(*this, location);
    // No help text under the point gives an empty string.
    return text ? *text : std::string();
}

namespace {

// Shown: in the window, every view up to it shown, and some of it on screen.
bool shownInWindow(const View& view, const Window& window)
{
    if (view.window().get() != &window)
        return false;
    // Every view on the way up must be shown; the walk stops at the window, which is not checked
    // itself.
    for (const View* v = &view; v && v != &window;) {
        if (v->isHidden() || v->alpha() <= 0.01)
            return false;
        auto up = v->superview();
        v = up.get();
    }
    // The view's bounds in window coordinates must overlap the window's bounds for some of it to
    // be on screen.
    const Rect r = view.convertRectTo(view.bounds(), nullptr);
    return !r.intersection(window.bounds()).isEmpty();
}

// The views under `view` that take the focus, depth first. A list is one
// stop (the arrows move within it), and so is a control.
void collectFocusable(const std::shared_ptr<View>& view, const Window& window, std::vector<std::shared_ptr<View>>& out)
{
    if (view->isHidden() || view->alpha() <= 0.01 || !view->isUserInteractionEnabled())
        return;
    // A view that takes the focus is a stop by itself: its subviews are never searched, and it
    // counts only while shown.
    if (view->canBecomeKeyFocus()) {
        if (shownInWindow(*view, window))
            out.push_back(view);
        return;
    }
    // A scroll view that takes key navigation keeps its content out of the chain.
    if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view); scroll && scroll->takesKeyNavigation())
        return;
    for (const auto& sub : view->subviews())
        collectFocusable(sub, window, out);
}

} // namespace

std::shared_ptr<View> Window::keyScopeView()
{
    auto rootView = m_root_controller ? m_root_controller->viewIfLoaded() : nullptr;
    // An alert or a sheet in front of the screens.
    const auto& views = subviews();
    // Subviews in front of the root view are scanned front to back; the frontmost one that is
    // shown becomes the scope.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if (*it == rootView)
            break;
        if (!(*it)->isHidden() && (*it)->alpha() > 0)
            return *it;
    }
    // With no overlay in front, the root controller decides; with no root controller there is no
    // scope.
    return m_root_controller ? m_root_controller->keyScopeView() : nullptr;
}

std::shared_ptr<View> Window::keyFocus() const
{
    auto focus = m_key_focus.lock();
    // A view that has left this window no longer counts as the focus, even while the weak pointer
    // still holds it.
    return focus && focus->window().get() == this ? focus : nullptr;
}

void Window::setKeyFocus(const std::shared_ptr<View>& view)
{
    auto old = m_key_focus.lock();
    if (old == view)
        return;
    // Stored before either notice, so both handlers already see the new focus.
    m_key_focus = view;
    if (old)
        old->keyFocusChanged(false);
    if (view)
        view->keyFocusChanged(true);
}

bool Window::moveKeyFocus(bool forward)
{
    auto scope = keyScopeView();
    if (!scope)
        return false;
    std::vector<std::shared_ptr<View>> chain;
    collectFocusable(scope, *this, chain);
    if (chain.empty())
        return false;
    // Reading order: by line (tops within a few points are one line), then
    // from the left.
    auto place = [](const View& v) {
        const Rect r = v.convertRectTo(v.bounds(), nullptr);
        // Tops fall into bands of 8 points: y 1 and y 3 both round to 0 and are ordered by x,
        // while y 20 rounds to 3.
        return std::pair(std::lround(r.y() / 8), r.x());
    };
    // The stable sort keeps the depth-first order for views in the same place.
    std::stable_sort(chain.begin(), chain.end(), [&](const auto& a, const auto& b) { return place(*a) < place(*b); });
    const auto now = std::find(chain.begin(), chain.end(), keyFocus());
    const long n = long(chain.size());
    // When the focus is not in the chain, forward starts at the first stop and backward at the
    // last.
    long next = forward ? 0 : n - 1;
    if (now != chain.end())
        next = ((now - chain.begin()) + (forward ? 1 : n - 1)) % n;
    setKeyFocus(chain[size_t(next)]);
    return true;
}

bool Window::keyCommand(KeyCommand command)
{
    KIT_ASSERT_MAIN_THREAD();
    layoutIfNeeded();
    auto rootView = m_root_controller ? m_root_controller->viewIfLoaded() : nullptr;
    // Copied: a handler may add or remove overlays.
    auto views = subviews();
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const auto& v = *it;
        if (v == rootView)
            break;
        // Only views in front of the root view are asked; the loop stops when it reaches it.
        if (!v->isHidden() && v->alpha() > 0 && v->handleKeyCommand(command))
            return true;
    }
    // Enter works the focused button or list of what is in front.
    if (command == KeyCommand::Accept) {
        auto focus = keyFocus();
        auto scope = keyScopeView();
        // Enter works the focus only if it lies within the current scope and is shown, so a focus
        // left behind an alert does nothing.
        if (focus && scope && focus->isDescendantOf(scope.get()) && shownInWindow(*focus, *this)
            && focus->activateByKey())
            return true;
    }
    // The screens may get ready for the focus first (bars that show again).
    if (m_root_controller && m_root_controller->dispatchKeyCommand(command))
        return true;
    // Tab and Shift+Tab get here only when nothing before has taken them.
    if (command == KeyCommand::NextFocus || command == KeyCommand::PreviousFocus)
        return moveKeyFocus(command == KeyCommand::NextFocus);
    // Last, the window itself handles the command as a view.
    return handleKeyCommand(command);
}

// --- rotation ------------------------------------------------------------

bool Window::rotateTo(InterfaceOrientation orientation, double duration)
{
    KIT_ASSERT_MAIN_THREAD();
    InterfaceOrientation from = Screen::main().orientation();
    // Already being in that orientation counts as turned, and no rotation calls are made.
    if (from == orientation)
        return true;
    auto controller = m_root_controller;
    if (controller && !controller->canRotateTo(orientation))
        return false;
    if (controller)
        controller->dispatchWillRotate(orientation, duration);
    // The screen takes the new orientation before the animation, so its bounds give the new frame.
    Screen::main().setOrientation(orientation);
    Rect target = Screen::main().bounds();
    std::weak_ptr<ViewController> weak = controller;
    View::animate(
        duration, 0, 0,
        [&] {
            setFrame(target);
            if (controller)
                controller->dispatchWillAnimateRotation(orientation, duration);
        },
        [weak, from](bool) {
            // The completion holds the controller only weakly and passes the old orientation; a
            // controller gone by then gets no did-rotate call.
            if (auto c = weak.lock())
                c->dispatchDidRotate(from);
        });
    setNeedsRedraw();
    return true;
}

} // namespace kit
