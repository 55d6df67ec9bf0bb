#include "kit/ui/SideMenuViewController.h"

#include "kit/foundation/Timer.h"
#include "kit/graphics/AffineTransform.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Control.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Touch.h"
#include "kit/ui/View.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// How far a finger must move sideways, and more sideways than up or down,
// before a drag counts as moving the menu rather than as a tap or a scroll.
constexpr double kPanThreshold = 10;
// The menu starts this much larger and shrinks into place as it shows.
constexpr double kMenuStartScale = 1.5;
// How long after the container is made its menu is drawn ahead of its
// first showing (after the launch's own work).
constexpr double kPrepareDelay = 1.0;

// The container's own view: it keeps the two layers sized and turns a
// horizontal drag into the menu's motion.
class SideMenuView : public View {
public:
    static std::shared_ptr<SideMenuView> make(const Rect& frame)
    {
        auto view = create<SideMenuView>();
        view->initFrame(frame);
        return view;
    }

    std::weak_ptr<SideMenuViewController> owner;

    void layoutSubviews() override
    {
        if (auto o = owner.lock())
            o->viewDidResize();
    }

    bool shouldCaptureTouch(const Touch& touch) override
    {
        auto o = owner.lock();
        if (!o)
            return false;
        // The first time a touch is asked about is its first move; keep where
        // it was then as its start.
        if (m_seen != touch.serial()) {
            m_seen = touch.serial();
            m_seen_start = touch.previousLocationInView(nullptr);
            m_seen_in_sideways_scroller = startsInSidewaysScroller(touch);
        }
        // A drag that starts in a view that scrolls sideways (the comic
        // viewer's pages) belongs to that view; the menu keeps its edge.
        if (m_seen_in_sideways_scroller && m_seen_start.x > SideMenuViewController::kEdgePanWidth)
            return false;
        return o->shouldBeginPan(m_seen_start, touch.locationInView(nullptr));
    }

    // Only a touch this view has taken over is a drag of the menu; touches
    // of the views above that nobody handled also travel up to here.
    bool isOwnDrag(const TouchSet& touches) const { return !touches.empty() && touches.front()->view().get() == this; }

    void touchesBegan(const TouchSet& touches, const Event&) override
    {
        if (!isOwnDrag(touches))
            return;
        m_start_x = touches.front()->locationInView(nullptr).x;
        if (auto o = owner.lock())
            o->panBegan();
    }
    void touchesMoved(const TouchSet& touches, const Event&) override
    {
        if (!isOwnDrag(touches))
            return;
        if (auto o = owner.lock())
            o->panMoved(touches.front()->locationInView(nullptr).x - m_start_x);
    }
    void touchesEnded(const TouchSet& touches, const Event&) override { end(touches); }
    void touchesCancelled(const TouchSet& touches, const Event&) override { end(touches); }

private:
    void end(const TouchSet& touches)
    {
        if (!isOwnDrag(touches))
            return;
        m_seen = 0;
        auto o = owner.lock();
        if (!o)
            return;
        const auto& t = touches.front();
        const double x = t->locationInView(nullptr).x;
        o->panEnded(x - m_start_x, x - t->previousLocationInView(nullptr).x);
    }

    bool startsInSidewaysScroller(const Touch& touch) const
    {
        for (auto v = touch.view(); v && v.get() != this; v = v->superview())
            if (auto scroller = std::dynamic_pointer_cast<ScrollView>(v); scroller && scroller->isScrollEnabled()
                && scroller->isUserInteractionEnabled() && scroller->canScrollHorizontally())
                return true;
        return false;
    }

    uint64_t m_seen { 0 }; // the serial of the touch last asked about
    Point m_seen_start;
    bool m_seen_in_sideways_scroller { false };
    double m_start_x { 0 };
};

} // namespace

SideMenuViewController::~SideMenuViewController()
{
    if (m_prepare_timer)
        m_prepare_timer->invalidate();
}

std::shared_ptr<SideMenuViewController> SideMenuViewController::make(std::shared_ptr<ViewController> content,
                                                                     std::shared_ptr<ViewController> leftMenu)
{
    auto container = ViewController::make<SideMenuViewController>();
    if (content) {
        container->addChildViewController(content);
        content->didMoveToParentViewController(container);
    }
    if (leftMenu) {
        container->addChildViewController(leftMenu);
        leftMenu->didMoveToParentViewController(container);
    }
    container->m_content = std::move(content);
    container->m_menu = std::move(leftMenu);
    return container;
}

void SideMenuViewController::loadView()
{
    auto root = SideMenuView::make(Screen::main().bounds());
    root->owner = std::static_pointer_cast<SideMenuViewController>(self());
    root->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_menu_container = View::make(root->bounds());
    m_content_container = View::make(root->bounds());
    // Still while the menu is open over it: drawn from a picture of itself
    // under the menu's slideshow.
    m_content_container->setShouldRasterize(true);
    root->addSubview(m_menu_container);
    root->addSubview(m_content_container);
    setView(root);
    applyShadow();
    if (m_content)
        attachContent(m_content);
    applyProgress(m_progress);
    std::weak_ptr<ViewController> weak = self();
    m_prepare_timer = Timer::scheduled(kPrepareDelay, false, [weak](Timer&) {
        if (auto me = std::static_pointer_cast<SideMenuViewController>(weak.lock()))
            me->prepareMenuAhead();
    });
}

void SideMenuViewController::prepareMenuAhead()
{
    m_prepare_timer = nullptr;
    if (!m_menu || m_menu_attached || !m_menu_container)
        return;
    // The menu's rows are drawn once now, so the first frames of its
    // opening show kept pictures instead of drawing every row at once.
    auto v = m_menu->view();
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->setFrame(m_menu_container->bounds());
    v->layoutIfNeeded();
    Compositor::prepare(*v, Screen::main().scale());
}

std::shared_ptr<View> SideMenuViewController::contentContainerView()
{
    view();
    return m_content_container;
}

std::shared_ptr<View> SideMenuViewController::menuContainerView()
{
    view();
    return m_menu_container;
}

void SideMenuViewController::viewDidResize()
{
    auto root = viewIfLoaded();
    if (!root || !m_content_container)
        return;
    const Rect b = root->bounds();
    if (m_content_container->bounds().size == b.size && m_menu_container->bounds().size == b.size)
        return;
    View::performWithoutAnimation([&] {
        for (const auto& layer : { m_content_container, m_menu_container }) {
            layer->setTransform(AffineTransform::identity());
            layer->setBounds({ 0, 0, b.width(), b.height() });
            layer->setCenter(b.center());
        }
        for (const auto& layer : { m_content_container, m_menu_container })
            for (const auto& sub : layer->subviews())
                sub->setFrame(layer->bounds());
        applyProgress(m_progress);
    });
}

void SideMenuViewController::attachContent(const std::shared_ptr<ViewController>& content)
{
    auto v = content->view();
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->setFrame(m_content_container->bounds());
    if (m_content_cover && m_content_cover->superview() == m_content_container)
        m_content_container->insertSubviewBelow(v, m_content_cover);
    else
        m_content_container->addSubview(v);
}

void SideMenuViewController::setContentViewController(std::shared_ptr<ViewController> content, bool animated)
{
    if (!content || content == m_content)
        return;
    auto old = m_content;
    m_content = content;
    if (old)
        old->willMoveToParentViewController(nullptr);
    addChildViewController(content);
    if (!isViewLoaded()) {
        if (old)
            old->removeFromParentViewController();
        content->didMoveToParentViewController(self());
        return;
    }

    const bool onScreen = viewIfLoaded()->window() != nullptr;
    auto oldView = old ? old->viewIfLoaded() : nullptr;
    attachContent(content);
    if (onScreen) {
        if (old)
            old->beginAppearanceTransition(false, animated);
        content->beginAppearanceTransition(true, animated);
    }
    std::weak_ptr<ViewController> weakSelf = self();
    auto finish = [weakSelf, old, oldView, content, onScreen](bool) {
        auto me = weakSelf.lock();
        // A later switch may have brought the old content back meanwhile.
        const bool oldIsBack = me && old && std::static_pointer_cast<SideMenuViewController>(me)->m_content == old;
        if (oldView && !oldIsBack)
            oldView->removeFromSuperview();
        if (old && !oldIsBack)
            old->removeFromParentViewController();
        if (onScreen) {
            if (old)
                old->endAppearanceTransition();
            content->endAppearanceTransition();
        }
        content->didMoveToParentViewController(me);
    };
    auto v = content->view();
    if (!animated || !oldView) {
        v->setAlpha(1);
        finish(true);
        return;
    }
    v->setAlpha(0);
    View::animate(
        m_duration, [v] { v->setAlpha(1); }, finish);
}

// --- showing and hiding --------------------------------------------------

void SideMenuViewController::prepareMenu()
{
    if (!m_menu || m_menu_attached)
        return;
    view();
    auto v = m_menu->view();
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->setFrame(m_menu_container->bounds());
    m_menu_container->addSubview(v);
    m_menu_attached = true;
}

void SideMenuViewController::presentLeftMenuViewController()
{
    if (!m_menu || m_visible)
        return;
    m_visible = true;
    prepareMenu();
    setContentInteraction(true);
    if (auto d = liveDelegate())
        d->willShowMenuViewController(*this, *m_menu);
    m_menu->beginAppearanceTransition(true, true);
    keepContentPicture();
    animateTo(true, true);
}

void SideMenuViewController::keepContentPicture()
{
    // The content shrinks as the menu shows, drawn from a picture of itself
    // as it is now: when the window has not been still long enough for it
    // to be made already (a tap right after a scroll), it is made here,
    // before the motion's clock starts, rather than in its first frame.
    if (m_content_container)
        Compositor::makePictureNow(*m_content_container);
}

void SideMenuViewController::hideMenuViewController(bool animated)
{
    if (!m_menu || !m_visible)
        return;
    m_visible = false;
    if (auto d = liveDelegate())
        d->willHideMenuViewController(*this, *m_menu);
    m_menu->beginAppearanceTransition(false, animated);
    animateTo(false, animated);
}

void SideMenuViewController::animateTo(bool visible, bool animated, bool announce)
{
    const unsigned motion = ++m_motion;
    const double target = visible ? 1 : 0;
    std::weak_ptr<ViewController> weak = self();
    auto done = [weak, motion, visible, announce](bool) {
        auto me = std::static_pointer_cast<SideMenuViewController>(weak.lock());
        if (!me || me->m_motion != motion)
            return; // a newer show or hide took over
        me->m_animating = false;
        if (!announce)
            return;
        if (visible)
            me->finishShow();
        else
            me->finishHide();
    };
    if (!animated) {
        View::performWithoutAnimation([&] { applyProgress(target); });
        done(true);
        return;
    }
    m_animating = true;
    // A drag may have moved the menu part of the way already.
    const double seconds = m_duration * std::max(0.2, std::fabs(target - m_progress));
    View::animate(
        seconds, 0, Animation::CurveEaseInOut, [this, target] { applyProgress(target); }, done);
}

void SideMenuViewController::finishShow()
{
    m_menu->endAppearanceTransition();
    if (auto d = liveDelegate())
        d->didShowMenuViewController(*this, *m_menu);
}

void SideMenuViewController::finishHide()
{
    if (auto v = m_menu->viewIfLoaded(); v && v->superview() == m_menu_container)
        v->removeFromSuperview();
    m_menu_attached = false;
    setContentInteraction(false);
    m_menu->endAppearanceTransition();
    if (auto d = liveDelegate())
        d->didHideMenuViewController(*this, *m_menu);
}

void SideMenuViewController::applyProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    if (!m_content_container)
        return;
    const Rect b = m_content_container->bounds();
    const double p = m_progress;
    const double scale = 1 - (1 - m_content_scale) * p;
    const double restX = b.width() / 2;
    const double openX = b.width() + m_offset_center_x;
    m_content_container->setTransform(AffineTransform::makeScale(scale, scale));
    m_content_container->setCenter({ restX + (openX - restX) * p, b.height() / 2 });
    const double menuScale = kMenuStartScale - (kMenuStartScale - 1) * p;
    m_menu_container->setTransform(AffineTransform::makeScale(menuScale, menuScale));
    m_menu_container->setAlpha(p);
}

void SideMenuViewController::setContentInteraction(bool menuShows)
{
    if (!m_content_container)
        return;
    if (menuShows) {
        if (!m_content_cover) {
            m_content_cover = Control::make(m_content_container->bounds());
            m_content_cover->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
            std::weak_ptr<ViewController> weak = self();
            m_content_cover->addTarget(
                [weak](Control&) {
                    if (auto me = std::static_pointer_cast<SideMenuViewController>(weak.lock()))
                        me->hideMenuViewController(true);
                },
                ControlEvent::TouchUpInside);
        }
        m_content_cover->setFrame(m_content_container->bounds());
        m_content_container->addSubview(m_content_cover);
    } else if (m_content_cover) {
        m_content_cover->removeFromSuperview();
    }
}

// --- dragging ------------------------------------------------------------

bool SideMenuViewController::shouldBeginPan(const Point& start, const Point& now) const
{
    if (!m_pan_enabled || !m_menu || m_animating)
        return false;
    const double dx = now.x - start.x;
    const double dy = now.y - start.y;
    if (std::fabs(dx) < kPanThreshold || std::fabs(dx) <= std::fabs(dy))
        return false;
    // Closed, only a drag to the right opens; open, only one to the left closes.
    return m_visible ? dx < 0 : dx > 0;
}

void SideMenuViewController::panBegan()
{
    m_panning = true;
    m_pan_start = m_progress;
    ++m_motion; // whatever was moving stops where it is
    m_animating = false;
    if (!m_visible && !m_menu_attached) {
        prepareMenu();
        setContentInteraction(true);
        if (auto d = liveDelegate())
            d->willShowMenuViewController(*this, *m_menu);
        m_menu->beginAppearanceTransition(true, true);
        keepContentPicture();
    }
}

void SideMenuViewController::panMoved(double dx)
{
    if (!m_panning || !m_content_container)
        return;
    const double travel = m_content_container->bounds().width() / 2 + m_offset_center_x;
    View::performWithoutAnimation([&] { applyProgress(m_pan_start + dx / std::max(1.0, travel)); });
}

void SideMenuViewController::panEnded(double dx, double lastStep)
{
    if (!m_panning)
        return;
    panMoved(dx);
    m_panning = false;
    // The last movement decides, so a flick wins over the distance covered.
    const bool open = lastStep != 0 ? lastStep > 0 : m_progress > 0.5;
    const bool wasVisible = m_visible;
    if (open) {
        m_visible = true;
        animateTo(true, true, !wasVisible);
        return;
    }
    if (wasVisible) {
        hideMenuViewController(true);
        return;
    }
    // Opened by the finger and let go: it was announced as showing, so it
    // is announced as hiding too.
    m_visible = true;
    hideMenuViewController(true);
}

bool SideMenuViewController::shouldAutorotate() const
{
    return m_content ? m_content->shouldAutorotate() : ViewController::shouldAutorotate();
}

InterfaceOrientationMask SideMenuViewController::supportedInterfaceOrientations() const
{
    return m_content ? m_content->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

void SideMenuViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double)
{
    viewDidResize();
}

// --- shadow --------------------------------------------------------------

void SideMenuViewController::setContentViewShadowEnabled(bool enabled)
{
    m_shadow_enabled = enabled;
    applyShadow();
}

void SideMenuViewController::setContentViewShadowColor(const Color& color)
{
    m_shadow_color = color;
    applyShadow();
}

void SideMenuViewController::setContentViewShadowOffset(const Size& offset)
{
    m_shadow_offset = offset;
    applyShadow();
}

void SideMenuViewController::setContentViewShadowOpacity(double opacity)
{
    m_shadow_opacity = opacity;
    applyShadow();
}

void SideMenuViewController::setContentViewShadowRadius(double radius)
{
    m_shadow_radius = radius;
    applyShadow();
}

void SideMenuViewController::applyShadow()
{
    if (!m_content_container)
        return;
    m_content_container->setShadowColor(m_shadow_color);
    m_content_container->setShadowOffset(m_shadow_offset);
    m_content_container->setShadowRadius(m_shadow_radius);
    m_content_container->setShadowOpacity(m_shadow_enabled ? m_shadow_opacity : 0);
}

bool SideMenuViewController::handleKeyCommand(KeyCommand command)
{
    if (command == KeyCommand::Menu && m_menu) {
        if (!m_animating) {
            if (m_visible)
                hideMenuViewController(true);
            else
                presentLeftMenuViewController();
        }
        return true;
    }
    if (command == KeyCommand::Cancel && m_visible) {
        if (!m_animating)
            hideMenuViewController(true);
        return true;
    }
    // The screen beside the open menu is out of reach, as it is to a tap:
    // keys the menu did not take move nothing behind it.
    if (m_visible)
        return command != KeyCommand::NextFocus && command != KeyCommand::PreviousFocus
            && command != KeyCommand::Accept;
    return ViewController::handleKeyCommand(command);
}

} // namespace kit
