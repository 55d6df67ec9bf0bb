// The random comic: shakes from every screen, with and without the
// dramatic setting.

#include "ComicsTestSupport.h"

#include "app/comics/ZFComicItemCell.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/screenbase/ZFNavigationController.h"
#include "kit/foundation/Timer.h"
#include "kit/images/ImageManager.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Window.h"

namespace {

using Random = ComicsTest;

std::shared_ptr<kit::ViewController> content(ZFAppDelegate& app)
{
    return app.sideMenuViewController()->contentViewController();
}

TEST_F(Random, AShakeOnTheNewsScreenBringsTheComicsAndPushesARandomComic)
{
    launchWithSnapshot();
    app().switchToControllerForItem(ZFMenuItemNews, false);
    settle();
    useRandomSequence({ 40 + kSnapshotComics * 3 }); // reduced modulo 90: 40
    harness().shake();
    // The stacks switch at once; the viewer comes with its opening.
    EXPECT_EQ(content(app()), app().comicsController());
    auto viewer = root()->photoBrowser();
    EXPECT_TRUE(viewer->loading());
    settle();
    EXPECT_EQ(app().comicsController()->topViewController(), viewer);
    EXPECT_EQ(viewer->currentIndex(), 40u);
    EXPECT_FALSE(viewer->loading());
}

TEST_F(Random, AShownViewerIsOnlyTurnedWhereverItIs)
{
    launchWithSnapshot();
    auto screen = root();
    // On the dashboard's stack, while the news screen is showing.
    screen->showComic(screen->objectAtIndex(3), app().dashboardController(), false);
    app().switchToControllerForItem(ZFMenuItemNews, false);
    settle();
    auto viewer = screen->photoBrowser();
    ASSERT_EQ(app().dashboardController()->topViewController(), viewer);

    useRandomSequence({ 17 });
    harness().shake();
    settle();
    EXPECT_EQ(content(app()), app().newsController());
    EXPECT_EQ(app().dashboardController()->topViewController(), viewer);
    EXPECT_EQ(app().comicsController()->viewControllers().size(), 1u);
    EXPECT_EQ(viewer->currentIndex(), 17u);

    // Back on the comics stack: turned there without a switch.
    app().dashboardController()->popViewController(false);
    showComicsStack();
    screen->showComic(screen->objectAtIndex(3), app().comicsController(), false);
    useRandomSequence({ 60 });
    harness().shake();
    settle();
    EXPECT_EQ(app().comicsController()->viewControllers().size(), 2u);
    EXPECT_EQ(viewer->currentIndex(), 60u);
}

TEST_F(Random, AShakeDuringTheSpaceSceneIsDropped)
{
    launchWithSnapshot();
    app().switchToControllerForItem(ZFMenuItemNews, false);
    settle();
    app().setGalacticTimer(kit::Timer::scheduled(100, false, [](kit::Timer&) {}));
    harness().shake();
    settle();
    EXPECT_EQ(content(app()), app().newsController());
    EXPECT_FALSE(root()->photoBrowserIfMade() && root()->photoBrowserIfMade()->parentViewController());
    app().galacticTimer()->invalidate();
    app().setGalacticTimer(nullptr);
}

TEST_F(Random, TheDramaticSettingCoversTheScreenWithOneShieldAndPushesAtOnce)
{
    launchWithSnapshot();
    kit::UserDefaults::standard().setBool("DRAMATIC_RANDOM_COMIC", true);
    app().switchToControllerForItem(ZFMenuItemNews, false);
    settle();
    ASSERT_FALSE(app().shieldView());

    app().chooseRandom();
    auto shield = app().shieldView();
    ASSERT_TRUE(shield);
    EXPECT_EQ(shield->superview(), std::static_pointer_cast<kit::View>(app().window()));
    EXPECT_TRUE(shield->image());
    EXPECT_EQ(content(app()), app().comicsController());
    auto viewer = root()->photoBrowser();
    EXPECT_EQ(app().comicsController()->topViewController(), viewer);
    EXPECT_FALSE(viewer->loading());

    // Once the scene is over, the next request reuses the shield.
    EXPECT_TRUE(app().galacticTimer());
    app().disableGalacticModeAnimated(false);
    settle();
    ASSERT_FALSE(app().galacticTimer());
    auto firstImage = shield->image();
    app().chooseRandom();
    EXPECT_EQ(app().shieldView(), shield);
    EXPECT_NE(shield->image(), firstImage);
}

} // namespace

namespace {

TEST_F(Random, AComicWithoutACellOnScreenOpensWithOnlyAFade)
{
    auto screen = openComics();
    grid(*screen);
    settle();
    // The cells' pictures come from the server; once they are in, only a
    // zoom could change what the grid shows.
    ASSERT_TRUE(harness().runUntil(
        [&] {
            for (const auto& cell : grid(*screen)->visibleCells()) {
                auto comicCell = std::dynamic_pointer_cast<ZFComicItemCell>(cell);
                if (comicCell && comicCell->enclosureView() && !comicCell->enclosureView()->image())
                    return false;
            }
            return kit::ImageManager::shared()->downloadsInFlight() == 0;
        },
        30));
    settle();
    // Page 3 is a comic of May: the root screen's cells are November's.
    useRandomSequence({ 3 });
    const QImage before = harness().snapshot();
    harness().shake();
    harness().advance(ZFComicsViewController::kZoomSeconds / 2);
    const QImage during = harness().snapshot();
    // Nothing sweeps over the grid before the fade (the grid's top left,
    // where a zoom without a cell would grow from).
    const QRect corner(0, 0, before.width() / 2, before.height() / 3);
    EXPECT_EQ(during.copy(corner), before.copy(corner));
    settle();
    EXPECT_EQ(app().comicsController()->topViewController(), screen->photoBrowser());
    EXPECT_EQ(screen->photoBrowser()->currentIndex(), 3u);
}

} // namespace
