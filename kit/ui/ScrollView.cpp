/*
 * Scrolls content by moving the view's bounds origin, driven by touch drags, flicks, wheel steps,
 * key commands and programmatic offsets. One repeating timer calls tick() about 60 times a second
 * and advances whichever Motion is current, so starting a motion only retargets it. A second timer
 * redraws the scroll indicators until they fade out. A drag switches the main run loop to Tracking
 * mode until it ends, and both timers run in Common mode so they keep firing meanwhile.
 * stopScrolling() must run before a new kind of motion so the old velocity and deceleration flag
 * do not carry over.
 */
#include "kit/ui/ScrollView.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
constexpr double kTickSeconds = 1.0 / 60.0;
// Deceleration ends once the speed falls below this.
constexpr double kStopSpeed = 10;  // points per second
// A release faster than this decelerates; paging needs four times this (200) to move to the next
// page.
constexpr double kFlickSpeed = 50; // points per second
// Drag samples older than this are dropped, and a release this long after the last sample counts
// as having no speed.
constexpr double kVelocityWindow = 0.1;

// Cubic ease-out: t = 0.5 gives u = 0.5 and 1 - 0.125 = 0.875, so most of the distance is covered
// early; a t past 1 gives exactly 1.
double easeOut(double t)
{
    const double u = 1 - std::clamp(t, 0.0, 1.0);
    return 1 - u * u * u;
}
} // namespace

ScrollView::ScrollView()
{
    setClipsToBounds(true);
    // Tracking follows a single touch (m_touch), so multiple touches are turned off.
    setMultipleTouchEnabled(false);
}

ScrollView::~ScrollView()
{
    if (m_timer)
        m_timer->invalidate();
    if (m_indicator_timer)
        m_indicator_timer->invalidate();
    // Without this, a view destroyed mid-drag would leave the main run loop in Tracking mode.
    if (m_dragging)
        RunLoop::main().setCurrentMode(RunLoopMode::Default);
}

std::shared_ptr<ScrollView> ScrollView::make(const Rect& frame)
{
    auto view = create<ScrollView>();
    view->initFrame(frame);
    return view;
}

void ScrollView::setContentSize(const Size& size)
{
    if (m_content_size == size)
        return;
    m_content_size = size;
    setNeedsLayout();
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    m_content_inset = inset;
    setNeedsLayout();
}

void ScrollView::setContentOffset(const Point& offset, bool animated)
{
    // An animated request to the current offset falls through to the immediate path, which still
    // stops any running motion. No path here clamps the offset; scrollRectToVisible clamps before
    // calling.
    if (animated && offset != contentOffset()) {
        animateOffset(offset, Motion::Animating);
        return;
    }
    if (m_motion != Motion::None)
        stopScrolling();
    applyOffset(offset);
}

std::optional<Point> ScrollView::animationTarget() const
{
    // Only programmatic and key animations report a target; wheel easing and bounces do not.
    if (m_motion != Motion::Animating)
        return std::nullopt;
    return m_anim_to;
}

void ScrollView::applyOffset(const Point& offset)
{
    // The delegate hears scrollViewDidScroll only when the offset actually changes.
    if (offset == contentOffset())
        return;
    setBounds(Rect(offset, bounds().size));
    setNeedsLayout();
    if (auto d = lockedDelegate())
        d->scrollViewDidScroll(*this);
}

Point ScrollView::minimumContentOffset() const
{
    // The smallest offset is the negated top and left insets, so content at 0 sits just inside the
    // inset.
    return { -m_content_inset.left, -m_content_inset.top };
}

Point ScrollView::maximumContentOffset() const
{
    // Example: content height 1000, no insets, view height 568 gives a largest y of 432. Content
    // shorter than the view gives largest = smallest, so that axis cannot scroll.
    const Point min = minimumContentOffset();
    const Size size = bounds().size;
    return { std::max(min.x, m_content_size.width + m_content_inset.right - size.width),
             std::max(min.y, m_content_size.height + m_content_inset.bottom - size.height) };
}

Point ScrollView::clampedOffset(const Point& offset) const
{
    const Point min = minimumContentOffset();
    const Point max = maximumContentOffset();
    return { std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y) };
}

bool ScrollView::canScrollHorizontally() const
{
    // Always-bounce lets an axis drag and bounce even when the content fits.
    return m_always_bounce_horizontal || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollVertically() const
{
    return m_always_bounce_vertical || maximumContentOffset().y > minimumContentOffset().y;
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    const Rect visible = Rect(contentOffset(), bounds().size).inset(m_content_inset);
    Point offset = contentOffset();
    if (rect.x() < visible.x())
        offset.x -= visible.x() - rect.x();
    else if (rect.maxX() > visible.maxX())
        offset.x += std::min(rect.maxX() - visible.maxX(), rect.x() - visible.x());
    if (rect.y() < visible.y())
        offset.y -= visible.y() - rect.y();
    else if (rect.maxY() > visible.maxY())
        offset.y += std::min(rect.maxY() - visible.maxY(), rect.y() - visible.y());
    setContentOffset(clampedOffset(offset), animated);
}

// Wheel steps scroll at once, inside the limits; a view already at its
// edge passes the step on to an enclosing scroll view.
bool ScrollView::scrollWheel(const Point& delta)
{
    if (!m_scroll_enabled)
        return false;
    Point target = contentOffset();
    if (canScrollHorizontally())
        target.x += delta.x;
    if (canScrollVertically())
        target.y += delta.y;
    target = clampedOffset(target);
    // Nothing moved: false lets the caller pass the step on.
    if (target == contentOffset())
        return false;
    stopScrolling();
    applyOffset(target);
    showIndicators();
    return true;
}

bool ScrollView::wheelScrolled(const Point& delta, bool stepped)
{
    // Unstepped (fine-grained) deltas and any paging view jump at once; stepped wheel deltas ease
    // over kWheelSeconds.
    if (!stepped || m_paging)
        return scrollWheel(delta);
    if (!m_scroll_enabled)
        return false;
    // Steps during the easing add to where it was going.
    const bool moving = m_motion == Motion::Wheel;
    Point target = moving ? m_anim_to : contentOffset();
    if (canScrollHorizontally())
        target.x += delta.x;
    if (canScrollVertically())
        target.y += delta.y;
    // While an easing is under way this reports true even if the step adds nothing at an edge, so
    // a step during the glide is not passed to an enclosing scroll view.
    return easeTo(target, Motion::Wheel, kWheelSeconds) || moving;
}

bool ScrollView::easeTo(const Point& to, Motion motion, double seconds)
{
    const Point target = clampedOffset(to);
    if (target == contentOffset())
        return false;
    // A running wheel or key animation is retargeted rather than stopped, so the timer keeps going
    // and the new easing starts from the current offset.
    if (m_motion != Motion::Wheel && m_motion != Motion::Animating)
        stopScrolling();
    animateOffset(target, motion, seconds);
    showIndicators();
    return true;
}

bool ScrollView::handleKeyCommand(KeyCommand command)
{
    if (!m_scroll_enabled)
        return false;
    const Size size = bounds().size;
    // Page keys go sideways only when the view cannot scroll vertically at all.
    const bool horizontal = !canScrollVertically() && canScrollHorizontally();
    // Repeated keys go on from where the last one was going.
    const Point from = m_motion == Motion::Animating ? m_anim_to : contentOffset();
    const Point lo = minimumContentOffset();
    const Point hi = maximumContentOffset();
    Point step;
    if (m_paging) {
        const Point page(size.width, size.height);
        switch (command) {
        case KeyCommand::LineUp:
        case KeyCommand::LineLeft:
        case KeyCommand::PageUp: step = horizontal ? Point(-page.x, 0) : Point(0, -page.y); break;
        case KeyCommand::LineDown:
        case KeyCommand::LineRight:
        case KeyCommand::PageDown: step = horizontal ? Point(page.x, 0) : Point(0, page.y); break;
        case KeyCommand::Home: return easeTo(lo, Motion::Animating, kAnimationSeconds);
        case KeyCommand::End: return easeTo(hi, Motion::Animating, kAnimationSeconds);
        default: return false;
        }
        // Pages are whole multiples of the size.
        Point target = from + step;
        // A zero size skips the rounding, which would divide by zero.
        if (size.width > 0)
            target.x = std::round(target.x / size.width) * size.width;
        if (size.height > 0)
            target.y = std::round(target.y / size.height) * size.height;
        return easeTo(target, Motion::Animating, kAnimationSeconds);
    }
    // A page step is the visible length less one line step, so one line of the last page stays in
    // view, but never less than one line step.
    const double pageStep = std::max(kLineStep, (horizontal ? size.width : size.height) - kLineStep);
    switch (command) {
    case KeyCommand::LineUp: step = { 0, -kLineStep }; break;
    case KeyCommand::LineDown: step = { 0, kLineStep }; break;
    case KeyCommand::LineLeft: step = { -kLineStep, 0 }; break;
    case KeyCommand::LineRight: step = { kLineStep, 0 }; break;
    case KeyCommand::PageUp: step = horizontal ? Point(-pageStep, 0) : Point(0, -pageStep); break;
    case KeyCommand::PageDown: step = horizontal ? Point(pageStep, 0) : Point(0, pageStep); break;
    case KeyCommand::Home:
        return easeTo(horizontal ? Point(lo.x, from.y) : Point(from.x, lo.y), Motion::Animating, kAnimationSeconds);
    case KeyCommand::End:
        return easeTo(horizontal ? Point(hi.x, from.y) : Point(from.x, hi.y), Motion::Animating, kAnimationSeconds);
    default: return false;
    }
    return easeTo(from + step, Motion::Animating, kAnimationSeconds);
}

// --- indicators ----------------------------------------------------------

void ScrollView::flashScrollIndicators()
{
    showIndicators();
}

void ScrollView::showIndicators()
{
    if (!m_shows_vertical && !m_shows_horizontal)
        return;
    // Indicators stay fully opaque until this deadline, then fade over kIndicatorFadeSeconds;
    // later calls only push the deadline out.
    m_indicators_until = clock().monotonic() + kIndicatorHoldSeconds;
    setNeedsDisplay();
    // One fade timer at a time; an existing one will see the new deadline.
    if (m_indicator_timer)
        return;
    // Redraws while the fade runs, then stops.
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    m_indicator_timer = Timer::scheduled(
        kTickSeconds, true,
        [weak](Timer& timer) {
            auto self = weak.lock();
            if (!self)
                return;
            const double now = clock().monotonic();
            // Before the deadline the alpha stays 1, so redraws are needed only during the fade.
            if (now >= self->m_indicators_until)
                self->setNeedsDisplay();
            // The timer stops itself once the fade is over, and the next showIndicators()
            // schedules a fresh one.
            if (now >= self->m_indicators_until + kIndicatorFadeSeconds) {
                timer.invalidate();
                self->m_indicator_timer.reset();
            }
        },
        RunLoopMode::Common);
}

double ScrollView::scrollIndicatorAlpha() const
{
    // A negative deadline counts as never shown.
    if (m_indicators_until < 0)
        return 0;
    const double past = clock().monotonic() - m_indicators_until;
    // Example: halfway through the fade, past / kIndicatorFadeSeconds = 0.5 gives alpha 0.5.
    return past <= 0 ? 1 : std::max(0.0, 1 - past / kIndicatorFadeSeconds);
}

bool ScrollView::drawsOverlay() const
{
    return (m_shows_vertical || m_shows_horizontal) && scrollIndicatorAlpha() > 0;
}

void ScrollView::drawOverlay(QPainter& painter, const Rect& rect)
{
    constexpr double kThickness = 2.5;
    constexpr double kMargin = 2;
    constexpr double kMinLength = 36;
    const double alpha = scrollIndicatorAlpha();
    if (alpha <= 0)
        return;
    // The bar's length is the visible share of the content; pulled past an
    // edge, it shrinks.
    auto bar = [&](double visible, double content, double offset, double lo, double hi, double& start, double& length) {
        // No bar when the content fits or the axis has no range.
        if (content <= visible || hi <= lo)
            return false;
        // Example: visible 500 and content 1000 give a bar of 500 * 500 / 1000 = 250, never
        // shorter than kMinLength. Pulled 100 past an edge it shrinks to 150, but never below
        // twice the thickness (5).
        length = std::max(kMinLength, visible * visible / content);
        const double over = offset < lo ? lo - offset : (offset > hi ? offset - hi : 0);
        length = std::max(kThickness * 2, length - over);
        // The bar's start runs from 0 at the smallest offset to visible - length at the largest.
        const double progress = std::clamp((offset - lo) / (hi - lo), 0.0, 1.0);
        start = progress * (visible - length);
        return true;
    };
    const Point offset = contentOffset();
    const Point lo = minimumContentOffset();
    const Point hi = maximumContentOffset();
    // The track runs inside the insets and a margin at each end.
    const double visibleHeight = rect.height() - m_content_inset.top - m_content_inset.bottom - 2 * kMargin;
    const double visibleWidth = rect.width() - m_content_inset.left - m_content_inset.right - 2 * kMargin;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45 * alpha));
    double start = 0;
    double length = 0;
    if (m_shows_vertical
        && bar(visibleHeight, m_content_size.height + m_content_inset.top + m_content_inset.bottom - 2 * kMargin,
               offset.y, lo.y, hi.y, start, length)) {
        const QRectF r(rect.maxX() - kMargin - kThickness, rect.y() + m_content_inset.top + kMargin + start, kThickness,
                       length);
        painter.drawRoundedRect(r, kThickness / 2, kThickness / 2);
    }
    if (m_shows_horizontal
        && bar(visibleWidth, m_content_size.width + m_content_inset.left + m_content_inset.right - 2 * kMargin,
               offset.x, lo.x, hi.x, start, length)) {
        const QRectF r(rect.x() + m_content_inset.left + kMargin + start, rect.maxY() - kMargin - kThickness, length,
                       kThickness);
        painter.drawRoundedRect(r, kThickness / 2, kThickness / 2);
    }
}

bool ScrollView::shouldCaptureTouch(const Touch& touch)
{
    // Touches this view already follows (they reached it through the
    // responder chain) need no capture.
    if (!m_scroll_enabled || m_touch == &touch)
        return false;
    const Point p = touch.locationInView(nullptr);
    // A touch's start point is fixed on the first call for its serial, using its previous
    // location, so later calls measure the whole movement.
    if (m_capture_candidate != touch.serial()) {
        m_capture_candidate = touch.serial();
        m_capture_start = touch.previousLocationInView(nullptr);
    }
    const double dx = std::abs(p.x - m_capture_start.x);
    const double dy = std::abs(p.y - m_capture_start.y);
    // Only motion along a scrollable axis counts: a sideways drag on a vertical-only view is never
    // captured.
    const bool far = (canScrollVertically() && dy > kDragThreshold) || (canScrollHorizontally() && dx > kDragThreshold);
    // The flag lets touchesBegan start a drag for this touch at once.
    if (far)
        m_captured = true;
    return far;
}

// Touches are followed even while scrolling is off, so that lists still
// see taps; only drags need scrolling on.
void ScrollView::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (touches.empty())
        return View::touchesBegan(touches, event);
    // Only the first touch in the set is followed.
    const auto& touch = touches.front();
    // A finger on a moving list stops it.
    stopScrolling();
    m_touch = touch.get();
    m_tracking = true;
    m_touch_start = m_last_point = touch->locationInView(nullptr);
    m_samples.clear();
    m_samples.push_back({ clock().monotonic(), m_last_point });
    // A captured touch has already passed the threshold, so the drag begins without waiting for it
    // again.
    if (m_captured && m_capture_candidate == touch->serial()) {
        m_captured = false;
        m_capture_candidate = 0;
        beginDrag();
    }
}

void ScrollView::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (!m_tracking || touches.empty() || touches.front().get() != m_touch)
        return View::touchesMoved(touches, event);
    const Point p = touches.front()->locationInView(nullptr);
    if (!m_dragging) {
        // With scrolling off, moves are swallowed but the touch stays tracked, so its end can
        // still count as a tap.
        if (!m_scroll_enabled)
            return;
        const double dx = std::abs(p.x - m_touch_start.x);
        const double dy = std::abs(p.y - m_touch_start.y);
        if ((canScrollVertically() && dy > kDragThreshold) || (canScrollHorizontally() && dx > kDragThreshold)) {
            // Measuring the first drag step from here keeps the content from jumping by the
            // threshold distance.
            m_last_point = p;
            beginDrag();
        }
        return;
    }
    dragTo(p);
}

void ScrollView::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (!m_tracking || touches.empty() || touches.front().get() != m_touch)
        return View::touchesEnded(touches, event);
    const Point p = touches.front()->locationInView(nullptr);
    m_tracking = false;
    m_touch = nullptr;
    if (m_dragging) {
        dragTo(p);
        endDrag(true);
    } else if (p.distanceTo(m_touch_start) <= 2 * kDragThreshold) {
        didTap(convertPointFrom(p, nullptr));
    }
    didEndTracking();
}

void ScrollView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (!m_tracking || touches.empty() || touches.front().get() != m_touch)
        return View::touchesCancelled(touches, event);
    m_tracking = false;
    m_touch = nullptr;
    // A cancelled drag ends with no velocity: a paging view settles on the nearest page, others
    // only spring back inside their limits.
    if (m_dragging)
        endDrag(false);
    didEndTracking();
}

void ScrollView::beginDrag()
{
    m_dragging = true;
    m_tracking = true;
    m_drag_start_offset = contentOffset();
    // Tracking mode lasts until endDrag or destruction; the Common-mode timers still fire in it.
    RunLoop::main().setCurrentMode(RunLoopMode::Tracking);
    didBeginDragging();
    if (auto d = lockedDelegate())
        d->scrollViewWillBeginDragging(*this);
}

void ScrollView::dragTo(const Point& p)
{
    showIndicators();
    Point delta = p - m_last_point;
    m_last_point = p;
    const double now = clock().monotonic();
    m_samples.push_back({ now, p });
    // Keeps at least two samples and drops any older than the window, so release velocity reflects
    // only the last 0.1 s of movement.
    while (m_samples.size() > 2 && now - m_samples.front().time > kVelocityWindow)
        m_samples.pop_front();

    Point offset = contentOffset();
    const Point min = minimumContentOffset();
    const Point max = maximumContentOffset();
    // The offset moves against the finger. Past an edge it is clamped without bouncing, or else
    // follows at half speed: a finger moving 20 down at the top gives an offset of -10.
    auto step = [this](double value, double d, double lo, double hi) {
        double next = value - d;
        if (next < lo || next > hi) {
            if (!m_bounces)
                return std::clamp(next, lo, hi);
            // Past the edge the content follows the finger at half speed.
            next = value - d / 2;
        }
        return next;
    };
    if (canScrollHorizontally())
        offset.x = step(offset.x, delta.x, min.x, max.x);
    if (canScrollVertically())
        offset.y = step(offset.y, delta.y, min.y, max.y);
    applyOffset(offset);
}

Point ScrollView::releaseVelocity() const
{
    if (m_samples.size() < 2)
        return {};
    const Sample& a = m_samples.front();
    const Sample& b = m_samples.back();
    const double dt = b.time - a.time;
    // A finger held still longer than the window before release yields zero velocity, so no flick.
    if (dt <= 0 || clock().monotonic() - b.time > kVelocityWindow)
        return {};
    // The offset moves against the finger.
    return { -(b.point.x - a.point.x) / dt, -(b.point.y - a.point.y) / dt };
}

void ScrollView::endDrag(bool withVelocity)
{
    m_dragging = false;
    RunLoop::main().setCurrentMode(RunLoopMode::Default);
    const Point offset = contentOffset();
    if (m_paging) {
        // The delegate learns whether the view will keep moving before the settle animation
        // starts.
        const Point target = pageTarget(withVelocity ? releaseVelocity() : Point());
        const bool moves = target != offset;
        if (auto d = lockedDelegate())
            d->scrollViewDidEndDragging(*this, moves);
        if (moves) {
            m_decelerating = true;
            animateOffset(target, Motion::Bouncing);
        }
        return;
    }
    const Point clamped = clampedOffset(offset);
    bool decelerate = false;
    // Released past an edge: spring back and drop any flick speed.
    if (clamped != offset) {
        decelerate = true;
        m_velocity = {};
    } else if (withVelocity) {
        m_velocity = releaseVelocity();
        if (!canScrollHorizontally())
            m_velocity.x = 0;
        if (!canScrollVertically())
            m_velocity.y = 0;
        // Speed counts only on scrollable axes; it must exceed kFlickSpeed to decelerate.
        decelerate = std::hypot(m_velocity.x, m_velocity.y) > kFlickSpeed;
    }
    if (auto d = lockedDelegate())
        d->scrollViewDidEndDragging(*this, decelerate);
    if (!decelerate)
        return;
    // The flag makes finishMotion report scrollViewDidEndDecelerating after the bounce or glide.
    m_decelerating = true;
    if (clamped != offset)
        animateOffset(clamped, Motion::Bouncing);
    else
        startMotion(Motion::Decelerating);
}

// The page a released drag settles on: the next one in the direction of a
// flick, else the nearest, never more than one page from where it began.
Point ScrollView::pageTarget(const Point& velocity) const
{
    const Point offset = contentOffset();
    auto axis = [](double value, double start, double v, double page, double lo, double hi) {
        if (page <= 0)
            return std::clamp(value, lo, hi);
        // Example: page 320, drag began at 0 and released at 200 slowly gives round(0.625) = 1, so
        // 320. Released at 100 with a speed over 200 gives floor(0.3125) + 1 = 1, and a backward
        // flick gives ceil(0.3125) - 1 = 0.
        const double startPage = std::round(start / page);
        double target = std::round(value / page);
        if (v > kFlickSpeed * 4)
            target = std::floor(value / page) + 1;
        else if (v < -kFlickSpeed * 4)
            target = std::ceil(value / page) - 1;
        // Never more than one page from the page the drag began on.
        target = std::clamp(target, startPage - 1, startPage + 1);
        return std::clamp(target * page, lo, hi);
    };
    const Point lo = minimumContentOffset();
    const Point hi = maximumContentOffset();
    const Size page = bounds().size;
    return {
        canScrollHorizontally() ? axis(offset.x, m_drag_start_offset.x, velocity.x, page.width, lo.x, hi.x) : offset.x,
        canScrollVertically() ? axis(offset.y, m_drag_start_offset.y, velocity.y, page.height, lo.y, hi.y) : offset.y
    };
}

void ScrollView::animateOffset(const Point& to, Motion motion, double seconds)
{
    m_anim_seconds = seconds;
    // Each animation starts from the current offset and restarts its clock, so retargeting mid-way
    // stays smooth.
    m_anim_from = contentOffset();
    m_anim_to = to;
    m_anim_start = clock().monotonic();
    startMotion(motion);
}

void ScrollView::startMotion(Motion motion)
{
    m_motion = motion;
    // Resetting the tick time keeps the first step's dt small when a motion starts on the running
    // timer.
    m_last_tick = clock().monotonic();
    if (m_timer)
        return;
    std::weak_ptr<ScrollView> weak = std::static_pointer_cast<ScrollView>(shared_from_this());
    m_timer = Timer::scheduled(
        kTickSeconds, true,
        [weak](Timer&) {
            if (auto self = weak.lock())
                self->tick();
        },
        RunLoopMode::Common);
}

void ScrollView::stopScrolling()
{
    // Stops the timer and clears motion state without telling the delegate; finishMotion() does
    // the reporting.
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    m_motion = Motion::None;
    m_decelerating = false;
    m_velocity = {};
}

void ScrollView::tick()
{
    const double now = clock().monotonic();
    // Time since the last tick, never negative, which scales deceleration.
    const double dt = std::max(0.0, now - m_last_tick);
    m_last_tick = now;
    if (m_motion != Motion::None)
        showIndicators();
    switch (m_motion) {
    // Reached only if the timer outlives its motion; finishing stops it.
    case Motion::None: finishMotion(); return;
    case Motion::Animating:
    case Motion::Bouncing:
    case Motion::Wheel: {
        const double t = (now - m_anim_start) / m_anim_seconds;
        const double f = easeOut(t);
        const Point p { m_anim_from.x + (m_anim_to.x - m_anim_from.x) * f,
                        m_anim_from.y + (m_anim_to.y - m_anim_from.y) * f };
        // The last tick lands exactly on the target, not on an eased point near it.
        applyOffset(t >= 1 ? m_anim_to : p);
        if (t >= 1)
            finishMotion();
        return;
    }
    case Motion::Decelerating: {
        // The rate applies per millisecond: at 60 Hz the velocity is multiplied by the rate to the
        // power of about 16.7 each tick.
        const double decay = std::pow(m_deceleration_rate, dt * 1000);
        m_velocity = m_velocity * decay;
        Point offset = contentOffset() + m_velocity * dt;
        const Point clamped = clampedOffset(offset);
        if (clamped != offset) {
            if (m_bounces) {
                // Run a little past the edge, then spring back.
                constexpr double kOvershoot = 40;
                // With bouncing the view runs at most 40 points past the limit, then springs back.
                // m_decelerating stays set, so the end still reports deceleration.
                applyOffset({ std::clamp(offset.x, clamped.x - kOvershoot, clamped.x + kOvershoot),
                              std::clamp(offset.y, clamped.y - kOvershoot, clamped.y + kOvershoot) });
                m_velocity = {};
                animateOffset(clamped, Motion::Bouncing);
            } else {
                applyOffset(clamped);
                finishMotion();
            }
            return;
        }
        applyOffset(offset);
        // Below 10 points per second the glide stops where it is.
        if (std::hypot(m_velocity.x, m_velocity.y) < kStopSpeed)
            finishMotion();
        return;
    }
    }
}

void ScrollView::finishMotion()
{
    // Both are read before stopScrolling() clears them. A wheel easing that was not part of a
    // deceleration ends with no callback.
    const Motion motion = m_motion;
    const bool wasDecelerating = m_decelerating;
    stopScrolling();
    auto d = lockedDelegate();
    if (!d)
        return;
    if (motion == Motion::Animating)
        d->scrollViewDidEndScrollingAnimation(*this);
    else if (wasDecelerating)
        d->scrollViewDidEndDecelerating(*this);
}

} // namespace kit
