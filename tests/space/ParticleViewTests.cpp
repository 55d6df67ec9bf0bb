// The particle view's game loop and display link, with a renderer that
// only records what it is asked: fixed update steps, the catch-up cap, the
// run-loop mode, and drawing only while the application is active.

#include "app/effects/EAGLView.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

struct Calls {
    std::vector<float> updates;
    int renders { 0 };
    int resizes { 0 };
    std::vector<kit::Point> meteor;
};

class RecordingRenderer final : public ESRenderer {
public:
    explicit RecordingRenderer(Calls& calls) : m_calls(calls) { }
    void render() override { ++m_calls.renders; }
    bool resizeFromLayer(const kit::View&) override
    {
        ++m_calls.resizes;
        return true;
    }
    void updateWithDelta(float seconds) override { m_calls.updates.push_back(seconds); }
    void setMeteorPosition(const kit::Point& p) override { m_calls.meteor.push_back(p); }
    const QImage& presentedImage() override { return m_image; }

private:
    Calls& m_calls;
    QImage m_image;
};

class NoDelegate final : public kit::ApplicationDelegate { };

class ParticleViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_harness.start(std::make_shared<NoDelegate>());
        // Far from the game loop's start value, so the first call catches up
        // as after a long pause.
        m_harness.advance(1);
        m_view = EAGLView::make(kit::Rect(0, 0, 320, 568), std::make_unique<RecordingRenderer>(m_calls));
        ASSERT_TRUE(m_view);
    }

    kit::testing::ScreenHarness m_harness;
    Calls m_calls;
    std::shared_ptr<EAGLView> m_view;
};

TEST_F(ParticleViewTest, GameLoopStepsInNinetiethsAndCatchesUpAtMostFiveSteps)
{
    const float step = float(1.0 / 90.0);
    // The first call of the process owes a whole second: capped at 1/15 s,
    // five steps, and the rest of the cap (a rounding error short of a
    // step) is carried over.
    m_view->gameLoop();
    ASSERT_EQ(m_calls.updates.size(), 5u);
    for (float dt : m_calls.updates)
        EXPECT_EQ(dt, step);
    EXPECT_NEAR(EAGLView::frameAccumulator(), 1.0 / 90.0, 1e-15);
    EXPECT_LT(EAGLView::frameAccumulator(), 1.0 / 90.0);
    EXPECT_EQ(EAGLView::lastFrameTime(), kit::clock().monotonic());
    EXPECT_EQ(m_calls.renders, 1);

    // A 60 Hz frame later: 1/60 s plus the carry is two steps and a half.
    m_harness.advance(1.0 / 60.0);
    m_calls.updates.clear();
    m_view->gameLoop();
    EXPECT_EQ(m_calls.updates.size(), 2u);
    EXPECT_NEAR(EAGLView::frameAccumulator(), 1.0 / 180.0, 1e-9);

    // After a stall the cap applies again.
    m_harness.advance(3);
    m_calls.updates.clear();
    m_view->gameLoop();
    EXPECT_EQ(m_calls.updates.size(), 5u);
}

TEST_F(ParticleViewTest, DisplayLinkRunsInTheDefaultModeOnlyWhileAnimating)
{
    EXPECT_FALSE(m_view->isAnimating());
    m_harness.advance(0.5);
    EXPECT_EQ(m_calls.renders, 0);

    m_view->startAnimation();
    const auto link = m_view->displayLink();
    ASSERT_TRUE(link);
    m_view->startAnimation();
    EXPECT_EQ(m_view->displayLink(), link) << "starting an animating view changes nothing";
    m_harness.advance(0.5);
    EXPECT_NEAR(m_calls.renders, 30, 1);

    // While the user drags (tracking mode) the sky rests.
    kit::RunLoop::main().setCurrentMode(kit::RunLoopMode::Tracking);
    const int before = m_calls.renders;
    m_harness.advance(0.5);
    EXPECT_EQ(m_calls.renders, before);
    kit::RunLoop::main().setCurrentMode(kit::RunLoopMode::Default);

    m_view->stopAnimation();
    EXPECT_FALSE(m_view->isAnimating());
    EXPECT_FALSE(m_view->displayLink());
    m_view->stopAnimation();
    const int stopped = m_calls.renders;
    m_harness.advance(0.5);
    EXPECT_EQ(m_calls.renders, stopped);
}

TEST_F(ParticleViewTest, FrameIntervalBelowOneIsIgnoredAndAChangeRestartsTheLink)
{
    m_view->setAnimationFrameInterval(0);
    m_view->setAnimationFrameInterval(-3);
    EXPECT_EQ(m_view->animationFrameInterval(), 1);

    m_view->startAnimation();
    const auto first = m_view->displayLink();
    m_view->setAnimationFrameInterval(2);
    EXPECT_EQ(m_view->animationFrameInterval(), 2);
    ASSERT_TRUE(m_view->displayLink());
    EXPECT_NE(m_view->displayLink(), first);
    EXPECT_EQ(m_view->displayLink()->frameInterval(), 2);
    m_harness.advance(1);
    EXPECT_NEAR(m_calls.renders, 30, 1) << "every second display refresh";
}

TEST_F(ParticleViewTest, InactiveApplicationStepsButNeitherDrawsNorResizes)
{
    auto application = kit::Application::shared();
    for (auto state : { kit::ApplicationState::Inactive, kit::ApplicationState::Background }) {
        SCOPED_TRACE(int(state));
        if (state == kit::ApplicationState::Inactive)
            application->resignActive();
        else
            application->enterBackground();
        ASSERT_EQ(application->applicationState(), state);
        m_calls = {};
        m_harness.advance(1);
        m_view->gameLoop();
        m_view->setNeedsLayout();
        m_view->layoutIfNeeded();
        EXPECT_EQ(m_calls.updates.size(), 5u);
        EXPECT_EQ(m_calls.renders, 0);
        EXPECT_EQ(m_calls.resizes, 0);
    }

    application->enterForeground();
    application->becomeActive();
    m_calls = {};
    m_view->setNeedsLayout();
    m_view->layoutIfNeeded();
    EXPECT_EQ(m_calls.resizes, 1);
    EXPECT_EQ(m_calls.renders, 1) << "a layout pass draws";
}

TEST_F(ParticleViewTest, MeteorPositionIsHandedOnUnchanged)
{
    const float none = std::numeric_limits<float>::max();
    for (kit::Point p : { kit::Point(370.5, 618.25), kit::Point(none, none), kit::Point(-4, none) })
        m_view->setMeteorPosition(p);
    ASSERT_EQ(m_calls.meteor.size(), 3u);
    EXPECT_EQ(m_calls.meteor[0], kit::Point(370.5, 618.25));
    EXPECT_EQ(m_calls.meteor[1], kit::Point(none, none));
    EXPECT_EQ(m_view->meteorPosition(), kit::Point(-4, none));
}

TEST(ParticleViewMake, NoRendererNoView)
{
    EXPECT_FALSE(EAGLView::make(kit::Rect(0, 0, 10, 10), nullptr));
}

} // namespace
