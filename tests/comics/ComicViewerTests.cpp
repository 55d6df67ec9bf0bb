// The viewer operations of the comics screens: opening from a cell, page
// mapping, read marks, favourite toggling and closing.

#include "ComicsTestSupport.h"

#include "app/comics/ZFComicItemCell.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFShareManager.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/graphics/Image.h"
#include "kit/photos/Photo.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/View.h"

#include <QImage>

namespace {

using Viewer = ComicsTest;

bool storeHasPendingChanges()
{
    return kit::store::Store::defaultContext()->hasChanges();
}

TEST_F(Viewer, TappingACellMarksTheComicReadAndOpensTheViewerAtItsPage)
{
    auto screen = openComics();
    auto cell = comicCell(*screen, 0);
    ASSERT_TRUE(cell && cell->mediaItem());
    auto comic = cell->mediaItem();
    ASSERT_FALSE(comic->readValue());

    ASSERT_TRUE(harness().tap(*cell));
    // Read, saved and shown in the cell before the viewer comes.
    EXPECT_TRUE(comic->readValue());
    EXPECT_FALSE(storeHasPendingChanges());
    EXPECT_DOUBLE_EQ(cell->contentView()->alpha(), 0.5);

    auto viewer = screen->photoBrowser();
    EXPECT_TRUE(viewer->loading());
    EXPECT_FALSE(viewer->parentViewController());
    EXPECT_EQ(viewer->currentIndex(), kSnapshotComics - 1); // the newest comic

    // A second tap during the opening only moves the page.
    auto other = comicCell(*screen, 3);
    ASSERT_TRUE(other);
    screen->showComic(other->mediaItem(), app().comicsController(), true);
    EXPECT_EQ(viewer->currentIndex(), kSnapshotComics - 1 - 3);

    harness().advance(ZFComicsViewController::kPushDelaySeconds + 0.01);
    auto stack = app().comicsController();
    EXPECT_EQ(stack->topViewController(), viewer);
    EXPECT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_TRUE(viewer->loading()); // until the fade ends
    settle();
    EXPECT_FALSE(viewer->loading());
    EXPECT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("comic-viewer.png")));

    // Done fades back to the grid.
    screen->dismissPhotoBrowser(*viewer);
    EXPECT_TRUE(viewer->loading());
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    settle();
    EXPECT_FALSE(viewer->loading());
}

TEST_F(Viewer, PagesRunFromTheOldestComicAndAnswerWithTheComicsDate)
{
    launchWithSnapshot();
    auto screen = root();
    const size_t n = screen->numberOfComics();
    auto viewer = screen->photoBrowser();
    EXPECT_EQ(screen->numberOfPhotosInPhotoBrowser(*viewer), n);

    auto list = screen->fetchedResultsController();
    EXPECT_EQ(screen->objectAtIndex(0), list->fetchedObjects().at(n - 1));
    EXPECT_EQ(screen->objectAtIndex(n - 1), list->fetchedObjects().at(0));
    EXPECT_FALSE(screen->objectAtIndex(n));
    EXPECT_FALSE(screen->photoAtIndex(*viewer, n));
    EXPECT_FALSE(screen->isPhotoFavoritedAtIndex(n));

    kit::DateFormatter medium;
    medium.setDateStyle(kit::DateFormatter::Style::Medium);
    const auto comic = screen->objectAtIndex(5);
    const std::string date = medium.stringFromDate(*comic->created());
    EXPECT_EQ(screen->titleForPhotoAtIndex(*viewer, 5), date);
    auto photo = screen->photoAtIndex(*viewer, 5);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->caption(), date);
    ASSERT_TRUE(photo->photoURL());
    EXPECT_EQ(photo->photoURL()->absoluteString(), comic->thumb());
    EXPECT_FALSE(screen->captionViewForPhotoAtIndex(*viewer, 5));
}

TEST_F(Viewer, AComicOutsideTheRootListOpensTheLastPage)
{
    launchWithSnapshot();
    auto screen = root();
    auto newest = screen->objectAtIndex(kSnapshotComics - 1);
    auto oldest = screen->objectAtIndex(0);
    newest->setFavoriteValue(true);
    save();
    screen->setFavoritesMode(1);
    ASSERT_EQ(screen->numberOfComics(), 1u);

    // Opened from elsewhere (the dashboard): not among the favourites.
    auto dashboard = app().dashboardController();
    screen->showComic(oldest, dashboard, false);
    auto viewer = screen->photoBrowser();
    EXPECT_EQ(dashboard->topViewController(), viewer);
    EXPECT_EQ(viewer->currentIndex(), 0u); // the last (only) page
    EXPECT_FALSE(viewer->loading());
}

TEST_F(Viewer, ShowingAPageMarksItsComicReadAndRemembersAnOlderMonth)
{
    auto screen = openComics();
    grid(*screen);
    auto viewer = screen->photoBrowser();

    // A comic of October (list section 1).
    auto list = screen->fetchedResultsController();
    auto october = std::dynamic_pointer_cast<MediaItem>(list->sections()[1].objects().front());
    const size_t n = screen->numberOfComics();
    const size_t page = n - 1 - list->sections()[1].offset();
    ASSERT_EQ(screen->objectAtIndex(page), october);
    screen->didDisplayPhotoAtIndex(*viewer, page);
    EXPECT_TRUE(october->readValue());
    EXPECT_FALSE(storeHasPendingChanges());
    EXPECT_EQ(screen->updatedSectionIndex(), 1);

    // A comic of the newest month refreshes its cell instead.
    auto cell = comicCell(*screen, 2);
    ASSERT_TRUE(cell && !cell->mediaItem()->readValue());
    screen->didDisplayPhotoAtIndex(*viewer, n - 1 - 2);
    EXPECT_DOUBLE_EQ(cell->contentView()->alpha(), 0.5);
    EXPECT_EQ(screen->updatedSectionIndex(), 1);
}

TEST_F(Viewer, TheFavouriteButtonTogglesAndSavesAtOnce)
{
    auto screen = openComics();
    auto cell = comicCell(*screen, 0);
    ASSERT_TRUE(cell);
    const size_t newestPage = kSnapshotComics - 1;

    // Outside favourites mode nothing is marked for reload.
    screen->tappedFavoriteButtonForPhotoAtIndex(newestPage);
    EXPECT_TRUE(screen->objectAtIndex(newestPage)->favoriteValue());
    EXPECT_TRUE(screen->isPhotoFavoritedAtIndex(newestPage));
    EXPECT_FALSE(storeHasPendingChanges());
    EXPECT_FALSE(cell->favoriteView()->isHidden());
    EXPECT_FALSE(screen->reloadRequiredOnAppear());

    // In favourites mode, with a month page on the stack, both screens are
    // marked; the root's list keeps the comic until the reload.
    screen->setFavoritesMode(1);
    ASSERT_EQ(screen->numberOfComics(), 1u);
    auto page = kit::ViewController::make<ZFComicsViewController>();
    page->setDateRangeBegin(screen->objectAtIndex(0)->created());
    page->setDateRangeEnd(screen->objectAtIndex(0)->created());
    app().comicsController()->pushViewController(page, false);
    harness().runDue();
    screen->tappedFavoriteButtonForPhotoAtIndex(0);
    EXPECT_TRUE(screen->reloadRequiredOnAppear());
    EXPECT_TRUE(page->reloadRequiredOnAppear());
    EXPECT_EQ(screen->numberOfComics(), 1u);
    EXPECT_FALSE(screen->objectAtIndex(0)->favoriteValue());

    app().comicsController()->popViewController(false);
    settle();
    EXPECT_EQ(screen->numberOfComics(), 0u);
    EXPECT_FALSE(screen->reloadRequiredOnAppear());
}

} // namespace

namespace {

TEST_F(Viewer, TheShareOperationHandsOverOnlyALoadedPicture)
{
    launchWithSnapshot();
    auto screen = root();
    auto manager = screen->shareManager();
    ASSERT_TRUE(manager);

    auto unloaded = kit::Photo::withURL(std::nullopt);
    screen->tappedActionButton(nullptr, unloaded, 4);
    EXPECT_FALSE(manager->savedMediaItem());

    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    auto loaded = kit::Photo::withImage(kit::Image::fromQImage(pixels));
    screen->tappedActionButton(nullptr, loaded, 4);
    EXPECT_EQ(manager->savedMediaItem(), screen->objectAtIndex(4));
    EXPECT_EQ(manager->savedPhoto(), loaded);
}

} // namespace
