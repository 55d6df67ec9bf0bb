/*
 * Implements the screen controller: lazy loading of its view from an interface file, parent and
 * child containment, the appearance state machine that is passed on to children, rotation fan-out,
 * modal presentation and dismissal, and routing of desktop key commands. A presenter keeps a
 * Presentation record whose single pending `finish` closure ends the running present or dismiss
 * step. That step runs either when its animation completes or early, when a dismissal cuts it
 * short. Appearance calls must come in begin/end pairs, and the controller remembers which
 * children it told at begin so that the same children get the end call. Strong references to self
 * are taken around callbacks, because a hook may drop the last outside reference.
 */
#include "kit/ui/ViewController.h"

#include "kit/foundation/Error.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Application.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Screen.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace kit {

namespace {

// Both presenting and dismissing take kModalDuration seconds. A sheet's black dimming view ends at
// kDimmingAlpha opacity, so the presenter stays faintly visible behind it.
constexpr double kModalDuration = 0.4;
constexpr double kDimmingAlpha = 0.4;

// The sheet styles are smaller than the screen only on a tablet; a phone
// shows every presentation full screen, as the platform does.
bool isSheet(ModalPresentationStyle style)
{
    return style != ModalPresentationStyle::FullScreen && Screen::main().idiom() == UserInterfaceIdiom::Pad;
}

// Centres the sheet in the window. For a 1024x768 window, a form sheet is 540x620 at (242, 74) and
// a page sheet is 768 wide and full height at (128, 0). A window narrower than the cap is filled
// edge to edge at x 0.
Rect sheetFrame(ModalPresentationStyle style, const Rect& window)
{
    if (style == ModalPresentationStyle::FormSheet) {
        const double w = std::min(540.0, window.width());
        const double h = std::min(620.0, window.height());
        return { (window.width() - w) / 2, (window.height() - h) / 2, w, h };
    }
    const double w = std::min(768.0, window.width());
    return { (window.width() - w) / 2, 0, w, window.height() };
}

} // namespace

// What a presenter keeps while it presents: the dimming behind a sheet and
// where its own view was before a full-screen presentation took it out of
// the window.
struct ViewController::Presentation {
    // True when the presented view is a sheet over dimming. The presenter then stays in the window
    // and gets no appearance calls.
    bool sheet { false };
    std::shared_ptr<View> dimming;
    // Where the presenter's view sat among its siblings, so dismissal can put it back at the same
    // depth.
    std::weak_ptr<View> hostSuperview;
    size_t hostIndex { 0 };
    // Set only once a full-screen presentation has finished and taken the host view out. Dismissal
    // reinserts the view only when this flag is set.
    bool hostRemoved { false };
    // The end of the running transition; also run early when another
    // change cuts the animation short.
    std::function<void()> finish;
};

// Demangles through the C++ ABI and falls back to the raw name when that fails. Template arguments
// are cut first, so "::" inside them is not counted. For example, "kit::Foo<kit::Bar>" becomes
// "kit::Foo" and then "Foo".
std::string ViewController::classNameOf(const char* mangled)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Keep the bare class name: no namespaces, no template arguments.
    if (auto lt = name.find('<'); lt != std::string::npos)
        name.erase(lt);
    if (auto colon = name.rfind("::"); colon != std::string::npos)
        name.erase(0, colon + 2);
    return name;
}

ViewController::ViewController(std::string nibName) : m_nib_name(std::move(nibName))
{
    // The token dies with the controller, so the handler never outlives it.
    m_memory_warning = NotificationCenter::defaultCenter().addObserver(
        kMemoryWarningNotification, [this](const Notification&) { didReceiveMemoryWarning(); });
}

ViewController::~ViewController() = default;

// Runs from make() once the shared pointer exists. A view attached during the constructor was
// given an empty back-link, because weak_from_this() was still empty, so it is attached again here
// before initialize().
void ViewController::finishMaking(std::string className)
{
    m_class_name = std::move(className);
    // A view loaded by the constructor could not point back here yet.
    if (m_view)
        attachView();
    initialize();
}

// Goes through Responder's weak self-reference. The static cast holds because the object is a
// ViewController, and the result is null until make() has built the shared pointer.
std::shared_ptr<ViewController> ViewController::self() const
{
    auto me = std::const_pointer_cast<Responder>(weak_from_this().lock());
    return std::static_pointer_cast<ViewController>(me);
}

std::shared_ptr<View> ViewController::view()
{
    assert(RunLoop::isMainThread());
    // m_loading_view stops recursion. A view() call made from inside loadView() returns the
    // current, possibly null, view instead of loading again.
    if (!m_view && !m_loading_view) {
        m_loading_view = true;
        loadView();
        // When loadView() set nothing, a plain view the size of the screen that stretches both
        // ways is used.
        if (!m_view) {
            m_view = View::make(Screen::main().bounds());
            m_view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        }
        m_loading_view = false;
        // Attaching happens here, after the flag is cleared, because setView() skips attaching
        // while loading. viewDidLoad() therefore sees a linked view.
        attachView();
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (m_view == view)
        return;
    // Clears the old view's back-link so it no longer names this controller.
    if (m_view)
        m_view->setViewController({});
    m_view = std::move(view);
    if (m_view && !m_loading_view)
        attachView();
}

void ViewController::attachView()
{
    if (m_view)
        m_view->setViewController(weak_from_this());
}

void ViewController::loadView()
{
    // An explicit nib name wins; otherwise the short class name is tried as a file name.
    const std::string& name = m_nib_name.empty() ? m_class_name : m_nib_name;
    std::shared_ptr<InterfaceFile> file = name.empty() ? nullptr : InterfaceFile::named(name);
    if (!file) {
        // A name given on purpose must exist; the class name is only a guess.
        if (!m_nib_name.empty())
            raise(InterfaceFile::kInterfaceFileException,
                  "Could not load the interface file named \"" + m_nib_name + "\"");
        // A failed guess from the class name leaves m_view null, so view() falls back to a plain
        // view.
        return;
    }
    std::shared_ptr<InterfaceOwner> owner = self();
    if (!owner) // still inside the constructor: outlets only, no weak links
        owner = std::shared_ptr<InterfaceOwner>(std::shared_ptr<InterfaceOwner>(), this);
    setView(file->instantiate(owner));
}

void ViewController::setTitle(const std::string& title)
{
    m_title = title;
    // Forces the navigation item into existence so it carries the new title.
    navigationItem()->setTitle(title);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem()
{
    // Created lazily with whatever title is set at that moment.
    if (!m_navigation_item)
        m_navigation_item = NavigationItem::make(m_title);
    return m_navigation_item;
}

// --- Containment --------------------------------------------------------

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    // Ignores null, this controller itself, and a controller that is already a child here. A child
    // of another parent is first removed from it.
    if (!child || child.get() == this || child->parentViewController().get() == this)
        return;
    if (child->parentViewController())
        child->removeFromParentViewController();
    m_children.push_back(child);
    child->m_parent = self();
    child->willMoveToParentViewController(self());
}

void ViewController::removeFromParentViewController()
{
    auto parent = parentViewController();
    if (!parent)
        return;
    // The parent's vector may hold the last strong reference. Without this, erasing it would
    // destroy the controller in the middle of the call.
    auto keep = self();
    std::erase_if(parent->m_children, [this](const auto& c) { return c.get() == this; });
    m_parent.reset();
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(const std::shared_ptr<ViewController>&)
{
}
void ViewController::didMoveToParentViewController(const std::shared_ptr<ViewController>&)
{
}

std::shared_ptr<NavigationController> ViewController::navigationController() const
{
    // Walks up the parents and returns the closest ancestor that is a navigation stack. Returns
    // null at the root.
    for (auto c = parentViewController(); c; c = c->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(c))
            return nav;
    return nullptr;
}

std::shared_ptr<Responder> ViewController::nextResponder() const
{
    // The view's superview comes first. A view not in a hierarchy, or no view at all, passes
    // events to the parent controller.
    if (m_view)
        if (auto superview = m_view->superview())
            return superview;
    return parentViewController();
}

// --- Appearance ---------------------------------------------------------

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // A repeated begin in the same direction is ignored. A begin in the opposite direction
    // reverses it: begin(false) while Appearing switches to Disappearing and calls
    // viewWillDisappear.
    if (appearing) {
        if (m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing)
            return;
        m_appearance = Appearance::Appearing;
    } else {
        if (m_appearance == Appearance::Disappeared || m_appearance == Appearance::Disappearing)
            return;
        m_appearance = Appearance::Disappearing;
    }
    // Kept so the matching did-call reports the same animated flag.
    m_appearance_animated = animated;
    auto keep = self();
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);

    // Only children whose views lie under this view at begin time are recorded. The same set gets
    // the end call, even if their views move in between.
    m_forwarded.clear();
    if (!forwardsAppearanceToChildren() || !m_view)
        return;
    // Copied because a child's hook may add or remove children while the loop runs.
    const auto children = m_children;
    for (const auto& child : children) {
        if (child->m_view && child->m_view->isDescendantOf(m_view.get())) {
            m_forwarded.push_back(child);
            child->beginAppearanceTransition(appearing, animated);
        }
    }
}

void ViewController::endAppearanceTransition()
{
    auto keep = self();
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearance_animated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearance_animated);
    } else {
        // An end call without an open transition does nothing, and children are not told either.
        return;
    }
    // Moved out so that a transition begun during the children's end calls records its own set.
    // Clearing leaves the moved-from vector empty. Weak links skip children destroyed since begin.
    auto forwarded = std::move(m_forwarded);
    m_forwarded.clear();
    for (const auto& weak : forwarded)
        if (auto child = weak.lock())
            child->endAppearanceTransition();
}

// --- Rotation -----------------------------------------------------------

InterfaceOrientationMask ViewController::supportedInterfaceOrientations() const
{
    // Tablets allow every orientation; phones allow all but upside down.
    return Screen::main().idiom() == UserInterfaceIdiom::Pad ? OrientationMask::All : OrientationMask::AllButUpsideDown;
}

InterfaceOrientation ViewController::interfaceOrientation() const
{
    // The application's status bar orientation is preferred. The screen's orientation is used only
    // when there is no application.
    if (auto app = Application::shared())
        return app->statusBarOrientation();
    return Screen::main().orientation();
}

bool ViewController::canRotateTo(InterfaceOrientation to) const
{
    // What covers the screen decides.
    if (m_presented)
        return m_presented->canRotateTo(to);
    // The orientation must be set in the supported mask. For example, upside down on a phone masks
    // to zero and is refused.
    return shouldAutorotate() && (supportedInterfaceOrientations() & maskFor(to)) != 0;
}

void ViewController::dispatchWillRotate(InterfaceOrientation to, double duration)
{
    // Order: this controller, then a copy of the children, then what it presents. The copies and
    // `keep` survive hooks that change the tree or drop references.
    auto keep = self();
    willRotateToInterfaceOrientation(to, duration);
    for (const auto& child : std::vector(m_children))
        child->dispatchWillRotate(to, duration);
    if (auto presented = m_presented)
        presented->dispatchWillRotate(to, duration);
}

void ViewController::dispatchWillAnimateRotation(InterfaceOrientation to, double duration)
{
    auto keep = self();
    willAnimateRotationToInterfaceOrientation(to, duration);
    for (const auto& child : std::vector(m_children))
        child->dispatchWillAnimateRotation(to, duration);
    if (auto presented = m_presented)
        presented->dispatchWillAnimateRotation(to, duration);
}

void ViewController::dispatchDidRotate(InterfaceOrientation from)
{
    auto keep = self();
    didRotateFromInterfaceOrientation(from);
    for (const auto& child : std::vector(m_children))
        child->dispatchDidRotate(from);
    if (auto presented = m_presented)
        presented->dispatchDidRotate(from);
}

// --- Modal presentation -------------------------------------------------

std::shared_ptr<ViewController> ViewController::outermost()
{
    // The root of the parent chain. Presentation always happens from here, over the whole window.
    auto c = self();
    while (auto parent = c->parentViewController())
        c = parent;
    return c;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const
{
    // Only the presented controller itself holds m_presenting, so its children find the presenter
    // by walking up their parents.
    for (auto c = self(); c; c = c->parentViewController())
        if (auto presenting = c->m_presenting.lock())
            return presenting;
    return nullptr;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion)
{
    assert(RunLoop::isMainThread());
    auto host = outermost();
    // Refusals return without calling the completion. They cover a null controller, the host
    // itself, a host already presenting, a controller that is someone's child, and one already
    // presented elsewhere.
    if (!controller || controller == host || host->m_presented || controller->parentViewController()
        || controller->m_presenting.lock())
        return;
    std::shared_ptr<Window> window = host->m_view ? host->m_view->window() : nullptr;
    if (!window)
        return; // nothing to present over

    // The links are set before the controller's view loads, so viewDidLoad already sees its
    // presenter.
    host->m_presented = controller;
    controller->m_presenting = host;
    controller->m_being_presented = true;

    auto state = std::make_unique<Presentation>();
    state->sheet = isSheet(controller->modalPresentationStyle());
    const Rect bounds = window->bounds();
    const Rect frame = state->sheet ? sheetFrame(controller->modalPresentationStyle(), bounds) : bounds;

    auto view = controller->view();
    if (state->sheet) {
        state->dimming = View::make(bounds);
        state->dimming->setBackgroundColor(Color::black());
        // When animated, the dimming starts clear and fades in together with the sheet.
        state->dimming->setAlpha(animated ? 0 : kDimmingAlpha);
        state->dimming->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        window->addSubview(state->dimming);
        // Fixed size with flexible margins keeps the sheet its own size, centred as the window
        // resizes.
        view->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin
                                  | Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin);
    } else {
        view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    }
    view->setFrame(frame);
    view->setAlpha(1);
    window->addSubview(view);

    const bool sheet = state->sheet;
    // A sheet leaves the presenter visible, so only a full-screen presentation makes it disappear.
    if (!sheet)
        host->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);

    std::weak_ptr<ViewController> weakHost = host;
    // Holds the controller strongly and the host weakly. It ends both appearance transitions, and
    // for full screen it takes the host view out of the window after recording its superview and
    // index.
    state->finish = [weakHost, controller, sheet, completion = std::move(completion)] {
        auto host = weakHost.lock();
        controller->m_being_presented = false;
        controller->endAppearanceTransition();
        if (host && !sheet) {
            host->endAppearanceTransition();
            // Covered entirely: out of the window until the dismissal.
            if (auto hostView = host->m_view; hostView && hostView->superview()) {
                auto superview = hostView->superview();
                const auto& siblings = superview->subviews();
                auto it = std::find(siblings.begin(), siblings.end(), hostView);
                host->m_presentation->hostSuperview = superview;
                host->m_presentation->hostIndex = size_t(it - siblings.begin());
                host->m_presentation->hostRemoved = true;
                hostView->removeFromSuperview();
            }
        }
        if (completion)
            completion();
    };
    // Stored before finish can run, because the closure writes into host->m_presentation.
    host->m_presentation = std::move(state);

    if (!animated) {
        host->finishPresentationStep();
        return;
    }
    auto dimming = host->m_presentation->dimming;
    std::weak_ptr<ViewController> weak = host;
    // The finished flag is ignored. finishPresentationStep() does nothing when a dismissal has
    // already run the step.
    auto done = [weak](bool) {
        if (auto h = weak.lock())
            h->finishPresentationStep();
    };
    if (controller->modalTransitionStyle() == ModalTransitionStyle::CrossDissolve) {
        view->setAlpha(0);
        View::animate(
            kModalDuration,
            [view, dimming] {
                view->setAlpha(1);
                if (dimming)
                    dimming->setAlpha(kDimmingAlpha);
            },
            done);
    } else {
        // Starts with the top edge at the window's bottom. For a 768-high window, a form sheet at
        // y 74 is moved 694 down, to y 768.
        view->setFrame(frame.offsetBy(0, bounds.height() - frame.y()));
        View::animate(
            kModalDuration,
            [view, dimming, frame] {
                view->setFrame(frame);
                if (dimming)
                    dimming->setAlpha(kDimmingAlpha);
            },
            done);
    }
}

void ViewController::finishPresentationStep()
{
    // Runs at most once, since the closure is moved out and cleared.
    if (!m_presentation || !m_presentation->finish)
        return;
    auto keep = self();
    // A local copy keeps the closure alive while the dismissal closure resets m_presentation,
    // which holds it.
    auto finish = std::move(m_presentation->finish);
    m_presentation->finish = nullptr;
    finish();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    assert(RunLoop::isMainThread());
    std::shared_ptr<ViewController> presenter;
    // A presenter dismisses what it presents. Otherwise the nearest presenting link up the parents
    // is used. When neither exists, nothing happens and the completion is not called.
    if (m_presented) {
        presenter = self();
    } else {
        for (auto c = self(); c && !presenter; c = c->parentViewController())
            presenter = c->m_presenting.lock();
    }
    if (presenter)
        presenter->dismissPresented(animated, std::move(completion));
}

void ViewController::dismissPresented(bool animated, std::function<void()> completion)
{
    auto controller = m_presented;
    // Ignores a repeat while a dismissal runs, and a call when nothing is presented.
    if (!controller || controller->m_being_dismissed || !m_presentation)
        return;
    auto keep = self();
    // A presentation still sliding in ends now; what the presented
    // controller presents itself goes first, at once.
    if (controller->m_view)
        controller->m_view->removeAllAnimations();
    finishPresentationStep();
    controller->dismissPresented(false, {});

    controller->m_being_dismissed = true;
    Presentation& state = *m_presentation;
    if (state.hostRemoved) {
        if (auto superview = state.hostSuperview.lock(); superview && m_view) {
            // The saved index is clamped to the current number of subviews, so a shorter list gets
            // the view appended. The frame is reset because the window may have resized since.
            superview->insertSubview(m_view, std::min(state.hostIndex, superview->subviews().size()));
            m_view->setFrame(superview->bounds());
        }
        state.hostRemoved = false;
    }
    const bool sheet = state.sheet;
    controller->beginAppearanceTransition(false, animated);
    if (!sheet)
        beginAppearanceTransition(true, animated);

    std::weak_ptr<ViewController> weakSelf = self();
    // Removes the presented view and any dimming, ends both transitions, and clears both links and
    // the presentation state. The completion is called last.
    state.finish = [weakSelf, controller, sheet, completion = std::move(completion)] {
        auto host = weakSelf.lock();
        if (controller->m_view)
            controller->m_view->removeFromSuperview();
        if (host) {
            if (host->m_presentation && host->m_presentation->dimming)
                host->m_presentation->dimming->removeFromSuperview();
            if (!sheet)
                host->endAppearanceTransition();
        }
        controller->m_being_dismissed = false;
        controller->m_presenting.reset();
        controller->endAppearanceTransition();
        if (host) {
            host->m_presented.reset();
            // finishPresentationStep() holds this closure, not the state.
            host->m_presentation.reset();
        }
        if (completion)
            completion();
    };

    auto view = controller->m_view;
    // Without a view there is nothing to animate, so the step finishes at once.
    if (!animated || !view) {
        finishPresentationStep();
        return;
    }
    auto dimming = state.dimming;
    auto done = [weakSelf](bool) {
        if (auto h = weakSelf.lock())
            h->finishPresentationStep();
    };
    if (controller->modalTransitionStyle() == ModalTransitionStyle::CrossDissolve) {
        View::animate(
            kModalDuration,
            [view, dimming] {
                view->setAlpha(0);
                if (dimming)
                    dimming->setAlpha(0);
            },
            done);
    } else {
        const Rect frame = view->frame();
        // Slides until the top edge reaches the superview's bottom. Without a superview the offset
        // is the view's height. For example, y 74 in a 768-high superview moves by 694.
        const double below = view->superview() ? view->superview()->bounds().height() : frame.maxY();
        View::animate(
            kModalDuration,
            [view, dimming, frame, below] {
                view->setFrame(frame.offsetBy(0, below - frame.y()));
                if (dimming)
                    dimming->setAlpha(0);
            },
            done);
    }
}

// --- desktop keys --------------------------------------------------------

namespace {

bool isScrollCommand(KeyCommand c)
{
    switch (c) {
    case KeyCommand::LineUp:
    case KeyCommand::LineDown:
    case KeyCommand::LineLeft:
    case KeyCommand::LineRight:
    case KeyCommand::PageUp:
    case KeyCommand::PageDown:
    case KeyCommand::Home:
    case KeyCommand::End: return true;
    case KeyCommand::Cancel:
    case KeyCommand::Accept:
    case KeyCommand::NextFocus:
    case KeyCommand::PreviousFocus:
    case KeyCommand::Menu: return false;
    }
    // Reached only for a value outside the listed enumerators.
    return false;
}

// The scroll view a key scrolls: the largest shown one that can move.
void findLargestScrollView(const std::shared_ptr<View>& view, std::shared_ptr<ScrollView>& best, double& bestArea)
{
    // Hidden or nearly transparent views are skipped together with their whole subtree.
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view); scroll && scroll->isScrollEnabled()) {
        const Point lo = scroll->minimumContentOffset();
        const Point hi = scroll->maximumContentOffset();
        const double area = scroll->bounds().width() * scroll->bounds().height();
        // A view counts as movable when it has content range on either axis, pages, or takes key
        // navigation. Only a strictly larger area replaces the best, so ties keep the first found
        // depth-first. Zero-area views are never chosen.
        const bool moves = hi.x > lo.x || hi.y > lo.y || scroll->isPagingEnabled() || scroll->takesKeyNavigation();
        if (moves && area > bestArea) {
            best = scroll;
            bestArea = area;
        }
    }
    for (const auto& sub : view->subviews())
        findLargestScrollView(sub, best, bestArea);
}

bool pressBarButton(const NavigationItem& item)
{
    // Left items are checked before right ones. The first enabled Done or Cancel item is
    // triggered, and no more than one.
    for (const auto* items : { &item.leftBarButtonItems(), &item.rightBarButtonItems() }) {
        for (const auto& button : *items) {
            const auto system = button->systemItem();
            if (button->isEnabled()
                && (system == BarButtonItem::SystemItem::Done || system == BarButtonItem::SystemItem::Cancel)) {
                button->trigger();
                return true;
            }
        }
    }
    return false;
}

} // namespace

bool ViewController::dispatchKeyCommand(KeyCommand command)
{
    if (m_presented) {
        // A screen on its way out takes nothing, and nothing behind it does.
        return !m_presented->isBeingDismissed() && m_presented->dispatchKeyCommand(command);
    }
    if (auto child = frontChildViewController(); child && child->dispatchKeyCommand(command))
        return true;
    return handleKeyCommand(command);
}

bool ViewController::handleKeyCommand(KeyCommand command)
{
    // Uses the existing item only, so Cancel never creates a navigation item.
    if (command == KeyCommand::Cancel)
        return m_navigation_item && pressBarButton(*m_navigation_item);
    if (!isScrollCommand(command) || !m_view || !m_view->window())
        return false;
    // The list that has the keyboard, else the largest that moves.
    auto scroll = std::dynamic_pointer_cast<ScrollView>(m_view->window()->keyFocus());
    // Focus only counts when it is a visible scroll view inside this controller's view. Otherwise
    // the largest movable one is searched for.
    if (!scroll || !scroll->isDescendantOf(m_view.get()) || scroll->isHidden()) {
        scroll = nullptr;
        double area = 0;
        findLargestScrollView(m_view, scroll, area);
    }
    return scroll && scroll->handleKeyCommand(command);
}

std::shared_ptr<View> ViewController::keyScopeView()
{
    if (m_presented && !m_presented->isBeingDismissed())
        return m_presented->keyScopeView();
    if (auto child = frontChildViewController()) {
        // A deeper scope from the child is returned as is. When the child offers only its own view
        // and this container holds it, the container's view is used so its bar is included.
        auto scope = child->keyScopeView();
        // A stack's bar lies in its own view, around its top screen's.
        if (!keyScopeHoldsFrontChild() || scope != child->viewIfLoaded())
            return scope;
    }
    return m_view;
}

} // namespace kit
