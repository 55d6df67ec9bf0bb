// The space scene on the real application, headless on the virtual clock:
// the tick's phases, the whole timeline on its timer, what is refused while
// it runs, the background, the sound players and overlapping scenes.

#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/effects/EAGLView.h"
#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "app/shell/ZFMenuViewController.h"
#include "kit/audio/SoundPlayer.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/URL.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/store/Store.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Snapshot.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>

namespace {

constexpr float kNone = std::numeric_limits<float>::max();

class SpaceSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZFFeedManager::setWatchedHostForTesting("no-such-host.invalid");
        m_harness = std::make_unique<kit::testing::ScreenHarness>();
        // The demo content is dated around today: so is the clock.
        clock().setNow(double(std::time(nullptr)));
        ASSERT_TRUE(m_server.start());
        nlohmann::json settings = { { "ZFRootHostname", m_server.hostAndPort() }, { "ZFRootHostIsHTTPS", false } };
        kit::Bundle::setMainForTesting(withContent() ? std::filesystem::path(ZORVANE_RESOURCES_DIR)
                                                     : resourcesWithoutContent(),
                                       kit::InfoDictionary(settings));
        ZFAPIManager::resetSharedForTesting();
        // The demo server's notice would cover the screen with its alert.
        kit::UserDefaults::standard().setString("LAST_RESPONDED_QMB_NOTIFICATION", "zorvane-notice-2");
        // From before launch, whose feed requests may be answered at once.
        m_reload_observer = kit::NotificationCenter::defaultCenter().addObserver(
            kComicsDidReloadNotification, [this](const kit::Notification&) {
                for (const auto& request : m_server.requests())
                    m_comics_feed_answered = m_comics_feed_answered || request.path == "/mobile-xml-comics.php";
            });
        m_app = std::make_shared<ZFAppDelegate>();
        m_harness->start(m_app, ZFApplication::make());
        m_harness->advance(1);
    }

    void TearDown() override
    {
        m_reload_observer = {};
        m_harness.reset();
        m_app.reset();
        m_server.stop();
    }

    // The comics, shorts and news of the bundled feed snapshot, for tests
    // that need them.
    virtual bool withContent() const { return false; }

    // The scene needs no comics, shorts or news: the application's
    // resources without the bundled feed snapshot, and a server with no
    // feeds, keep these tests about the scene alone.
    static std::filesystem::path resourcesWithoutContent()
    {
        namespace fs = std::filesystem;
        const fs::path folder = kit::testing::temporaryHome() / "space-resources";
        // Real folders with links to the files: resources are looked up
        // through the folders, which does not follow linked folders.
        const fs::path source(ZORVANE_RESOURCES_DIR);
        fs::create_directories(folder);
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            const fs::path target = folder / fs::relative(entry.path(), source);
            if (entry.is_directory())
                fs::create_directories(target);
            else if (entry.path().filename() != "cache.xml" && !fs::exists(fs::symlink_status(target)))
                fs::create_symlink(entry.path(), target);
        }
        return folder;
    }

    static std::filesystem::path emptyFolder()
    {
        const auto folder = kit::testing::temporaryHome() / "space-empty";
        std::filesystem::create_directories(folder);
        return folder;
    }

    static kit::VirtualClock& clock() { return dynamic_cast<kit::VirtualClock&>(kit::clock()); }
    ZFAppDelegate& app() { return *m_app; }
    kit::testing::ScreenHarness& harness() { return *m_harness; }
    std::shared_ptr<kit::View> container() { return app().sideMenuViewController()->view(); }

    // What the dramatic random comic does before the scene: a still picture
    // of the screen over everything.
    void layShield()
    {
        auto content = container();
        auto snapshot = kit::Snapshot::imageOfView(*content);
        if (!app().shieldView()) {
            auto shield = kit::ImageView::make(content->bounds());
            shield->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
            content->superview()->addSubview(shield);
            app().setShieldView(shield);
        }
        app().shieldView()->setFrame(content->bounds());
        app().shieldView()->setImage(snapshot);
        app().shieldView()->setHidden(false);
    }

    void start()
    {
        layShield();
        app().startGalacticTransformation();
    }

    // Waits for the background queue's work so far.
    void drainBackgroundQueue()
    {
        app().backgroundQueue()->sync([] {});
    }

    void expectSceneGone()
    {
        EXPECT_FALSE(app().galacticModeActive());
        EXPECT_FALSE(app().galacticTimer());
        EXPECT_FALSE(app().eaglView());
        EXPECT_FALSE(app().dudeView());
        EXPECT_FALSE(app().spaceGuysView());
        EXPECT_FALSE(app().moonView());
        EXPECT_FALSE(app().standingView());
        const auto state = ZFAppDelegate::galacticSceneState();
        EXPECT_EQ(state.galacticScale, 1.0);
        EXPECT_EQ(state.galacticAngle, 0.0);
        EXPECT_EQ(state.meteorEndTime, -1.0);
        EXPECT_EQ(state.meteorX, kNone);
        EXPECT_EQ(state.meteorY, kNone);
        EXPECT_FALSE(kit::Application::shared()->isStatusBarHidden());
        ASSERT_TRUE(app().shieldView());
        EXPECT_TRUE(app().shieldView()->isHidden());
        EXPECT_TRUE(app().shieldView()->window()) << "the shield stays for the next scene";
        for (const auto& view : app().window()->subviews())
            EXPECT_FALSE(std::dynamic_pointer_cast<EAGLView>(view));
    }

    static std::string artifactPath(const std::string& name)
    {
        std::filesystem::create_directories(ZORVANE_ARTIFACTS_DIR);
        return (std::filesystem::path(ZORVANE_ARTIFACTS_DIR) / name).string();
    }

    // No feeds: a merge's reload of the comic list during a test would let
    // go of the viewer (see DramaticRandomComicTest).
    zorvane::ContentServer m_server { emptyFolder() };
    std::unique_ptr<kit::testing::ScreenHarness> m_harness;
    std::shared_ptr<ZFAppDelegate> m_app;
    // Whether a comics reload has come after the server saw the comics
    // feed asked for: the feed's answer (the server has none) has arrived.
    kit::NotificationObserver m_reload_observer;
    bool m_comics_feed_answered { false };
};

// The tick driven by hand, with the clock set for each one: exact counts
// and exact times.
TEST_F(SpaceSceneTest, TickSpinsAThousandTimesThenFliesTheMeteorAndEndsAfterItsTime)
{
    start();
    ASSERT_TRUE(app().galacticTimer());
    app().galacticTimer()->invalidate(); // still set: the scene counts as running
    ASSERT_TRUE(app().galacticModeActive());
    const auto shield = app().shieldView();
    const double W = shield->bounds().width();
    const double H = shield->bounds().height();

    for (int tick = 1; tick <= 999; ++tick)
        app().galacticModeTick();
    EXPECT_GT(ZFAppDelegate::galacticSceneState().galacticScale, 0);
    app().galacticModeTick();
    auto state = ZFAppDelegate::galacticSceneState();
    EXPECT_LE(state.galacticScale, 0) << "the thousandth tick applies the last scale";
    EXPECT_EQ(state.meteorEndTime, -1.0);
    const kit::AffineTransform last = kit::AffineTransform::makeRotation(-4.995).concat(
        kit::AffineTransform::makeScale(0.001, 0.001));
    EXPECT_NEAR(shield->transform().a, last.a, 1e-9);
    EXPECT_NEAR(shield->transform().b, last.b, 1e-9);
    EXPECT_NEAR(shield->transform().c, last.c, 1e-9);
    EXPECT_FALSE(app().dudeView());

    // Tick 1001: the meteor starts just beyond the top right corner.
    const double t0 = kit::Date::now().timeIntervalSince1970();
    app().galacticModeTick();
    state = ZFAppDelegate::galacticSceneState();
    EXPECT_EQ(state.meteorEndTime, t0 + 18);
    EXPECT_EQ(state.meteorX, float(W + 50));
    EXPECT_EQ(state.meteorY, float(H + 50));
    ASSERT_TRUE(app().eaglView());
    EXPECT_EQ(app().eaglView()->meteorPosition(), kit::Point(float(W + 50), float(H + 50)));
    ASSERT_TRUE(app().dudeView());
    EXPECT_TRUE(app().dudeView()->image());
    EXPECT_EQ(app().dudeView()->center(), kit::Point(W + 72, -62));
    EXPECT_EQ(app().dudeView()->alpha(), 0.7);
    EXPECT_EQ(app().dudeView()->superview(), app().eaglView());

    // Flight: half a point left and 0.8 down a tick, the rider alongside.
    app().galacticModeTick();
    state = ZFAppDelegate::galacticSceneState();
    EXPECT_EQ(state.meteorX, float(W + 50) - 0.5f);
    EXPECT_EQ(state.meteorY, float(double(float(H + 50)) - 0.8));
    EXPECT_EQ(app().dudeView()->center(), kit::Point(state.meteorX + 22.0, H - state.meteorY - 12));
    EXPECT_EQ(app().eaglView()->meteorPosition(), kit::Point(state.meteorX, state.meteorY));

    // The meteor's sound fades over the last three seconds only.
    drainBackgroundQueue();
    auto meteorSound = app().meteorAudioPlayer();
    if (meteorSound) {
        clock().setNow(t0 + 15);
        app().galacticModeTick();
        EXPECT_EQ(meteorSound->volume(), 1.0f);
        clock().setNow(t0 + 16.5);
        app().galacticModeTick();
        EXPECT_FLOAT_EQ(meteorSound->volume(), 0.5f);
    } else if (kit::SoundPlayer::isAudioAvailable()) {
        ADD_FAILURE() << "no meteor sound with audio through " << kit::SoundPlayer::audioDriverName();
    }

    // A tick exactly at the end does nothing; the next one ends the scene.
    clock().setNow(t0 + 18);
    state = ZFAppDelegate::galacticSceneState();
    app().galacticModeTick();
    EXPECT_EQ(ZFAppDelegate::galacticSceneState().meteorX, state.meteorX);
    EXPECT_TRUE(app().galacticModeActive());
    clock().setNow(t0 + 18.01);
    app().galacticModeTick();
    EXPECT_FALSE(app().galacticModeActive());
    EXPECT_TRUE(app().eaglView()) << "the 5 s restore comes first";
    harness().advance(5.1);
    expectSceneGone();
}

TEST_F(SpaceSceneTest, SceneRunsOnItsTimerForAboutThirtyThreeSecondsAndPutsEverythingBack)
{
    // The slideshow runs while the menu is open.
    app().menuController()->startAnimation();
    kit::setRandomSourceForTesting([] { return 6u; }); // (6 & 3) + 1: the third figure
    start();
    kit::setRandomSourceForTesting(nullptr);

    auto application = kit::Application::shared();
    EXPECT_TRUE(application->isStatusBarHidden());
    EXPECT_EQ(application->lastStatusBarAnimation(), kit::StatusBarAnimation::Slide);
    EXPECT_FALSE(app().menuController()->slideshowTimer()) << "the slideshow stops";
    ASSERT_TRUE(app().galacticTimer());
    EXPECT_EQ(app().galacticTimer()->interval(), 0.01);
    EXPECT_EQ(app().galacticTimer()->mode(), kit::RunLoopMode::Common);

    // Bottom to top: the application, the sky (moon, figure), the shield,
    // the drifting group.
    auto eagl = app().eaglView();
    ASSERT_TRUE(eagl);
    EXPECT_TRUE(eagl->isAnimating());
    EXPECT_EQ(eagl->frame(), app().window()->bounds());
    const auto& layers = app().window()->subviews();
    auto at = [&](const std::shared_ptr<kit::View>& v) {
        return std::find(layers.begin(), layers.end(), v) - layers.begin();
    };
    EXPECT_LT(at(container()), at(eagl));
    EXPECT_EQ(at(eagl) + 1, at(app().shieldView()));
    EXPECT_EQ(at(app().shieldView()) + 1, at(app().spaceGuysView()));
    EXPECT_EQ(at(app().spaceGuysView()) + 1, long(layers.size()));
    ASSERT_TRUE(app().moonView());
    ASSERT_TRUE(app().moonView()->image());
    EXPECT_EQ(app().moonView()->superview(), eagl);
    EXPECT_EQ(app().moonView()->frame().origin, kit::Point(60, 60));
    EXPECT_EQ(app().standingView()->superview(), app().moonView());
    EXPECT_EQ(app().standingView()->image(), kit::Image::named("standing_3.png"));
    EXPECT_EQ(app().standingView()->frame(), app().moonView()->bounds());
    // The group drifts from left of the screen to beyond its right edge,
    // turning a quarter.
    const auto guys = app().spaceGuysView();
    const kit::Size guysSize = guys->bounds().size;
    EXPECT_EQ(guys->presentationFrame().origin, kit::Point(-2.5 * guysSize.width, 200));
    EXPECT_EQ(guys->center(),
              kit::Point(-2.5 * guysSize.width + 2.5 * 320 + guysSize.width / 2, 500 + guysSize.height / 2));
    EXPECT_NEAR(std::atan2(guys->transform().b, guys->transform().a), M_PI / 2, 1e-12);

    // Spinning for ten seconds, with the sky drawing behind.
    harness().advance(5);
    EXPECT_GT(ZFAppDelegate::galacticSceneState().galacticScale, 0.4);
    EXPECT_LT(ZFAppDelegate::galacticSceneState().galacticScale, 0.6);
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("space-scene-spin.png")));
    harness().advance(5.2);
    EXPECT_GT(ZFAppDelegate::galacticSceneState().meteorEndTime, 0) << "the meteor flies";
    harness().advance(4);
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("space-scene-meteor.png")));
    // The shield has shrunk to nothing: the screen is the night sky.
    const QImage screen = harness().snapshot();
    int dark = 0;
    for (int y = 0; y < screen.height(); y += 4)
        for (int x = 0; x < screen.width(); x += 4)
            dark += qGray(screen.pixel(x, y)) < 60;
    EXPECT_GT(dark, (screen.width() / 4) * (screen.height() / 4) * 8 / 10);

    // The flight ends 18 s after it began (28 s in); from then on the
    // scene no longer counts as running, while the shield comes back.
    harness().advance(13.7);
    EXPECT_TRUE(app().galacticModeActive());
    EXPECT_TRUE(app().spaceGuysView());
    harness().advance(0.3);
    EXPECT_FALSE(app().galacticModeActive());
    EXPECT_TRUE(app().eaglView());
    EXPECT_FALSE(app().shieldView()->isHidden());
    // The group's 30 seconds end during the restore.
    harness().advance(2);
    EXPECT_FALSE(app().spaceGuysView());
    EXPECT_TRUE(app().eaglView());
    harness().advance(3);
    expectSceneGone();
    EXPECT_TRUE(app().menuController()->slideshowTimer()) << "the slideshow starts again";
    EXPECT_EQ(application->lastStatusBarAnimation(), kit::StatusBarAnimation::Slide);
    EXPECT_TRUE(app().shieldView()->transform().isIdentity());

    // A second scene runs like the first.
    start();
    EXPECT_TRUE(app().galacticModeActive());
    EXPECT_NE(app().eaglView(), eagl);
    EXPECT_EQ(ZFAppDelegate::galacticSceneState().galacticScale, 1.0);
    harness().advance(10.2);
    EXPECT_GT(ZFAppDelegate::galacticSceneState().meteorEndTime, 0);
}

TEST_F(SpaceSceneTest, RotationAndRandomRequestsAreRefusedUntilTheRestoreBegins)
{
    auto application = kit::Application::shared();
    const auto content = app().sideMenuViewController()->contentViewController();
    start();
    harness().rotate(kit::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(application->statusBarOrientation(), kit::InterfaceOrientation::Portrait);
    harness().shake();
    app().chooseRandom();
    harness().advance(0.5);
    EXPECT_EQ(app().sideMenuViewController()->contentViewController(), content);
    EXPECT_EQ(app().comicsController()->viewControllers().size(), 1u);

    app().disableGalacticModeAnimated(false);
    harness().advance(0.1);
    expectSceneGone();
    harness().rotate(kit::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(application->statusBarOrientation(), kit::InterfaceOrientation::LandscapeLeft);
}

TEST_F(SpaceSceneTest, EnteringTheBackgroundStopsTheSkyForGoodWhileTheTicksGoOn)
{
    start();
    auto eagl = app().eaglView();
    ASSERT_TRUE(eagl);
    harness().advance(1);
    harness().enterBackground();
    EXPECT_FALSE(eagl->isAnimating());
    const double scale = ZFAppDelegate::galacticSceneState().galacticScale;
    harness().advance(1);
    harness().becomeActive();
    harness().advance(1);
    EXPECT_FALSE(eagl->isAnimating()) << "not started again on return";
    EXPECT_TRUE(app().galacticModeActive());
    EXPECT_LT(ZFAppDelegate::galacticSceneState().galacticScale, scale - 0.15);
}

TEST_F(SpaceSceneTest, FinishedPlayersAreDroppedOnTheBackgroundQueueByIdentity)
{
    auto path = kit::Bundle::main().pathForResource("meteor", "aif");
    ASSERT_TRUE(path);
    auto theme = kit::SoundPlayer::create(kit::URL::fileURL(*path));
    auto meteor = kit::SoundPlayer::create(kit::URL::fileURL(*path));
    auto stranger = kit::SoundPlayer::create(kit::URL::fileURL(*path));
    if (!theme || !meteor || !stranger)
        GTEST_SKIP() << "no audio here";
    app().setGalacticAudioPlayer(theme);
    app().setMeteorAudioPlayer(meteor);

    app().audioPlayerDidFinishPlaying(stranger, true);
    drainBackgroundQueue();
    EXPECT_EQ(app().galacticAudioPlayer(), theme);
    EXPECT_EQ(app().meteorAudioPlayer(), meteor);

    app().audioPlayerDidFinishPlaying(meteor, true);
    drainBackgroundQueue();
    EXPECT_EQ(app().galacticAudioPlayer(), theme);
    EXPECT_FALSE(app().meteorAudioPlayer());

    app().audioPlayerDidFinishPlaying(theme, true);
    drainBackgroundQueue();
    EXPECT_FALSE(app().galacticAudioPlayer());
}

TEST_F(SpaceSceneTest, SceneSoundsPlayAndOutliveTheScene)
{
    start();
    drainBackgroundQueue();
    auto theme = app().galacticAudioPlayer();
    if (!theme)
        GTEST_SKIP() << "no audio here";
    EXPECT_TRUE(theme->isPlaying());
    EXPECT_EQ(theme->delegate().get(), static_cast<kit::SoundPlayerDelegate*>(&app()));
    app().disableGalacticModeAnimated(false);
    harness().advance(0.1);
    expectSceneGone();
    EXPECT_EQ(app().galacticAudioPlayer(), theme) << "kept until it has finished";
}

// A new scene started during a restore ends that restore at once, and the
// old restore's late end leaves the new scene alone.
TEST_F(SpaceSceneTest, NewSceneDuringARestoreIsNotTornDownByIt)
{
    start();
    harness().advance(0.5);
    auto first = app().eaglView();
    app().disableGalacticModeAnimated(true);
    harness().advance(2);
    ASSERT_EQ(app().eaglView(), first);

    start();
    EXPECT_FALSE(first->superview());
    EXPECT_FALSE(first->isAnimating());
    auto second = app().eaglView();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(ZFAppDelegate::galacticSceneState().galacticScale, 1.0 - 0.001 * 0);
    harness().advance(4);
    EXPECT_TRUE(app().galacticModeActive());
    EXPECT_EQ(app().eaglView(), second);
    EXPECT_TRUE(second->window());
    EXPECT_TRUE(app().moonView());
    EXPECT_FALSE(app().shieldView()->isHidden());
    EXPECT_TRUE(kit::Application::shared()->isStatusBarHidden());
}

// The whole path: a shake with the dramatic setting on shows a random comic
// behind the scene, which reveals it with the viewer's bars.
class DramaticRandomComicTest : public SpaceSceneTest {
protected:
    bool withContent() const override { return true; }
};

TEST_F(DramaticRandomComicTest, ShakePlaysTheSceneAndItsEndRevealsTheComicWithTheViewersBars)
{
    auto root = std::dynamic_pointer_cast<ZFComicsViewController>(app().comicsController()->viewControllers().front());
    ASSERT_TRUE(root);
    // The snapshot's comics, and the comics feed asked for and answered (the
    // server has none; either answer reloads the list, which lets go of the
    // viewer, so it must come before the scene).
    // The answer comes in real time, however busy the machine is.
    auto ready = [&] { return m_comics_feed_answered && root->numberOfComics() > 0; };
    for (int i = 0; i < 60 && !ready(); ++i) {
        harness().runUntil(ready, 0.5);
        kit::RunLoop::main().runUntil(ready, 0.5);
    }
    ASSERT_TRUE(ready());
    // A shake on the comics screen.
    app().switchToControllerForItem(ZFMenuItemComics, false);
    harness().advance(1);
    kit::UserDefaults::standard().setBool("DRAMATIC_RANDOM_COMIC", true);

    harness().shake();
    ASSERT_TRUE(app().galacticModeActive());
    auto viewer = root->photoBrowserIfMade();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->parentViewController()) << "pushed behind the shield";
    const auto eagl = app().eaglView();
    const auto picture = app().shieldView()->image();

    harness().advance(3);
    harness().shake();
    EXPECT_EQ(app().eaglView(), eagl) << "a shake during the scene is dropped";
    EXPECT_EQ(app().comicsController()->viewControllers().size(), 2u);

    harness().advance(25.2);
    EXPECT_FALSE(app().galacticModeActive());
    // The bars are on, at once, in the picture the shield comes back with.
    EXPECT_FALSE(viewer->areControlsHidden());
    ASSERT_TRUE(viewer->navigationController());
    EXPECT_EQ(viewer->navigationController()->navigationBar()->presentationAlpha(), 1.0);
    harness().advance(2.5);
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("space-scene-reveal.png")));
    harness().advance(2.6);
    expectSceneGone();
    EXPECT_NE(app().shieldView()->image(), picture) << "the restore shows the revealed comic";
    // The status bar is back: the viewer's bar reaches under it again, with
    // Done below it, without anything else laying the stack out.
    const auto bar = viewer->navigationController()->navigationBar();
    EXPECT_EQ(bar->frame().height(), kit::NavigationBar::kContentHeight + 20);
    harness().runDue();
    EXPECT_GE(viewer->doneButton()->convertRectTo(viewer->doneButton()->bounds(), nullptr).minY(), 20);
    EXPECT_FALSE(viewer->areControlsHidden());
    harness().advance(kit::PhotoBrowser::kDefaultControlsHideDelay + 1);
    EXPECT_TRUE(viewer->areControlsHidden()) << "and lets them hide after the usual delay";
}

} // namespace
