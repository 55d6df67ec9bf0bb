// The trembling window on the real application, headless on the virtual
// clock: its tick's cadence, the turns it gives the window, and switching
// it off.

#include "app/effects/ZFSeizureMode.h"
#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/RunLoop.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/store/Store.h"
#include "kit/ui/Window.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace {

// Reads the rotation angle back out of a transform. For a rotation by θ, a is cos θ and b is sin
// θ, so atan2(b, a) gives θ. A translation in tx or ty does not change the result.
double angleOf(const kit::AffineTransform& t)
{
    return std::atan2(t.b, t.a);
}

TEST(SeizureModeAngle, IsAHundredthStepOfTheDrawAndNeverExactlyZero)
{
    struct Row {
        uint32_t random;
        double angle;
    };
    // The rows follow (r mod 100 − 50) × 0.0002, with the zero at r = 50 replaced by 0.0001. For
    // example, 99 gives 49 × 0.0002 = 0.0098, and 100 wraps to the same −0.01 as 0. The largest
    // draw, 4294967295, is 95 mod 100, which gives 0.009.
    const Row rows[] = {
        { 0, -0.01 },   { 1, -0.0098 }, { 49, -0.0002 }, { 50, 0.0001 },         { 51, 0.0002 },
        { 99, 0.0098 }, { 100, -0.01 }, { 150, 0.0001 }, { 4294967295u, 0.009 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.random);
        EXPECT_NEAR(ZFSeizureMode::angleForRandom(row.random), row.angle, 1e-12);
        EXPECT_NE(ZFSeizureMode::angleForRandom(row.random), 0.0);
    }
}

class TremblingWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // .invalid is a reserved top-level domain, so the watched host name never resolves.
        ZFFeedManager::setWatchedHostForTesting("no-such-host.invalid");
        m_harness = std::make_unique<kit::testing::ScreenHarness>();
        // The server has to be running before its hostAndPort() can go into the settings below.
        ASSERT_TRUE(m_server.start());
        nlohmann::json settings = { { "ZFRootHostname", m_server.hostAndPort() }, { "ZFRootHostIsHTTPS", false } };
        kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR, kit::InfoDictionary(settings));
        ZFAPIManager::resetSharedForTesting();
        m_app = std::make_shared<ZFAppDelegate>();
        m_harness->start(m_app, ZFApplication::make());
        // One virtual second lets the launch work run before any test looks at the application.
        m_harness->advance(1);
        // Counts the draws and answers 0, 1, 2, ... so each tick's turn is known.
        kit::setRandomSourceForTesting([this] { return uint32_t(m_draws++); });
    }

    void TearDown() override
    {
        // The harness is released first, while the delegate it drives is still held. The content
        // server stops last.
        m_harness.reset();
        m_app.reset();
        m_server.stop();
    }

    kit::Window& window() { return *m_app->window(); }

    std::unique_ptr<kit::testing::ScreenHarness> m_harness;
    std::shared_ptr<ZFAppDelegate> m_app;
    // The random source bumps this on every draw. Tests write it to choose the next draw's value,
    // or reset it to count the ticks in a span.
    std::atomic<int> m_draws { 0 };

private:
    zorvane::ContentServer m_server { zorvane::demoDataDir() };
};

TEST_F(TremblingWindowTest, IsOffAfterLaunch)
{
    EXPECT_FALSE(m_app->seizureModeEnabled());
    EXPECT_EQ(m_app->seizureTimer(), nullptr);
    EXPECT_EQ(window().transform(), kit::AffineTransform::identity());
}

TEST_F(TremblingWindowTest, TicksAHundredTimesASecondInTheCommonModesEachTurnReplacingTheLast)
{
    m_harness->advance(1);
    // This is checked first because the expected angles below assume the trembling's own draws
    // start at 0.
    ASSERT_EQ(m_draws.load(), 0) << "something else draws random numbers; the tick count below would be wrong";

    m_app->enableSeizureMode();
    ASSERT_TRUE(m_app->seizureModeEnabled());
    const auto timer = m_app->seizureTimer();
    EXPECT_TRUE(timer->repeats());
    EXPECT_DOUBLE_EQ(timer->interval(), 0.01);
    EXPECT_EQ(timer->mode(), kit::RunLoopMode::Common);
    EXPECT_EQ(window().transform(), kit::AffineTransform::identity()) << "the first turn waits for the first tick";

    m_harness->advance(0.01);
    ASSERT_EQ(m_draws.load(), 1);
    EXPECT_NEAR(angleOf(window().transform()), -0.01, 1e-12); // draw 0
    m_harness->advance(0.01);
    // A running total would read −0.0198 here. The expected −0.0098 shows the second turn replaces
    // the first.
    EXPECT_NEAR(angleOf(window().transform()), -0.0098, 1e-12); // draw 1, not added up

    m_draws = 0;
    m_harness->advance(1);
    EXPECT_NEAR(m_draws.load(), 100, 1); // floating deadlines may land a hair either side

    // While the user drags, the window keeps trembling.
    kit::RunLoop::main().setCurrentMode(kit::RunLoopMode::Tracking);
    m_draws = 0;
    m_harness->advance(0.1);
    // A timer scheduled in the common modes also fires while the run loop is in Tracking mode, so
    // the rate stays at about ten ticks per tenth of a second.
    EXPECT_NEAR(m_draws.load(), 10, 1);
    kit::RunLoop::main().setCurrentMode(kit::RunLoopMode::Default);

    // A second switch-on keeps the one timer.
    m_app->enableSeizureMode();
    EXPECT_EQ(m_app->seizureTimer(), timer);
    m_draws = 0;
    m_harness->advance(0.1);
    // Still about ten draws, not twenty: a second timer alongside the first would double the rate.
    EXPECT_NEAR(m_draws.load(), 10, 1);
}

TEST_F(TremblingWindowTest, TurnsOnlyByTheJitterInLandscapeAndOffLeavesTheWindowExactlyUntransformed)
{
    for (auto orientation : { kit::InterfaceOrientation::LandscapeLeft, kit::InterfaceOrientation::LandscapeRight,
                              kit::InterfaceOrientation::Portrait }) {
        SCOPED_TRACE(int(orientation));
        m_harness->rotate(orientation);
        m_harness->advance(1);
        m_draws = 49; // the next tick draws 49: -0.0002
        m_app->enableSeizureMode();
        m_harness->advance(0.01);
        EXPECT_NEAR(angleOf(window().transform()), -0.0002, 1e-12);
        // The window turns without moving: tx and ty stay 0 in every orientation tried, landscape
        // included.
        EXPECT_EQ(window().transform().tx, 0);
        EXPECT_EQ(window().transform().ty, 0);

        // Another 0.015 s passes one more tick, so switching off happens while a non-identity turn
        // is in place.
        m_harness->advance(0.015);
        const auto timer = m_app->seizureTimer();
        // Switching off has to invalidate the timer, drop the delegate's pointer to it, and
        // restore the exact identity rather than a near-zero rotation.
        m_app->disableSeizureMode();
        EXPECT_FALSE(m_app->seizureModeEnabled());
        EXPECT_EQ(m_app->seizureTimer(), nullptr);
        EXPECT_FALSE(timer->isValid());
        EXPECT_EQ(window().transform(), kit::AffineTransform::identity());

        const int draws = m_draws;
        m_harness->advance(0.5);
        // The draw count is unchanged after half a second, so no tick of the old timer still runs.
        EXPECT_EQ(m_draws.load(), draws);
        EXPECT_EQ(window().transform(), kit::AffineTransform::identity());
    }
}

} // namespace
