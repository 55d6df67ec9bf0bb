/*
 * Drives a ScrollView inside a window with synthetic mouse presses, moves and releases, then
 * checks its offsets, the main run loop's mode and the delegate callbacks. The fixture gives each
 * test a fresh 320 by 400 view over 1000 points of content. Time passes only when a test advances
 * the fixture's virtual clock, so drag speeds, flings and animation endings can be set and checked
 * exactly. The Recorder counts scroll callbacks and end-of-deceleration callbacks, so a test can
 * tell that motion happened and that a settle finished exactly once.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/platform/GuiSetup.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// The counts start at zero in each test because the fixture makes a new Recorder for every test.
struct Recorder : ScrollViewDelegate {
    int scrolls = 0;
    int decelerationsEnded = 0;
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewDidEndDecelerating(ScrollView&) override { ++decelerationsEnded; }
};

// A 320 x 400 scroll view over 1000 points of content, in a window.
struct ScrollFixture : ::testing::Test {
    void SetUp() override
    {
        platform::ensureGuiApplication();
        window = Window::make(Rect(0, 0, 320, 568));
        scroll = ScrollView::make(Rect(0, 0, 320, 400));
        scroll->setContentSize(Size(320, 1000));
        scroll->setDelegate(recorder);
        window->addSubview(scroll);
    }
    // Moves the finger in small steps, `dt` seconds apart.
    void drag(double fromY, double toY, int steps, double dt)
    {
        // The press is at the view's horizontal middle and only y changes afterwards, so only
        // vertical scrolling is exercised.
        window->mousePressed(Point(160, fromY));
        for (int i = 1; i <= steps; ++i) {
            // Advancing before each move gives every move a known time gap, so the finger's speed
            // is (toY - fromY) / steps / dt. For example, 300 to 100 in 10 steps of 0.05 s is 20
            // points every 0.05 s.
            clock.advance(dt);
            window->mouseMoved(Point(160, fromY + (toY - fromY) * i / steps));
        }
    }
    kit::testing::VirtualClockScope clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

} // namespace

TEST_F(ScrollFixture, DragFollowsTheFingerInTrackingModeAndStopsWhereReleasedSlowly)
{
    drag(300, 100, 10, 0.05);
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Tracking);
    // The first step only tells a drag from a tap; the nine after it move.
    EXPECT_NEAR(scroll->contentOffset().y, 180, 1e-9);
    clock.advance(0.5); // the finger rests before it lifts: no fling
    window->mouseReleased(Point(160, 100));
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(RunLoop::main().currentMode(), RunLoopMode::Default);
    // A further virtual second with no change shows that the slow release started no deceleration.
    clock.advance(1);
    EXPECT_NEAR(scroll->contentOffset().y, 180, 1e-9);
    EXPECT_GT(recorder->scrolls, 0);
}

TEST_F(ScrollFixture, PullingPastTheTopRubberBandsAndBouncesBackOrIsClampedWithoutBounce)
{
    // The finger pulls down 200 points from the top. After the first step 180 remain, and at half
    // speed the offset lands near -90, which the two bounds bracket loosely.
    drag(100, 300, 10, 0.05);
    // Past the edge the content moves at half the finger's speed.
    EXPECT_LT(scroll->contentOffset().y, -50);
    EXPECT_GT(scroll->contentOffset().y, -190);
    window->mouseReleased(Point(160, 300));
    // Releasing beyond the edge starts a bounce-back that counts as deceleration. One animation
    // length plus a margin must bring it to 0 and report its end once.
    EXPECT_TRUE(scroll->isDecelerating());
    clock.advance(ScrollView::kAnimationSeconds + 0.05);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(recorder->decelerationsEnded, 1);

    // Without bounce, the same pull leaves the offset clamped at the top edge; the release only
    // ends the drag.
    scroll->setBounces(false);
    drag(100, 300, 10, 0.05);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    window->mouseReleased(Point(160, 300));
}

TEST_F(ScrollFixture, AFlingKeepsScrollingAfterReleaseAndComesToRestWithinTheContent)
{
    // This is 300 points in 5 steps of 0.01 s, about 6000 points per second, far faster than the
    // slow drags above.
    drag(390, 90, 5, 0.01); // fast
    window->mouseReleased(Point(160, 90));
    const double atRelease = scroll->contentOffset().y;
    EXPECT_TRUE(scroll->isDecelerating());
    // Ten virtual seconds lets the deceleration finish. It must end beyond the release offset but
    // not past the content's end.
    clock.advance(10);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().y, atRelease);
    EXPECT_LE(scroll->contentOffset().y, scroll->maximumContentOffset().y);
    EXPECT_EQ(recorder->decelerationsEnded, 1);
}

TEST_F(ScrollFixture, WheelScrollsWithinTheLimitsAndPassesOnAtTheEdge)
{
    // scrollWheel returns whether the view moved. At the top an upward delta moves nothing, so it
    // returns false and can pass the delta on.
    EXPECT_FALSE(scroll->scrollWheel(Point(0, -40))); // already at the top
    EXPECT_TRUE(scroll->scrollWheel(Point(0, 250)));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 250);
    // Adding 1000 to 250 would give 1250, but the offset is clamped to 1000 - 400 = 600. The call
    // still returns true because the offset moved.
    EXPECT_TRUE(scroll->scrollWheel(Point(0, 1000)));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 600); // 1000 of content in 400 of view
    EXPECT_FALSE(scroll->scrollWheel(Point(0, 10)));

    // Insets of top 10 and bottom 20 widen both limits: the maximum becomes 600 + 20 = 620 and the
    // minimum becomes -10.
    scroll->setContentInset(EdgeInsets(10, 0, 20, 0));
    EXPECT_EQ(scroll->maximumContentOffset(), Point(0, 620));
    EXPECT_EQ(scroll->minimumContentOffset(), Point(0, -10));
}

TEST_F(ScrollFixture, AnimatedOffsetsArriveAfterTheAnimationAndScrollRectToVisibleMovesAsLittleAsNeeded)
{
    // With animation on, the offset stays at 0 until the clock passes the animation length.
    scroll->setContentOffset(Point(0, 300), true);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    clock.advance(ScrollView::kAnimationSeconds + 0.05);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 300);

    // The rect spans 750 to 800. The smallest move that shows it puts 800 at the bottom of the
    // 400-point view, so the offset is 800 - 400 = 400.
    scroll->scrollRectToVisible(Rect(0, 750, 320, 50), false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 400); // its bottom edge at the view's bottom
    scroll->scrollRectToVisible(Rect(0, 450, 320, 50), false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 400); // already visible
}

TEST_F(ScrollFixture, PagingSettlesOnTheNearestPageOrTheNextOneAfterAFlick)
{
    // Content 960 wide in a 320-wide view gives three pages, at offsets 0, 320 and 640.
    scroll->setContentSize(Size(960, 400));
    scroll->setPagingEnabled(true);
    struct Case {
        double distance;
        double stepSeconds;
        double page;
    };
    // Half a page is 160 points. A slow 120 stays on page 0 and a slow 200 passes half. Sixty
    // points in six steps of 5 ms, about 2000 points per second, counts as a flick to the next
    // page.
    const Case cases[] = {
        { 120, 0.2, 0 },  // slow and short: back to where it began
        { 200, 0.2, 1 },  // slow past half a page
        { 60, 0.005, 1 }, // a short flick
    };
    for (const Case& c : cases) {
        // Each case starts again from page 0, so earlier cases don't affect later ones.
        scroll->setContentOffset(Point());
        window->mousePressed(Point(300, 200));
        for (int i = 1; i <= 6; ++i) {
            clock.advance(c.stepSeconds);
            window->mouseMoved(Point(300 - c.distance * i / 6, 200));
        }
        window->mouseReleased(Point(300 - c.distance, 200));
        clock.advance(1);
        EXPECT_DOUBLE_EQ(scroll->contentOffset().x, c.page * 320) << c.distance;
    }
}
