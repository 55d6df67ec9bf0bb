/*
 * Tests of view animation on the virtual clock. Each test starts View::animate, animateKeyframes
 * or a Transition, then steps the clock to sample presentation values and to check when
 * completions or delegate calls arrive and whether they report finished. Inside an animation block
 * the model value changes at once while the presentation value moves over time, and most checks
 * rely on that split. Completions and FadeDelegate collect the callbacks with their times so the
 * tests can inspect them afterwards.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Transition.h"
#include "kit/ui/View.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

using namespace kit;

namespace {

// Collects completion calls in order. The lambda from record captures this, so an instance must
// outlive every animation given its completion; here each is a local declared before its animate
// call.
struct Completions {
    std::vector<std::pair<double, bool>> calls; // (time since start, finished)
    // Read when the instance is built, after useVirtualClock, so for instances built at the start
    // of a test the stamps are times since their animation began.
    double start { kit::clock().monotonic() };
    View::Completion record()
    {
        return [this](bool finished) { calls.emplace_back(kit::clock().monotonic() - start, finished); };
    }
};

// Records each stop with the transition's raw pointer and the absolute time, so a test can compare
// the pointer with fade.get() and subtract its own start time.
class FadeDelegate : public AnimationDelegate {
public:
    void animationDidStop(const std::shared_ptr<Transition>& t, bool finished) override
    {
        stops.emplace_back(t.get(), finished);
        when.push_back(kit::clock().monotonic());
    }
    std::vector<std::pair<Transition*, bool>> stops;
    std::vector<double> when;
};

} // namespace

TEST(Animation, ModelChangesAtOnceWhilePresentationMovesAndCompletionComesAtTheEnd)
{
    auto clock = kit::testing::useVirtualClock();
    auto v = View::make(Rect(0, 0, 10, 10));
    v->setAlpha(0);
    Completions done;
    View::animate(
        0.3, 0, Animation::CurveLinear,
        [&] {
            v->setAlpha(1);
            v->setCenter(Point(105, 5));
        },
        done.record());
    EXPECT_EQ(v->alpha(), 1);
    EXPECT_EQ(v->center(), Point(105, 5));
    EXPECT_NEAR(v->presentationAlpha(), 0, 1e-9);

    clock.advance(0.15);
    // 0.15 of 0.3 seconds on a linear curve is halfway: alpha 0 to 1 gives 0.5, and center x 5 to
    // 105 gives 55.
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 1e-9);
    EXPECT_NEAR(v->presentationCenter().x, 55, 1e-9);
    // At 0.299 the animation is still running. The next 0.002 passes 0.3, yet the completion is
    // stamped 0.3, not 0.301, so it runs at the end time rather than at the end of the step.
    clock.advance(0.149);
    EXPECT_TRUE(done.calls.empty());
    clock.advance(0.002);
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_NEAR(done.calls[0].first, 0.3, 1e-9);
    EXPECT_TRUE(done.calls[0].second);
    EXPECT_FALSE(v->hasAnimations());
    EXPECT_EQ(v->presentationAlpha(), 1);
    clock.advance(1);
    EXPECT_EQ(done.calls.size(), 1u);
}

TEST(Animation, DelayHoldsTheStartingValueAndEaseInOutIsSymmetric)
{
    auto clock = kit::testing::useVirtualClock();
    auto v = View::make(Rect(0, 0, 10, 10));
    Completions done;
    // Options 0 sets no curve flag, and the symmetry checks below expect an ease-in-out curve.
    // Movement starts after the 0.1 delay and lasts 0.2, so it spans 0.1 to 0.3.
    View::animate(
        0.2, 0.1, 0, [&] { v->setCenter(Point(105, 5)); }, done.record());
    clock.advance(0.05);
    EXPECT_EQ(v->presentationCenter(), Point(5, 5));
    clock.advance(0.1); // a quarter into the movement: eased, so behind linear
    double quarter = v->presentationCenter().x - 5;
    EXPECT_GT(quarter, 0);
    EXPECT_LT(quarter, 25);
    clock.advance(0.1); // three quarters: as far ahead of linear as the quarter was behind
    // On a symmetric curve the progress at t and at 1 - t sums to one, so the offsets at 0.25 and
    // 0.75 of the move add up to the full 100 points.
    EXPECT_NEAR(v->presentationCenter().x - 5, 100 - quarter, 1e-6);
    clock.advance(0.06);
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_NEAR(done.calls[0].first, 0.3, 1e-9);
}

TEST(Animation, RemovedReplacedOrOverriddenAnimationsReportNotFinished)
{
    auto clock = kit::testing::useVirtualClock();
    auto v = View::make(Rect(0, 0, 10, 10));

    Completions removed;
    View::animate(
        1, [&] { v->setAlpha(0.2); }, removed.record());
    clock.advance(0.5);
    v->removeAllAnimations();
    EXPECT_EQ(v->presentationAlpha(), 0.2);
    EXPECT_TRUE(removed.calls.empty()); // told on the next turn, not inside the call
    // Advancing by zero runs the next turn of the run loop, which delivers the deferred
    // completion.
    clock.advance(0);
    ASSERT_EQ(removed.calls.size(), 1u);
    EXPECT_FALSE(removed.calls[0].second);

    // A second animation of the same property replaces the first and starts
    // from what is on screen.
    Completions first, second;
    v->setCenter(Point(0, 0));
    View::animate(
        1, 0, Animation::CurveLinear, [&] { v->setCenter(Point(100, 0)); }, first.record());
    clock.advance(0.5);
    View::animate(
        1, 0, Animation::CurveLinear, [&] { v->setCenter(Point(0, 0)); }, second.record());
    // The second animation takes over from x 50, where the first had the presentation halfway
    // through its linear run, rather than from the model value 100.
    EXPECT_NEAR(v->presentationCenter().x, 50, 1e-9);
    clock.advance(0);
    ASSERT_EQ(first.calls.size(), 1u);
    EXPECT_FALSE(first.calls[0].second);
    clock.advance(1);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_TRUE(second.calls[0].second);

    // Setting the property without animation stops its animation.
    Completions overridden;
    View::animate(
        1, [&] { v->setAlpha(1); }, overridden.record());
    v->setAlpha(0.7);
    EXPECT_EQ(v->presentationAlpha(), 0.7);
    clock.advance(0);
    ASSERT_EQ(overridden.calls.size(), 1u);
    EXPECT_FALSE(overridden.calls[0].second);
}

TEST(Animation, BlocksWithoutChangesAndZeroDurationsStillComplete)
{
    auto clock = kit::testing::useVirtualClock();
    auto v = View::make(Rect(0, 0, 10, 10));
    Completions empty, instant;
    View::animate(
        0.5, [] {}, empty.record());
    View::animate(
        0, [&] { v->setAlpha(0.5); }, instant.record());
    EXPECT_EQ(v->presentationAlpha(), 0.5);
    // Both completions wait for the next turn, even the one with nothing to animate, and both
    // report finished.
    EXPECT_TRUE(empty.calls.empty());
    clock.advance(0);
    ASSERT_EQ(empty.calls.size(), 1u);
    EXPECT_TRUE(empty.calls[0].second);
    ASSERT_EQ(instant.calls.size(), 1u);
    EXPECT_TRUE(instant.calls[0].second);
}

TEST(Animation, KeyframesRunAtTheirRelativeTimes)
{
    auto clock = kit::testing::useVirtualClock();
    auto v = View::make(Rect(0, 0, 10, 10));
    v->setAlpha(0);
    Completions done;
    // Fade in over the first tenth, hold, fade out over the last tenth.
    View::animateKeyframes(
        16, 0, 0,
        [&] {
            // Start and duration are fractions of the 16 seconds: this keyframe runs from 0 to 1.6
            // s and the next from 14.4 to 16 s.
            View::addKeyframe(0, 0.1, [&] { v->setAlpha(1); });
            View::addKeyframe(0.9, 0.1, [&] { v->setAlpha(0); });
        },
        done.record());
    EXPECT_EQ(v->alpha(), 0);

    struct Sample {
        double at, alpha;
    };
    double elapsed = 0;
    // Sample times are absolute, so each step advances only the gap since the previous sample. 0.8
    // is halfway through the fade in and 15.2 halfway through the fade out, and both expect 0.5.
    for (auto s :
         { Sample { 0.8, 0.5 }, Sample { 1.6, 1 }, Sample { 8, 1 }, Sample { 14.4, 1 }, Sample { 15.2, 0.5 } }) {
        clock.advance(s.at - elapsed);
        elapsed = s.at;
        EXPECT_NEAR(v->presentationAlpha(), s.alpha, 1e-9) << "at " << s.at;
    }
    EXPECT_TRUE(done.calls.empty());
    clock.advance(0.8);
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_NEAR(done.calls[0].first, 16, 1e-9);
    EXPECT_TRUE(done.calls[0].second);
}

TEST(Animation, TransformsTurnRatherThanSquash)
{
    auto clock = kit::testing::useVirtualClock();
    auto v = View::make(Rect(0, 0, 10, 10));
    View::animate(1, 0, Animation::CurveLinear,
                  [&] { v->setTransform(AffineTransform::makeRotation(std::numbers::pi / 2)); });
    clock.advance(0.5);
    AffineTransform t = v->presentationTransform();
    // Rotation is interpolated by angle, so halfway through pi/2 is a pure pi/4 rotation. Blending
    // the matrix entries instead would give a = b = 0.5 and shrink the view to about 0.71.
    EXPECT_TRUE(t.approximatelyEquals(AffineTransform::makeRotation(std::numbers::pi / 4), 1e-9));

    // Scale and rotation back to identity together (a snapshot turning back
    // upright and to full size).
    v->setTransform(AffineTransform::makeScale(0.5, 0.5).rotated(-0.3));
    View::animate(1, 0, Animation::CurveLinear, [&] { v->setTransform(AffineTransform::identity()); });
    clock.advance(0.5);
    t = v->presentationTransform();
    // For a uniform scale with rotation, hypot(a, b) is the scale and atan2(b, a) the angle.
    // Halfway from scale 0.5 and angle -0.3 to identity gives 0.75 and -0.15.
    EXPECT_NEAR(std::hypot(t.a, t.b), 0.75, 1e-9);
    EXPECT_NEAR(std::atan2(t.b, t.a), -0.15, 1e-9);
}

TEST(Animation, AnimatingViewsIgnoreTouchesUnlessAllowed)
{
    auto clock = kit::testing::useVirtualClock();
    auto root = View::make(Rect(0, 0, 100, 100));
    auto v = View::make(Rect(0, 0, 50, 50));
    root->addSubview(v);
    View::animate(1, [&] { v->setAlpha(0.5); });
    // While v animates without AllowUserInteraction, the hit falls through to root.
    EXPECT_EQ(root->hitTest(Point(10, 10)), root);
    clock.advance(1);
    EXPECT_EQ(root->hitTest(Point(10, 10)), v);

    View::animate(1, 0, Animation::AllowUserInteraction, [&] { v->setAlpha(1); });
    EXPECT_EQ(root->hitTest(Point(10, 10)), v);
}

TEST(Animation, RepeatingAnimationsRunUntilRemoved)
{
    auto clock = kit::testing::useVirtualClock();
    auto v = View::make(Rect(0, 0, 10, 10));
    v->setAlpha(0);
    Completions done;
    View::animate(
        1, 0, Animation::Repeat | Animation::Autoreverse | Animation::CurveLinear, [&] { v->setAlpha(1); },
        done.record());
    // The animation runs one second out and one back. At 1.25 the reverse leg is a quarter done,
    // so linear alpha is 1 - 0.25 = 0.75.
    clock.advance(1.25); // on the way back
    EXPECT_NEAR(v->presentationAlpha(), 0.75, 1e-9);
    clock.advance(10);
    EXPECT_TRUE(done.calls.empty());
    v->removeAllAnimations();
    clock.advance(0);
    ASSERT_EQ(done.calls.size(), 1u);
    EXPECT_FALSE(done.calls[0].second);
}

TEST(Animation, FadeTransitionsTellTheirDelegateWhenTheyEnd)
{
    auto clock = kit::testing::useVirtualClock();
    auto v = View::make(Rect(0, 0, 20, 20));
    auto delegate = std::make_shared<FadeDelegate>();

    auto fade = Transition::make(Transition::Type::Fade, 0.35);
    fade->setDelegate(delegate);
    double start = kit::clock().monotonic();
    v->addTransition(fade, "fade");
    EXPECT_EQ(v->transitionForKey("fade"), fade);
    clock.advance(0.34);
    EXPECT_TRUE(delegate->stops.empty());
    clock.advance(0.02);
    ASSERT_EQ(delegate->stops.size(), 1u);
    EXPECT_EQ(delegate->stops[0], std::make_pair(fade.get(), true));
    EXPECT_NEAR(delegate->when[0] - start, 0.35, 1e-9);
    EXPECT_EQ(v->transitionForKey("fade"), nullptr);

    // Another under the same key replaces the running one; removing all
    // animations ends the second.
    auto a = Transition::make(Transition::Type::Fade, 0.35);
    auto b = Transition::make(Transition::Type::Fade, 0.35);
    a->setDelegate(delegate);
    b->setDelegate(delegate);
    v->addTransition(a, "fade");
    v->addTransition(b, "fade");
    // Unlike view completions, both transition stops reach the delegate before the clock moves, a
    // before b and both unfinished.
    v->removeAllAnimations();
    ASSERT_EQ(delegate->stops.size(), 3u);
    EXPECT_EQ(delegate->stops[1], std::make_pair(a.get(), false));
    EXPECT_EQ(delegate->stops[2], std::make_pair(b.get(), false));
    clock.advance(1);
    EXPECT_EQ(delegate->stops.size(), 3u);
}
