// The order of the life-cycle calls through push, pop and modal
// presentation, with and without animation, on the virtual clock.

#include "ControllerTestSupport.h"

#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

#include <algorithm>

namespace kit::testing {
namespace {

using Strings = std::vector<std::string>;

class LifeCycleTest : public ScreenTest {
protected:
    // Each recorder logs into the fixture's shared log under the given name.
    std::shared_ptr<Recorder> recorder(const std::string& name) { return ViewController::make<Recorder>(name, m_log); }
    // A stack rooted in A, shown as the window's root.
    void showStack()
    {
        m_a = recorder("A");
        m_stack = NavigationController::withRoot(m_a);
        m_window->setRootViewController(m_stack);
        // Drops the load and appear calls from showing A, so each test's log starts with its own
        // step.
        takeLog();
    }
    std::shared_ptr<Recorder> m_a;
    std::shared_ptr<NavigationController> m_stack;
};

// atOnce is the log right after the call. atEnd is what follows once the transition time has
// passed, and it is empty when nothing was animated.
struct StackCase {
    const char* name;
    bool pop;
    bool animated;
    Strings atOnce;
    Strings atEnd;
};
void PrintTo(const StackCase& c, std::ostream* os)
{
    *os << c.name;
}

class StackLifeCycle : public LifeCycleTest, public ::testing::WithParamInterface<StackCase> { };

TEST_P(StackLifeCycle, CallsComeInThePlatformsOrder)
{
    const StackCase& c = GetParam();
    showStack();
    auto b = recorder("B");
    // For a pop, B is first pushed without animation and its calls dropped, so only the pop's
    // calls are checked.
    if (c.pop) {
        m_stack->pushViewController(b, false);
        takeLog();
        m_stack->popViewController(c.animated);
    } else {
        m_stack->pushViewController(b, c.animated);
    }
    EXPECT_EQ(takeLog(), c.atOnce);
    // The full transition duration ends any slide. A case without animation logs nothing more
    // here.
    m_clock.advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(takeLog(), c.atEnd);

    auto top = c.pop ? std::static_pointer_cast<ViewController>(m_a) : b;
    auto gone = c.pop ? std::static_pointer_cast<ViewController>(b) : m_a;
    EXPECT_EQ(top->view()->window(), m_window);
    // After the transition, the top view fills the container's bounds.
    EXPECT_EQ(top->view()->frame(), m_stack->containerView()->bounds());
    EXPECT_EQ(gone->view()->window(), nullptr);
    // A popped B has no parent, while a pushed B has the stack as its parent.
    EXPECT_EQ(b->parentViewController() != nullptr, !c.pop);
}

// PushAnimated: B becomes a child and loads, and both sides get their will calls at once. The did
// calls and B.didMove wait for the slide to end. PushAtOnce logs all seven calls in one go, in the
// same order. A pop starts with B.willMove(nil) and ends with B.didMove(nil).
INSTANTIATE_TEST_SUITE_P(PushAndPop, StackLifeCycle,
                         ::testing::Values(StackCase { "PushAnimated",
                                                       false,
                                                       true,
                                                       { "B.willMove", "B.load", "A.willDisappear(a)",
                                                         "B.willAppear(a)" },
                                                       { "A.didDisappear(a)", "B.didAppear(a)", "B.didMove" } },
                                           StackCase { "PushAtOnce",
                                                       false,
                                                       false,
                                                       { "B.willMove", "B.load", "A.willDisappear", "B.willAppear",
                                                         "A.didDisappear", "B.didAppear", "B.didMove" },
                                                       {} },
                                           StackCase { "PopAnimated",
                                                       true,
                                                       true,
                                                       { "B.willMove(nil)", "B.willDisappear(a)", "A.willAppear(a)" },
                                                       { "B.didDisappear(a)", "A.didAppear(a)", "B.didMove(nil)" } },
                                           StackCase { "PopAtOnce",
                                                       true,
                                                       false,
                                                       { "B.willMove(nil)", "B.willDisappear", "A.willAppear",
                                                         "B.didDisappear", "A.didAppear", "B.didMove(nil)" },
                                                       {} }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LifeCycleTest, PushSlidesTheNewViewInOnTheRunLoopClock)
{
    showStack();
    auto b = recorder("B");
    m_stack->pushViewController(b, true);
    // The width is read before time moves, as the bound for B's position in flight.
    const double width = m_stack->containerView()->bounds().width();

    // Halfway through, B's shown x lies between 0 and the width and A's is below 0.
    // presentationFrame reports where each view is mid-slide.
    m_clock.advance(NavigationController::kTransitionDuration / 2);
    const double x = b->view()->presentationFrame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, width);
    EXPECT_LT(m_a->view()->presentationFrame().x(), 0);
    EXPECT_TRUE(m_stack->isInTransition());
    EXPECT_FALSE(m_stack->containerView()->isUserInteractionEnabled()) << "no taps while views slide";

    m_clock.advance(NavigationController::kTransitionDuration / 2);
    EXPECT_FALSE(m_stack->isInTransition());
    // At the end, B's shown x is 0 and touches are enabled again.
    EXPECT_EQ(b->view()->presentationFrame().x(), 0);
    EXPECT_TRUE(m_stack->containerView()->isUserInteractionEnabled());
}

TEST_F(LifeCycleTest, WindowRootAppearanceReachesOnlyTheTopOfTheStack)
{
    auto a = recorder("A");
    auto b = recorder("B");
    auto stack = NavigationController::withRoot(a);
    // Before the stack is on a window, a push only changes parents: nothing loads and nothing
    // appears.
    stack->pushViewController(b, false);
    EXPECT_EQ(takeLog(), (Strings { "A.willMove", "A.didMove", "B.willMove", "B.didMove" }))
        << "off screen: no view is loaded and nothing appears";

    m_window->setRootViewController(stack);
    // Only B, the top of the stack, loads and appears. A stays unloaded.
    EXPECT_EQ(takeLog(), (Strings { "B.load", "B.willAppear", "B.didAppear" }));
    EXPECT_FALSE(a->isViewLoaded());
}

TEST_F(LifeCycleTest, AStartedTransitionEndsBeforeTheNextBegins)
{
    showStack();
    auto b = recorder("B");
    auto c = recorder("C");
    m_stack->pushViewController(b, true);
    // C is pushed while B is still sliding in.
    m_stack->pushViewController(c, true);
    m_clock.advance(NavigationController::kTransitionDuration);

    const Strings log = takeLog();
    // For each name, every will call must be matched by a did call of the same kind, however the
    // two transitions were ordered.
    for (const char* name : { "A", "B", "C" }) {
        auto count = [&](const std::string& call) { return std::count(log.begin(), log.end(), name + call); };
        EXPECT_EQ(count(".willAppear(a)"), count(".didAppear(a)")) << name;
        EXPECT_EQ(count(".willDisappear(a)"), count(".didDisappear(a)")) << name;
    }
    EXPECT_EQ(m_stack->viewControllers().size(), 3u);
    // Only C's view stays in the container.
    EXPECT_EQ(m_stack->containerView()->subviews().size(), 1u);
    EXPECT_EQ(c->view()->superview(), m_stack->containerView());
}

TEST_F(LifeCycleTest, AControllerLivesOnOneStackOnly)
{
    showStack();
    auto b = recorder("B");
    EXPECT_TRUE(m_stack->pushViewController(b, false));
    // Pushing a controller already on this stack, or (below) one owned by another stack, returns
    // false and changes nothing.
    EXPECT_FALSE(m_stack->pushViewController(b, false));
    auto other = NavigationController::withRoot(recorder("X"));
    EXPECT_FALSE(other->pushViewController(m_a, false));
    EXPECT_EQ(m_stack->viewControllers().size(), 2u);
    EXPECT_EQ(m_stack->popViewController(false), b);
    // With only the root left, pop returns null.
    EXPECT_EQ(m_stack->popViewController(false), nullptr) << "the root stays";
    EXPECT_EQ(m_a->navigationController(), m_stack);
    // A popped controller no longer reports a stack.
    EXPECT_EQ(b->navigationController(), nullptr);
}

TEST_F(LifeCycleTest, PopToRootPopsEverythingAboveTheRootAtOnce)
{
    showStack();
    auto b = recorder("B");
    auto c = recorder("C");
    m_stack->pushViewController(b, false);
    m_stack->pushViewController(c, false);
    takeLog();
    // Popped controllers come back bottom to top. Both get willMove(nil) and didMove(nil), but
    // only C, the one on screen, gets disappear calls.
    auto popped = m_stack->popToRootViewController(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>> { b, c }));
    EXPECT_EQ(takeLog(),
              (Strings { "B.willMove(nil)", "C.willMove(nil)", "C.willDisappear", "A.willAppear", "C.didDisappear",
                         "A.didAppear", "B.didMove(nil)", "C.didMove(nil)" }));
}

TEST_F(LifeCycleTest, FullScreenPresentationCoversAndUncoversThePresenter)
{
    showStack();
    auto modal = recorder("M");
    int presented = 0;
    // The completion runs only when the animation ends, not at the call.
    m_a->presentViewController(modal, true, [&] { ++presented; });
    EXPECT_EQ(takeLog(), (Strings { "M.load", "A.willDisappear(a)", "M.willAppear(a)" }));
    // A makes the request, but the stack, its outermost container, becomes the presenter.
    EXPECT_EQ(modal->presentingViewController(), m_stack) << "the outermost controller presents";
    EXPECT_EQ(presented, 0);

    // After 0.4 s, M's didAppear comes before A's didDisappear, and the completion has run once.
    m_clock.advance(0.4);
    EXPECT_EQ(takeLog(), (Strings { "M.didAppear(a)", "A.didDisappear(a)" }));
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(modal->view()->frame(), m_window->bounds());
    EXPECT_EQ(m_stack->view()->window(), nullptr) << "a covered presenter leaves the window";

    int dismissed = 0;
    modal->dismissViewController(true, [&] { ++dismissed; });
    // Dismissal puts the stack's view back in the window at once, before the animation ends.
    EXPECT_EQ(takeLog(), (Strings { "M.willDisappear(a)", "A.willAppear(a)" }));
    EXPECT_EQ(m_stack->view()->window(), m_window);
    m_clock.advance(0.4);
    // The order mirrors presenting: the uncovered A gets didAppear before M gets didDisappear.
    EXPECT_EQ(takeLog(), (Strings { "A.didAppear(a)", "M.didDisappear(a)" }));
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(m_stack->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentingViewController(), nullptr);
}

TEST_F(LifeCycleTest, AScreenInsideAPresentedStackDismissesThePresentation)
{
    showStack();
    auto settings = recorder("S");
    auto modal = NavigationController::withRoot(settings);
    m_a->presentViewController(modal, false);
    takeLog();
    // S is the root of the presented stack, not the presented controller itself. Dismissing from S
    // still closes the whole presentation.
    settings->dismissViewController(false);
    // Without animation, both will calls come before both did calls, and A's did comes before S's.
    EXPECT_EQ(takeLog(), (Strings { "S.willDisappear", "A.willAppear", "A.didAppear", "S.didDisappear" }));
    EXPECT_EQ(m_stack->presentedViewController(), nullptr);
}

TEST_F(LifeCycleTest, APresenterShowsOnePresentationAtATime)
{
    showStack();
    m_a->presentViewController(recorder("M"), false);
    auto second = recorder("N");
    bool called = false;
    // A second presentation while one is up is dropped: its completion never runs and its view
    // never loads.
    m_a->presentViewController(second, false, [&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(second->presentingViewController(), nullptr);
    EXPECT_FALSE(second->isViewLoaded());
}

TEST_F(LifeCycleTest, NothingIsPresentedFromOutsideTheWindow)
{
    auto loose = recorder("L");
    auto modal = recorder("M");
    // L is in no window, so presenting from it does nothing.
    loose->presentViewController(modal, false);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
}

class SheetTest : public LifeCycleTest {
protected:
    void SetUp() override
    {
        // The idiom is set before the base SetUp builds the window. TearDown restores the phone
        // idiom afterwards so later tests are not affected.
        Screen::main().setIdiom(UserInterfaceIdiom::Pad);
        LifeCycleTest::SetUp();
    }
    void TearDown() override
    {
        LifeCycleTest::TearDown();
        Screen::main().setIdiom(UserInterfaceIdiom::Phone);
    }
};

TEST_F(SheetTest, AFormSheetOnATabletLeavesThePresenterOnScreen)
{
    showStack();
    auto modal = recorder("M");
    modal->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    m_a->presentViewController(modal, false);
    // A form sheet leaves the presenter in place, so only M gets calls.
    EXPECT_EQ(takeLog(), (Strings { "M.load", "M.willAppear", "M.didAppear" }));
    const Rect w = m_window->bounds();
    // Centred at 540 by 620. On a 768 by 1024 window, for example, the origin would be (114, 202).
    EXPECT_EQ(modal->view()->frame(), Rect((w.width() - 540) / 2, (w.height() - 620) / 2, 540, 620));
    EXPECT_EQ(m_stack->view()->window(), m_window);
    modal->dismissViewController(false);
    EXPECT_EQ(takeLog(), (Strings { "M.willDisappear", "M.didDisappear" }));
}

TEST_F(LifeCycleTest, SheetsAreFullScreenOnAPhone)
{
    showStack();
    auto modal = recorder("M");
    modal->setModalPresentationStyle(ModalPresentationStyle::PageSheet);
    m_a->presentViewController(modal, false);
    // On a phone a page sheet takes the whole window.
    EXPECT_EQ(modal->view()->frame(), m_window->bounds());
}

TEST_F(LifeCycleTest, MemoryWarningsReachEveryLiveController)
{
    showStack();
    auto loose = recorder("L");
    m_app->receiveMemoryWarning();
    auto log = takeLog();
    // The log is sorted because the test does not depend on the order of warnings. L is reached
    // even though it was never shown.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (Strings { "A.memoryWarning", "L.memoryWarning" }));
}

// A stack that refuses to turn while a flag is set, as the space scene asks.
class Stubborn : public NavigationController {
public:
    bool refuse { false };
    // When the flag is set, the stack answers no to autorotation.
    bool shouldAutorotate() const override { return !refuse; }
};

// Keeps rotation calls in a list of its own, separate from the shared life-cycle log.
class RotationRecorder : public Recorder {
protected:
    using Recorder::Recorder;
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { calls.push_back("will"); }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) override
    {
        calls.push_back("animate");
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { calls.push_back("did"); }

public:
    Strings calls;
};

TEST_F(LifeCycleTest, RotationCallsFollowTheRootsAnswer)
{
    auto screen = ViewController::make<RotationRecorder>("R", m_log);
    auto stack = NavigationController::withRoot<Stubborn>(screen);
    m_window->setRootViewController(stack);

    stack->refuse = true;
    // The root's refusal stops the turn: rotateTo returns false and the child gets no calls.
    EXPECT_FALSE(m_window->rotateTo(InterfaceOrientation::LandscapeLeft, 0.3));
    EXPECT_TRUE(screen->calls.empty());

    stack->refuse = false;
    EXPECT_TRUE(m_window->rotateTo(InterfaceOrientation::LandscapeLeft, 0.3));
    // will and animate come at once. did waits out the 0.3 s passed to rotateTo.
    EXPECT_EQ(screen->calls, (Strings { "will", "animate" }));
    m_clock.advance(0.3);
    EXPECT_EQ(screen->calls, (Strings { "will", "animate", "did" }));
    // Forces a layout pass so the frames reflect the rotated bounds.
    m_window->layoutIfNeeded();
    EXPECT_EQ(stack->navigationBar()->frame().width(), m_window->bounds().width()) << "the stack follows the turn";
    EXPECT_EQ(screen->view()->frame().width(), m_window->bounds().width());
    // Puts the screen back upright for later tests.
    Screen::main().setOrientation(InterfaceOrientation::Portrait);
}

// Layout hooks run around the root view's own layout.
class LayoutRecorder : public Recorder {
public:
    int willLayout { 0 };
    int didLayout { 0 };

protected:
    using Recorder::Recorder;
    void viewWillLayoutSubviews() override { ++willLayout; }
    void viewDidLayoutSubviews() override { ++didLayout; }
};

TEST_F(LifeCycleTest, LayoutPassesOfTheViewReachTheController)
{
    auto screen = ViewController::make<LayoutRecorder>("L", m_log);
    m_window->setRootViewController(screen);
    // Marking the root view makes the next layoutIfNeeded run a pass that reaches the controller's
    // hooks.
    screen->view()->setNeedsLayout();
    m_window->layoutIfNeeded();
    EXPECT_GE(screen->willLayout, 1);
    // Each will must be paired with a did, however many passes run.
    EXPECT_EQ(screen->willLayout, screen->didLayout);
}

} // namespace
} // namespace kit::testing

namespace kit::testing {
namespace {

// A stack that looks at its depth after each layout pass, as one that shows
// a picture only while its first screen is on top does.
class DepthWatcher : public NavigationController {
public:
    std::vector<size_t> depths;

protected:
    // Records the stack depth at each layout pass.
    void viewDidLayoutSubviews() override { depths.push_back(viewControllers().size()); }
};

TEST_F(LifeCycleTest, EveryChangeOfTheStackIsFollowedByALayoutPass)
{
    auto stack = NavigationController::withRoot<DepthWatcher>(recorder("A"));
    m_window->setRootViewController(stack);
    // advance(0) runs whatever is already due without moving time. The depths from the first
    // layout are then discarded.
    m_clock.advance(0);
    stack->depths.clear();

    stack->pushViewController(recorder("B"), true);
    m_clock.advance(0);
    ASSERT_FALSE(stack->depths.empty());
    // After the push, a layout pass sees two controllers on the stack.
    EXPECT_EQ(stack->depths.back(), 2u);

    stack->popViewController(true);
    m_clock.advance(0);
    // The animated pop has only been given advance(0), yet the last pass already sees a depth of
    // 1.
    EXPECT_EQ(stack->depths.back(), 1u) << "popping counts at once, while the view still slides";
}

} // namespace
} // namespace kit::testing
