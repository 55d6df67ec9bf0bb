/*
 * A stack container controller: it keeps an ordered list of child controllers and shows the last
 * one's view in a clipping container under a bar. Every push and pop goes through
 * setViewControllers, which filters the new list, works out which controllers leave and which
 * arrive, updates containment and the bar's items, and then hands over to transition. transition
 * either finishes at once or stores a finishing closure in m_finish_transition. That closure runs
 * once, from the slide's completion or from the next stack change through completeTransition.
 * Layout lives in layoutStack, which is called from the private StackView's layoutSubviews, from
 * the status-bar notification and from the setters that change the bar's height or placement.
 */
#include "kit/ui/NavigationController.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cassert>

namespace kit {

namespace {

// Points added to the bar's height by barHeight while the status bar shows and the stack is not a
// sheet.
constexpr double kStatusBarHeight = 20;
// How far the covered view moves while the new one slides over it.
constexpr double kParallax = 0.3;

// The stack's own view: places the bar and the container on every pass.
class StackView : public View {
public:
    static std::shared_ptr<StackView> make(const Rect& frame)
    {
        auto view = create<StackView>();
        view->initFrame(frame);
        return view;
    }
    // This does nothing when the view's controller is not a NavigationController, so layout
    // depends on setView having tied the view to the stack.
    void layoutSubviews() override
    {
        if (auto stack = std::dynamic_pointer_cast<NavigationController>(viewController()))
            stack->layoutStack();
    }
};

// This matches by shared_ptr identity, not by any notion of controller equality.
bool contains(const std::vector<std::shared_ptr<ViewController>>& list, const std::shared_ptr<ViewController>& c)
{
    return std::find(list.begin(), list.end(), c) != list.end();
}

} // namespace

NavigationController::NavigationController(std::string nibName) : ViewController(std::move(nibName))
{
}

void NavigationController::initialize()
{
    ViewController::initialize();
    // The bar is taller while the status bar shows: a stack laid out before
    // the status bar came back (or went) would keep the old height.
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(self());
    // The closure holds only a weak pointer, so the notification center does not keep the stack
    // alive. It lays out only once the view exists, because layoutStack reads the loaded view's
    // bounds.
    m_status_bar_observer = NotificationCenter::defaultCenter().addObserver(
        kStatusBarHiddenDidChangeNotification, [weak](const Notification&) {
            if (auto stack = weak.lock(); stack && stack->isViewLoaded())
                stack->layoutStack();
        });
}

// An expired entry locks to null, so it can never match a live controller's address.
bool NavigationController::extendsUnderBar(const ViewController& controller) const
{
    return std::any_of(m_under_bar.begin(), m_under_bar.end(),
                       [&](const auto& weak) { return weak.lock().get() == &controller; });
}

void NavigationController::setExtendsUnderBar(const std::shared_ptr<ViewController>& controller, bool extends)
{
    // Expired entries and any earlier entry for this controller are dropped first. The list
    // therefore holds each controller at most once, and passing extends = false only removes it.
    std::erase_if(m_under_bar, [&](const auto& weak) {
        auto c = weak.lock();
        return !c || c == controller;
    });
    if (extends && controller)
        m_under_bar.push_back(controller);
    if (isViewLoaded())
        layoutStack();
}

void NavigationController::loadView()
{
    auto view = StackView::make(Screen::main().bounds());
    view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_container = View::make(view->bounds());
    m_container->setClipsToBounds(true);
    m_container->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_bar = NavigationBar::make({ 0, 0, view->bounds().width(), NavigationBar::kContentHeight });
    m_bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    // The action captures the bar weakly and finds the stack through the bar's superview, so the
    // bar, which the stack owns, holds no strong reference back to it.
    m_bar->setBackAction([weakBar = std::weak_ptr<NavigationBar>(m_bar)] {
        auto bar = weakBar.lock();
        auto holder = bar ? bar->superview() : nullptr;
        if (auto stack = holder ? std::dynamic_pointer_cast<NavigationController>(holder->viewController()) : nullptr)
            stack->popViewController(true);
    });
    view->addSubview(m_container);
    // The bar is added after the container, so it is the later sibling, and the container's
    // content can reach under it when the container fills the whole view.
    view->addSubview(m_bar);
    // setView must come first, because layoutStack reads viewIfLoaded(). installTopView runs after
    // the layout so the top view takes the container's final bounds.
    setView(view);
    syncBarItems();
    layoutStack();
    installTopView();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar()
{
    // Calling view() forces loadView, so m_bar is non-null on return.
    view();
    return m_bar;
}

std::shared_ptr<View> NavigationController::containerView()
{
    view();
    return m_container;
}

// The animated flag is ignored. The change shows at the next layoutStack, which runs at once if
// the view is loaded.
void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_bar_hidden = hidden;
    if (isViewLoaded())
        layoutStack();
}

// For example, with the status bar showing and a full-screen stack the height is kContentHeight +
// 20. When the stack is presented on a pad in any style but FullScreen, it is just kContentHeight.
double NavigationController::barHeight() const
{
    // The bar reaches under the status bar when it shows and this stack
    // covers the top of the screen (not in a sheet).
    double inset = 0;
    if (auto app = Application::shared(); app && !app->isStatusBarHidden()) {
        const bool sheet = presentingViewController() && Screen::main().idiom() == UserInterfaceIdiom::Pad
            && modalPresentationStyle() != ModalPresentationStyle::FullScreen;
        if (!sheet)
            inset = kStatusBarHeight;
    }
    return NavigationBar::kContentHeight + inset;
}

// Example with 320x480 bounds and barH = kContentHeight + 20: the container sits at y = barH with
// height 480 - barH, and that height is clamped at 0 for bounds shorter than the bar. The
// container takes the full bounds when the bar is hidden, or when the top controller extends under
// a translucent bar. While a transition is pending, the top view's frame is left to the slide and
// the finishing closure.
void NavigationController::layoutStack()
{
    if (!m_bar || !m_container)
        return;
    const Rect b = viewIfLoaded()->bounds();
    const double barH = barHeight();
    m_bar->setHidden(m_bar_hidden);
    // The bar keeps its frame even while hidden, so it reappears at the right size.
    m_bar->setFrame({ 0, 0, b.width(), barH });
    auto top = topViewController();
    const bool underBar = top && m_bar->isTranslucent() && extendsUnderBar(*top);
    m_container->setFrame(m_bar_hidden || underBar ? b : Rect { 0, barH, b.width(), std::max(0.0, b.height() - barH) });
    if (!isInTransition() && top && top->isViewLoaded())
        top->viewIfLoaded()->setFrame(m_container->bounds());
}

void NavigationController::syncBarItems()
{
    if (!m_bar)
        return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    // Items are passed in stack order, root first, and the whole list is replaced each time.
    for (const auto& c : m_stack)
        items.push_back(c->navigationItem());
    m_bar->setItems(std::move(items));
}

void NavigationController::installTopView()
{
    auto top = topViewController();
    if (!top || !m_container)
        return;
    // This loads the top controller's view if it has not been loaded yet. The view is added only
    // when it is not already in the container.
    auto v = top->view();
    v->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    v->setFrame(m_container->bounds());
    if (v->superview() != m_container)
        m_container->addSubview(v);
}

bool NavigationController::isOnScreen() const
{
    auto v = viewIfLoaded();
    return v && v->window() != nullptr;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.back();
}

// Only one level of presentation is followed.
std::shared_ptr<ViewController> NavigationController::visibleViewController() const
{
    auto top = topViewController();
    if (top && top->presentedViewController())
        return top->presentedViewController();
    return top;
}

bool NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    assert(RunLoop::isMainThread());
    // Finishing first lets a controller that was still leaving be removed from its parent, so the
    // parent check below accepts it again.
    completeTransition(); // a controller still sliding out is free again after this
    if (!controller || contains(m_stack, controller) || controller->parentViewController()
        || controller->presentingViewController())
        return false;
    auto list = m_stack;
    list.push_back(std::move(controller));
    // The list is non-empty and the new controller passes setViewControllers' filters, so the
    // change always happens and true is honest.
    setViewControllers(std::move(list), animated);
    return true;
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    // The returned pointer keeps the popped controller alive after the stack lets go of it.
    if (m_stack.size() < 2)
        return nullptr;
    auto popped = m_stack.back();
    auto list = m_stack;
    list.pop_back();
    setViewControllers(std::move(list), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated)
{
    if (m_stack.empty())
        return {};
    // An empty or single-item stack gives an empty result.
    return popToViewController(m_stack.front(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated)
{
    // Example: with a stack of [A,B,C,D] and B as the target, popped is [C,D] and the stack
    // becomes [A,B]. An unknown target, or one already on top, changes nothing and returns an
    // empty list.
    auto it = std::find(m_stack.begin(), m_stack.end(), controller);
    if (it == m_stack.end())
        return {};
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, m_stack.end());
    if (!popped.empty())
        setViewControllers({ m_stack.begin(), it + 1 }, animated);
    return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    assert(RunLoop::isMainThread());
    completeTransition();
    // Nulls, repeats and controllers that live elsewhere cannot be shown.
    std::vector<std::shared_ptr<ViewController>> list;
    for (auto& c : controllers) {
        // The first occurrence of a repeat wins. The stack can never contain itself.
        if (!c || contains(list, c) || c.get() == this)
            continue;
        auto parent = c->parentViewController();
        // A controller whose parent is another controller is skipped. So is an unparented
        // controller that is being presented.
        if ((parent && parent.get() != this) || (!parent && c->presentingViewController()))
            continue;
        list.push_back(std::move(c));
    }
    // A list that filters down to nothing is ignored, so the stack cannot be emptied this way.
    if (list.empty())
        return;

    // This holds this controller alive until return, even if a containment or appearance callback
    // drops the last outside reference.
    auto keep = self();
    auto from = topViewController();
    auto to = list.back();
    std::vector<std::shared_ptr<ViewController>> leaving, arriving;
    for (const auto& c : m_stack)
        if (!contains(list, c))
            leaving.push_back(c);
    for (const auto& c : list)
        if (!contains(m_stack, c))
            arriving.push_back(c);
    // Examples: [A,B,C] to [A,B] has `to` = B, which is already on the stack, so it is a Pop with
    // C leaving. [A,B] to [A,C] is a Push with B leaving and C arriving. An empty old stack has a
    // null `from`, so it is a Push.
    const Motion motion = from == to ? Motion::None : (contains(m_stack, to) ? Motion::Pop : Motion::Push);

    // Arriving children are attached before the stack changes. Leaving ones are only told here;
    // didMove for the arrivals and removal for the leavers happen in settle.
    for (const auto& c : arriving)
        addChildViewController(c);
    m_stack = std::move(list);
    for (const auto& c : leaving)
        c->willMoveToParentViewController(nullptr);
    syncBarItems();
    transition(from, to, motion, animated, std::move(leaving), std::move(arriving));
    // The stack's layout depends on its depth (subclasses look at it in
    // viewDidLayoutSubviews), so every change earns a layout pass.
    if (auto v = viewIfLoaded())
        v->setNeedsLayout();
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, Motion motion, bool animated,
                                      std::vector<std::shared_ptr<ViewController>> leaving,
                                      std::vector<std::shared_ptr<ViewController>> arriving)
{
    // settle copies both lists, so it stays valid after this frame returns, inside the stored
    // finishing closure.
    auto settle = [this, leaving, arriving] {
        for (const auto& c : arriving)
            c->didMoveToParentViewController(self());
        for (const auto& c : leaving) {
            // A leaving view is removed only if it is still in this container, in case it has
            // already moved elsewhere.
            if (c->isViewLoaded() && c->viewIfLoaded()->superview() == m_container)
                c->viewIfLoaded()->removeFromSuperview();
            c->removeFromParentViewController();
        }
    };
    // Without a loaded view, or with the same top controller, only containment is finished; no
    // views are touched.
    if (!m_container || motion == Motion::None) {
        settle();
        return;
    }

    const bool onScreen = isOnScreen();
    // A slide needs an animated request, a stack in a window and a loaded outgoing view. Otherwise
    // the change is instant.
    const bool slide = animated && onScreen && from && from->isViewLoaded();
    auto toView = to->view(); // loads the new top: viewDidLoad sees the stack as it now is
    const Rect frame = m_container->bounds();
    toView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    toView->setFrame(frame);
    auto fromView = from ? from->viewIfLoaded() : nullptr;
    // On a pop the returning view goes below the leaving one, so the leaving view slides out over
    // it. On a push the new view goes on top.
    if (motion == Motion::Pop && fromView && fromView->superview() == m_container)
        m_container->insertSubviewBelow(toView, fromView);
    else
        m_container->addSubview(toView);

    // The moving flags are set before the appearance callbacks so those callbacks can read them.
    // They are cleared at the end of the finishing closure.
    to->setMovingToParent(contains(arriving, to));
    if (from)
        from->setMovingFromParent(contains(leaving, from));
    // Appearance callbacks are sent only while the stack is in a window.
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, slide);
        to->beginAppearanceTransition(true, slide);
    }

    // This closure snaps both views to their final frames, removing any running animation. That
    // lets completeTransition end a slide early when the next change arrives.
    m_finish_transition = [this, from, to, fromView, toView, onScreen, settle] {
        if (fromView) {
            fromView->removeAllAnimations();
            if (fromView->superview() == m_container)
                fromView->removeFromSuperview();
            // The outgoing view is reset to unshifted bounds, so a later push of the same
            // controller starts clean.
            fromView->setFrame(m_container->bounds());
        }
        toView->removeAllAnimations();
        toView->setFrame(m_container->bounds());
        m_container->setUserInteractionEnabled(true);
        if (onScreen) {
            if (from)
                from->endAppearanceTransition();
            to->endAppearanceTransition();
        }
        settle();
        to->setMovingToParent(false);
        if (from)
            from->setMovingFromParent(false);
    };

    if (!slide) {
        completeTransition();
        return;
    }
    // Touches in the container are blocked during the slide; the finishing closure turns them back
    // on.
    m_container->setUserInteractionEnabled(false);
    const double w = frame.width();
    const bool push = motion == Motion::Push;
    // With w = 320, a push starts the new view at x = 320 and ends the old one at -96. A pop
    // starts the returning view at -96 and ends the old one at 320.
    toView->setFrame(frame.offsetBy(push ? w : -w * kParallax, 0));
    // The completion holds the stack weakly; if the stack is destroyed mid-slide, the finishing
    // closure is never run.
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(self());
    View::animate(
        kTransitionDuration, 0, Animation::CurveEaseInOut,
        [=] {
            toView->setFrame(frame);
            // fromView is non-null here, because a slide requires from's view to be loaded.
            fromView->setFrame(frame.offsetBy(push ? -w * kParallax : w, 0));
        },
        [weak](bool) {
            if (auto stack = weak.lock())
                stack->completeTransition();
        });
}

void NavigationController::completeTransition()
{
    if (!m_finish_transition)
        return;
    // The closure is moved out and nulled explicitly before it runs. isInTransition is then false
    // during the finish, and a re-entrant call cannot run it twice. A moved-from std::function is
    // not guaranteed to be empty, which is why the explicit null is needed.
    auto finish = std::move(m_finish_transition);
    m_finish_transition = nullptr;
    finish();
}

bool NavigationController::handleKeyCommand(KeyCommand command)
{
    // Cancel is consumed whenever the stack is deeper than one, even when an ongoing transition
    // makes it do nothing.
    if (command == KeyCommand::Cancel && m_stack.size() > 1) {
        // A key held down repeats: one pop at a time.
        if (!isInTransition())
            popViewController(true);
        return true;
    }
    return ViewController::handleKeyCommand(command);
}

} // namespace kit
