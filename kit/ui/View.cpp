/*
 * Implements the view tree. Each view stores a centre, bounds and transform, and its frame and all
 * coordinate conversions are worked out from them. The geometry and alpha setters report the shown
 * (presentation) value and the new value to the shared Animator before storing. They then mark the
 * view dirty (its own picture changed) or moved (only its ancestors' pictures change); either way,
 * content generations rise up the chain and the window is asked to redraw. Adding and removing
 * subviews sends superview and window notifications around the change to the subview list, and a
 * change of bounds size autoresizes the subviews before asking for layout.
 */
#include "kit/ui/View.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/Timer.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Transition.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/ViewRaster.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Each animated value goes into six doubles in a fixed order: a point as x, y; a rect as x, y,
// width, height; a transform as a, b, c, d, tx, ty; a scalar in the first slot; zeros in the rest.
// The presentation getters read the same slots back.
std::array<double, 6> pack(const Point& p)
{
    return { p.x, p.y, 0, 0, 0, 0 };
}
std::array<double, 6> pack(const Rect& r)
{
    return { r.x(), r.y(), r.width(), r.height(), 0, 0 };
}
std::array<double, 6> pack(const AffineTransform& t)
{
    return { t.a, t.b, t.c, t.d, t.tx, t.ty };
}
std::array<double, 6> pack(double a)
{
    return { a, 0, 0, 0, 0, 0 };
}

// One axis of autoresizing: the flexible parts among (margin before, size,
// margin after) share the change of the superview's size in proportion to
// their current lengths, or equally when those are all zero.
void resizeAxis(bool flexBefore, bool flexSize, bool flexAfter, double oldSuper, double newSuper, double& before,
                double& size)
{
    // Only the margin before and the size are written back; the margin after is whatever is left.
    // Example: the superview grows from 100 to 200, with before 10, size 50 and after 40, and with
    // the size and the margin after flexible. The parts are 0, 50 and 40, so the size gains 100 ×
    // 50 / 90 ≈ 55.6.
    double delta = newSuper - oldSuper;
    if (delta == 0 || !(flexBefore || flexSize || flexAfter))
        return;
    double after = oldSuper - before - size;
    // Negative lengths count as zero, so a view that sticks out past an edge takes no share on
    // that side.
    double parts[3] = { flexBefore ? std::max(before, 0.0) : 0, flexSize ? std::max(size, 0.0) : 0,
                        flexAfter ? std::max(after, 0.0) : 0 };
    double total = parts[0] + parts[1] + parts[2];
    int count = int(flexBefore) + int(flexSize) + int(flexAfter);
    auto share = [&](int i, bool flexible) {
        if (!flexible)
            return 0.0;
        // When all flexible parts are zero, the change is split evenly: two flexible parts and a
        // change of 100 give 50 each.
        return total > 0 ? delta * parts[i] / total : delta / count;
    };
    before += share(0, flexBefore);
    // Shrinking never takes the size below zero.
    size = std::max(0.0, size + share(1, flexSize));
}

} // namespace

std::shared_ptr<View> View::make(const Rect& frame)
{
    auto view = create<View>();
    view->initFrame(frame);
    return view;
}

View::View() = default;
View::~View() = default;

// Sets the centre and bounds directly, without telling the Animator or marking anything; it is
// meant for building a view. The bounds origin is always zero here.
void View::initFrame(const Rect& frame)
{
    m_center = frame.center();
    m_bounds = Rect(0, 0, frame.width(), frame.height());
}

// --- geometry ------------------------------------------------------------

Rect View::frame() const
{
    // The bounds are centred on the origin, transformed, then moved to the centre. Bounds of 100
    // by 50 with centre (60, 40) and no transform give (10, 15, 100, 50). The bounds origin has no
    // effect on the frame.
    Rect local(-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(), m_bounds.height());
    if (m_transform.isIdentity())
        return local.offsetBy(m_center.x, m_center.y);
    return m_transform.apply(local).offsetBy(m_center.x, m_center.y);
}

void View::setFrame(const Rect& frame)
{
    // Standardizing turns negative sizes positive. The bounds origin is kept, and the new size is
    // applied before any transform.
    Rect f = frame.standardized();
    setCenter(f.center());
    setBounds(Rect(m_bounds.origin, f.size));
}

void View::setBounds(const Rect& bounds)
{
    if (bounds == m_bounds)
        return;
    // The Animator gets the value being shown, so an animation already running continues from
    // where it is on screen.
    Animator::shared().propertyChanging(*this, AnimatedProperty::Bounds, pack(presentationBounds()), pack(bounds));
    Size old = m_bounds.size;
    m_bounds = bounds;
    if (!(old == bounds.size)) {
        // Runs after m_bounds is updated, because resizeSubviews reads m_bounds as the new size. A
        // change of origin alone skips autoresizing and layout.
        resizeSubviews(old);
        setNeedsLayout();
    }
    markDirty();
}

void View::setCenter(const Point& center)
{
    if (center == m_center)
        return;
    Animator::shared().propertyChanging(*this, AnimatedProperty::Center, pack(presentationCenter()), pack(center));
    m_center = center;
    // Moving changes only the ancestors' pictures, not this view's content.
    markMoved();
}

void View::setTransform(const AffineTransform& transform)
{
    if (transform == m_transform)
        return;
    Animator::shared().propertyChanging(*this, AnimatedProperty::Transform, pack(presentationTransform()),
                                        pack(transform));
    m_transform = transform;
    // The window's own transform only moves its finished image on the
    // screen; its content need not be composited again.
    auto w = m_window.lock();
    if (w && w.get() == this && !superview())
        w->setNeedsPresent();
    else
        markMoved();
}

void View::setAlpha(double alpha)
{
    // Clamped before the comparison, so setting an out-of-range value again does nothing.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == m_alpha)
        return;
    Animator::shared().propertyChanging(*this, AnimatedProperty::Alpha, pack(presentationAlpha()), pack(alpha));
    m_alpha = alpha;
    markMoved();
}

void View::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    markDirty();
}

void View::setBackgroundColor(std::optional<Color> color)
{
    // There is no equality check, so every call marks the view dirty, even with the same colour.
    m_background = color;
    markDirty();
}

void View::setClipsToBounds(bool clips)
{
    if (clips == m_clips)
        return;
    m_clips = clips;
    markDirty();
}

void View::setBorderWidth(double width)
{
    // Border width, corner radius and shadow radius are held at 0 or more; shadow opacity is
    // clamped to 0 to 1.
    m_border_width = std::max(0.0, width);
    markDirty();
}

void View::setBorderColor(const Color& color)
{
    m_border_color = color;
    markDirty();
}

void View::setCornerRadius(double radius)
{
    m_corner_radius = std::max(0.0, radius);
    markDirty();
}

void View::setShadowColor(const Color& color)
{
    m_shadow_color = color;
    markDirty();
}

void View::setShadowOffset(const Size& offset)
{
    m_shadow_offset = offset;
    markDirty();
}

void View::setShadowOpacity(double opacity)
{
    m_shadow_opacity = std::clamp(opacity, 0.0, 1.0);
    markDirty();
}

void View::setShadowRadius(double radius)
{
    m_shadow_radius = std::max(0.0, radius);
    markDirty();
}

void View::resizeSubviews(const Size& oldSize)
{
    if (!m_autoresizes_subviews)
        return;
    // Loops over a copy, so a change to the subview list during autoresizing does not break the
    // loop.
    auto subviews = m_subviews;
    for (const auto& sub : subviews)
        sub->autoresize(oldSize, m_bounds.size);
}

// Works on the frame and then applies the result through centre and bounds. With flexible width
// and height, a superview shrinking from 320 to 300 wide changes the width by -20, which moves the
// centre by -10 and narrows the bounds by 20.
void View::autoresize(const Size& oldSuper, const Size& newSuper)
{
    AutoresizingMask m = m_autoresizing;
    if (m == Autoresizing::None)
        return;
    Rect f = frame();
    double x = f.x(), w = f.width(), y = f.y(), h = f.height();
    resizeAxis(m & Autoresizing::FlexibleLeftMargin, m & Autoresizing::FlexibleWidth,
               m & Autoresizing::FlexibleRightMargin, oldSuper.width, newSuper.width, x, w);
    resizeAxis(m & Autoresizing::FlexibleTopMargin, m & Autoresizing::FlexibleHeight,
               m & Autoresizing::FlexibleBottomMargin, oldSuper.height, newSuper.height, y, h);
    // Through centre and bounds, so a transformed view keeps its transform.
    double dw = w - f.width(), dh = h - f.height();
    // The centre moves by the shift of the left and top edges plus half the size change.
    setCenter(Point(m_center.x + (x - f.x()) + dw / 2, m_center.y + (y - f.y()) + dh / 2));
    setBounds(Rect(m_bounds.origin, Size(std::max(0.0, m_bounds.width() + dw), std::max(0.0, m_bounds.height() + dh))));
}

// --- the tree ------------------------------------------------------------

std::shared_ptr<Window> View::window() const
{
    return m_window.lock();
}

namespace {

// Notifies the view first, then its subviews, looping over a copy of each list so callbacks can
// change it.
void notifyWillMoveToWindow(View& view, const std::shared_ptr<Window>& window)
{
    view.willMoveToWindow(window);
    auto subviews = view.subviews();
    for (const auto& sub : subviews)
        notifyWillMoveToWindow(*sub, window);
}

void notifyDidMoveToWindow(View& view)
{
    view.didMoveToWindow();
    auto subviews = view.subviews();
    for (const auto& sub : subviews)
        notifyDidMoveToWindow(*sub);
}

} // namespace

void View::willMoveToSuperview(const std::shared_ptr<View>&)
{
}
void View::willMoveToWindow(const std::shared_ptr<Window>&)
{
}

void View::setWindowRecursively(const std::weak_ptr<Window>& window)
{
    m_window = window;
    for (const auto& sub : m_subviews)
        sub->setWindowRecursively(window);
}

// Only unlinks the view from its superview, sending willRemoveSubview first. Window notifications
// and the window pointer are left to the callers. The former superview is marked moved if this
// view drew nothing, otherwise dirty.
void View::detachFromSuperview()
{
    auto super = superview();
    if (!super)
        return;
    super->willRemoveSubview(std::static_pointer_cast<View>(shared_from_this()));
    auto& list = super->m_subviews;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; }), list.end());
    m_superview.reset();
    if (drawsNothing())
        super->markMoved();
    else
        super->markDirty();
}

void View::insertSubview(const std::shared_ptr<View>& view, size_t index)
{
    KIT_ASSERT_MAIN_THREAD();
    // A view cannot hold itself or one of its ancestors.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    auto self = std::static_pointer_cast<View>(shared_from_this());
    // Reordering within the same superview: the index counts positions before removal, so an index
    // past the view's current slot is lowered by one. With [a, b, c], moving a to 3 gives 2, and
    // the result is [b, c, a]. Bringing c, already last, to the front gives index 2, the same
    // slot, so nothing happens.
    if (view->superview().get() == this) {
        auto& list = m_subviews;
        auto it = std::find(list.begin(), list.end(), view);
        size_t from = size_t(it - list.begin());
        if (index > from)
            --index;
        index = std::min(index, list.size() - 1);
        if (index == from)
            return; // already there (a layout bringing a view to the front again)
        list.erase(it);
        list.insert(list.begin() + std::ptrdiff_t(index), view);
        markDirty();
        return;
    }
    auto old_window = view->window();
    auto new_window = window();
    bool window_changes = old_window != new_window;
    // willMove notifications go out before the view leaves its old superview. The didMove
    // notifications come after it is linked in and its whole subtree has the new window.
    view->willMoveToSuperview(self);
    if (window_changes)
        notifyWillMoveToWindow(*view, new_window);
    view->detachFromSuperview();
    // An index past the end appends the view.
    m_subviews.insert(m_subviews.begin() + std::ptrdiff_t(std::min(index, m_subviews.size())), view);
    view->m_superview = self;
    view->setWindowRecursively(m_window);
    view->didMoveToSuperview();
    if (window_changes)
        notifyDidMoveToWindow(*view);
    didAddSubview(view);
    // A view that draws nothing (a transparent cover that catches taps)
    // changes no kept picture of its new ancestors.
    view->setNeedsLayout();
    if (view->drawsNothing())
        markMoved();
    else
        markDirty();
}

// True only when there is no own drawing, no visible background or border, no shadow, no subviews
// and no transitions; a clear, empty view qualifies. Corner radius and clipping are not checked.
bool View::drawsNothing() const
{
    return !drawsContent() && !drawsOverlay() && (!m_background || m_background->a <= 0)
        && (m_border_width <= 0 || m_border_color.a <= 0) && m_shadow_opacity <= 0 && m_subviews.empty()
        && m_transitions.empty();
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    insertSubview(view, m_subviews.size());
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    // A sibling that is not a subview makes the view go on top.
    if (it == m_subviews.end())
        return addSubview(view);
    insertSubview(view, size_t(it - m_subviews.begin()));
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    if (it == m_subviews.end())
        return addSubview(view);
    insertSubview(view, size_t(it - m_subviews.begin()) + 1);
}

// Only subviews of this view are moved; the index past the end becomes the last slot in the
// reorder path of insertSubview.
void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this)
        insertSubview(view, m_subviews.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view)
{
    if (view && view->superview().get() == this)
        insertSubview(view, 0);
}

void View::exchangeSubviews(size_t i, size_t j)
{
    // Indexes out of range or equal are ignored. This swap sends no notifications and only marks
    // the view dirty.
    if (i >= m_subviews.size() || j >= m_subviews.size() || i == j)
        return;
    std::swap(m_subviews[i], m_subviews[j]);
    markDirty();
}

void View::removeFromSuperview()
{
    KIT_ASSERT_MAIN_THREAD();
    auto super = superview();
    if (!super)
        return;
    // A strong reference that keeps the view alive after the superview's list drops it, until this
    // method returns.
    auto self = std::static_pointer_cast<View>(shared_from_this());
    bool had_window = window() != nullptr;
    willMoveToSuperview(nullptr);
    // Window notifications go out only when the view was in a window.
    if (had_window)
        notifyWillMoveToWindow(*this, nullptr);
    detachFromSuperview();
    setWindowRecursively({});
    didMoveToSuperview();
    if (had_window)
        notifyDidMoveToWindow(*this);
}

// A view counts as its own descendant; null gives false.
bool View::isDescendantOf(const View* view) const
{
    if (!view)
        return false;
    for (const View* v = this; v;) {
        if (v == view)
            return true;
        auto s = v->m_superview.lock();
        v = s.get();
    }
    return false;
}

// Checks this view first, then each subview's subtree in order from back to front, and returns the
// first match.
std::shared_ptr<View> View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return std::static_pointer_cast<View>(shared_from_this());
    for (const auto& sub : m_subviews) {
        if (auto found = sub->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

// --- coordinates ---------------------------------------------------------

namespace {

// Makes the point relative to the bounds centre, applies the transform, then adds the centre.
// Bounds (0, 0, 100, 50) with centre (60, 40) map (0, 0) to (10, 15), the frame origin.
Point toSuperview(const View& v, const Point& p)
{
    const Rect& b = v.bounds();
    Point q(p.x - b.x() - b.width() / 2, p.y - b.y() - b.height() / 2);
    Point t = v.transform().apply(q);
    return t + v.center();
}

// The exact inverse of toSuperview.
Point fromSuperview(const View& v, const Point& p)
{
    const Rect& b = v.bounds();
    Point q = v.transform().inverted().apply(p - v.center());
    return Point(q.x + b.x() + b.width() / 2, q.y + b.y() + b.height() / 2);
}

// Stops at the view with no superview without applying its transform, so the result is in the top
// ancestor's bounds coordinates.
Point toRoot(const View* v, Point p)
{
    while (v) {
        auto s = v->superview();
        if (!s)
            break;
        p = toSuperview(*v, p);
        v = s.get();
    }
    return p;
}

Point fromRoot(const View* v, const Point& p)
{
    // Collects the chain up to, but not including, the root, then converts from the top down.
    std::vector<const View*> chain;
    for (const View* x = v; x;) {
        auto s = x->superview();
        if (!s)
            break;
        chain.push_back(x);
        x = s.get();
    }
    Point q = p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        q = fromSuperview(**it, q);
    return q;
}

template<typename F>
Rect convertCorners(const Rect& r, F f)
{
    // Returns the box around the four converted corners, so a rotated rectangle grows: a 10 by 10
    // square turned 45° becomes about 14.14 on each side.
    Rect s = r.standardized();
    Point c[4] = { f(Point(s.minX(), s.minY())), f(Point(s.maxX(), s.minY())), f(Point(s.minX(), s.maxY())),
                   f(Point(s.maxX(), s.maxY())) };
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

Point View::convertPointTo(const Point& p, const View* view) const
{
    // Goes up to root coordinates and then down into `view`; a null `view` returns the root
    // coordinates.
    Point r = toRoot(this, p);
    return view ? fromRoot(view, r) : r;
}

Point View::convertPointFrom(const Point& p, const View* view) const
{
    Point r = view ? toRoot(view, p) : p;
    return fromRoot(this, r);
}

Rect View::convertRectTo(const Rect& r, const View* view) const
{
    return convertCorners(r, [&](const Point& p) { return convertPointTo(p, view); });
}

Rect View::convertRectFrom(const Rect& r, const View* view) const
{
    return convertCorners(r, [&](const Point& p) { return convertPointFrom(p, view); });
}

// --- hit testing ---------------------------------------------------------

bool View::pointInside(const Point& p, const Event*) const
{
    // Tested in bounds coordinates, so the bounds origin shifts the area that counts as inside.
    return m_bounds.contains(p);
}

std::shared_ptr<View> View::hitTest(const Point& p, const Event* event)
{
    // Hidden, non-interactive and nearly transparent (alpha 0.01 or less) views return nothing,
    // and so does their whole subtree.
    if (!m_interaction || m_hidden || m_alpha <= 0.01)
        return nullptr;
    if (m_animation && m_animation->blocksInteraction(clock().monotonic()))
        return nullptr;
    // The point must be inside this view first, so parts of subviews outside its bounds never get
    // a hit.
    if (!pointInside(p, event))
        return nullptr;
    // Subviews are tried from front to back, each in its own coordinates; the first hit wins.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        const auto& sub = *it;
        if (auto hit = sub->hitTest(fromSuperview(*sub, p), event))
            return hit;
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

// --- layout and drawing --------------------------------------------------

void View::setNeedsLayout()
{
    m_needs_layout = true;
    // What a layout changes marks itself (frames, subviews); a kept picture
    // of this view stays good until then.
    if (auto w = m_window.lock())
        w->setNeedsRedraw();
}

void View::layoutIfNeeded()
{
    if (m_needs_layout) {
        // The flag is cleared before layoutSubviews runs, so a layout that asks for layout again
        // runs on the next pass instead of recursing.
        m_needs_layout = false;
        auto controller = std::dynamic_pointer_cast<ViewController>(m_controller.lock());
        if (controller)
            controller->dispatchWillLayoutSubviews();
        layoutSubviews();
        if (controller)
            controller->dispatchDidLayoutSubviews();
        // A view that draws itself may draw from what its layout worked out.
        if (drawsContent() || drawsOverlay())
            markDirty();
    }
    // Subviews are visited even when this view needed no layout, so a marked descendant under a
    // clean parent is still laid out.
    auto subviews = m_subviews;
    for (const auto& sub : subviews)
        sub->layoutIfNeeded();
}

Size View::sizeThatFits(const Size&) const
{
    // By default the current size is returned, so sizeToFit changes nothing.
    return m_bounds.size;
}

void View::sizeToFit()
{
    Size s = sizeThatFits(m_bounds.size);
    Rect f = frame();
    // Keeps the frame origin and takes the fitted size.
    setFrame(Rect(f.origin, s));
}

void View::setNeedsDisplay()
{
    markDirty();
}

void View::drawRect(QPainter&, const Rect&)
{
}

void View::markDirty()
{
    // Dirty raises this view's generation and those of all its ancestors; moved raises only the
    // ancestors'.
    bumpContentGenerations(true);
    if (auto w = m_window.lock())
        w->setNeedsRedraw();
}

void View::markMoved()
{
    bumpContentGenerations(false);
    if (auto w = m_window.lock())
        w->setNeedsRedraw();
}

void View::bumpContentGenerations(bool includingSelf)
{
    if (includingSelf)
        ++m_content_generation;
    for (auto v = m_superview.lock(); v; v = v->m_superview.lock())
        ++v->m_content_generation;
}

void View::setShouldRasterize(bool on)
{
    if (on == m_rasterize)
        return;
    m_rasterize = on;
    // Turning rasterizing off frees the cached raster.
    if (!on)
        m_raster.reset();
    markDirty();
}

ViewRaster& View::ensureRaster()
{
    if (!m_raster)
        m_raster = std::make_unique<ViewRaster>();
    return *m_raster;
}

// --- events --------------------------------------------------------------

std::shared_ptr<Responder> View::nextResponder() const
{
    // The view's controller comes first; otherwise the superview is next.
    if (auto c = m_controller.lock())
        return c;
    return superview();
}

bool View::scrollWheel(const Point&)
{
    // False means the event was not handled.
    return false;
}

bool View::shouldCaptureTouch(const Touch&)
{
    return false;
}

// --- presentation --------------------------------------------------------

Point View::presentationCenter() const
{
    std::array<double, 6> v;
    // When a Center animation is running, its value at the current monotonic time is read from the
    // pack slots; otherwise the stored value is used. The other presentation getters work the same
    // way.
    if (m_animation && m_animation->valueAt(AnimatedProperty::Center, clock().monotonic(), v))
        return Point(v[0], v[1]);
    return m_center;
}

Rect View::presentationBounds() const
{
    std::array<double, 6> v;
    if (m_animation && m_animation->valueAt(AnimatedProperty::Bounds, clock().monotonic(), v))
        return Rect(v[0], v[1], v[2], v[3]);
    return m_bounds;
}

AffineTransform View::presentationTransform() const
{
    std::array<double, 6> v;
    if (m_animation && m_animation->valueAt(AnimatedProperty::Transform, clock().monotonic(), v))
        return AffineTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
    return m_transform;
}

double View::presentationAlpha() const
{
    std::array<double, 6> v;
    if (m_animation && m_animation->valueAt(AnimatedProperty::Alpha, clock().monotonic(), v))
        return v[0];
    return m_alpha;
}

Rect View::presentationFrame() const
{
    Rect b = presentationBounds();
    Point c = presentationCenter();
    Rect local(-b.width() / 2, -b.height() / 2, b.width(), b.height());
    // The same formula as frame, built from the presentation values.
    return presentationTransform().apply(local).offsetBy(c.x, c.y);
}

ViewAnimationState& View::ensureAnimationState()
{
    if (!m_animation)
        m_animation = std::make_unique<ViewAnimationState>();
    return *m_animation;
}

bool View::hasAnimations() const
{
    return (m_animation && !m_animation->animations.empty()) || !m_transitions.empty();
}

// --- transitions ---------------------------------------------------------

void View::addTransition(const std::shared_ptr<Transition>& transition, const std::string& key)
{
    KIT_ASSERT_MAIN_THREAD();
    // A null transition is ignored. Any transition already under this key is finished with false
    // first.
    if (!transition)
        return;
    removeTransition(key);
    // Layout is brought up to date so the starting image matches what is on screen.
    layoutIfNeeded();
    // What the view shows now is what fades out.
    QImage from = Compositor::renderTree(*this, Screen::main().scale(), true);
    transition->start(std::move(from), clock().monotonic());
    m_transitions.emplace_back(key, transition);
    Animator::shared().watch(*this);
    markDirty();
    std::weak_ptr<View> weak_self = std::static_pointer_cast<View>(shared_from_this());
    std::weak_ptr<Transition> weak_transition = transition;
    // A one-shot timer fires after the duration, held at 0 or more. It removes the transition and
    // finishes it with true.
    Timer::scheduled(
        std::max(0.0, transition->duration()), false,
        [weak_self, weak_transition](Timer&) {
            auto t = weak_transition.lock();
            // A transition removed or replaced before the timer fires is no longer running, so the
            // timer does nothing.
            if (!t || !t->isRunning())
                return;
            if (auto v = weak_self.lock()) {
                auto& list = v->m_transitions;
                list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.second == t; }),
                           list.end());
                v->markDirty();
            }
            // Runs even if the view is gone, so the delegate still hears the end.
            t->finish(true);
        },
        RunLoopMode::Common);
}

std::shared_ptr<Transition> View::transitionForKey(const std::string& key) const
{
    for (const auto& [k, t] : m_transitions) {
        if (k == key)
            return t;
    }
    return nullptr;
}

void View::removeTransition(const std::string& key)
{
    auto it = std::find_if(m_transitions.begin(), m_transitions.end(), [&](const auto& e) { return e.first == key; });
    if (it == m_transitions.end())
        return;
    auto t = it->second;
    // Erased before finish runs, so the delegate's callback sees the view without this transition;
    // the local copy keeps it alive until then.
    m_transitions.erase(it);
    markDirty();
    t->finish(false);
}

void View::removeAllAnimations()
{
    KIT_ASSERT_MAIN_THREAD();
    Animator::shared().removeAll(*this);
    // Moved out before any finish runs, so transitions the delegate adds during its callbacks are
    // neither cleared nor finished here.
    auto transitions = std::move(m_transitions);
    m_transitions.clear();
    for (auto& [key, t] : transitions)
        t->finish(false);
    markDirty();
}

} // namespace kit
