// The comic grid on the running application: month sections and tiles, the
// month headings, the favourites filter, reloads, month pages and layout.

#include "ComicsTestSupport.h"

#include "app/comics/ZFComicItemCell.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/comics/ZFSectionItemCell.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/FeedItem.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/foundation/BackgroundWork.h"
#include "kit/images/ImageManager.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Grid = ComicsTest;

// Compares the pixels of the shown image with the bundled image of that name. It is false if
// either image is missing, so a button with no image fails.
bool sameImage(const std::shared_ptr<kit::Image>& shown, const char* name)
{
    auto expected = kit::Image::named(name);
    return shown && expected && shown->qimage() == expected->qimage();
}

TEST_F(Grid, RootShowsTheNewestMonthAsCellsAndEveryOlderMonthAsATile)
{
    auto screen = openComics();
    auto collection = grid(*screen);
    ASSERT_TRUE(collection);

    // Two sections: the newest month's comics as cells in section 0, and one tile for each older
    // month in section 1.
    EXPECT_EQ(collection->numberOfSections(), 2);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 12); // November
    EXPECT_EQ(collection->numberOfItemsInSection(1), 6);  // October back to May

    // Tile r shows list section r + 1, newest first, year * 1000 + month.
    auto first = tile(*screen, 0);
    ASSERT_TRUE(first && first->titleLabel());
    EXPECT_EQ(first->titleLabel()->text(), "October\n2026");
    auto last = tile(*screen, 5);
    ASSERT_TRUE(last && last->titleLabel());
    EXPECT_EQ(last->titleLabel()->text(), "May\n2026");

    // The one footer figure plays under the tiles.
    scrollToEnd(*screen);
    auto figure = ZFComicsViewController::footerFigure();
    ASSERT_TRUE(figure);
    EXPECT_TRUE(figure->isAnimating());
    EXPECT_EQ(figure->animationImages().size(), 11u);
    EXPECT_EQ(figure->superview(),
              collection->supplementaryViewForElementKind(kit::CollectionView::kElementKindSectionFooter, 1));

    ASSERT_TRUE(screen->filterButton());
    EXPECT_TRUE(sameImage(screen->filterButton()->imageForState(kit::ControlStates::Normal), "filter_off.png"));
    EXPECT_EQ(screen->titleLabel()->text(), "Comics");
}

TEST_F(Grid, MonthHeadingsDecodeTheSectionTitle)
{
    launchWithSnapshot();
    // Older than everything, so its section is the last; a month part of 0.
    addComic("broken-month", day(2020, 1, 5), std::string("2020000"));
    addComic("old-december", day(2019, 12, 5));
    auto screen = root();
    screen->reloadComics();
    const long sections = long(screen->fetchedResultsController()->sections().size());
    // The seven snapshot months plus the two added sections make 9, numbered 0 to 8.
    ASSERT_EQ(sections, 9);

    struct Case {
        long section;
        bool newLines;
        std::optional<std::string> expected;
    };
    // newLines puts the month and the year on separate lines. The out-of-range indices 9 and -1
    // give nullopt, just as the unreadable month does.
    const Case cases[] = {
        { 0, true, "November\n2026" }, { 1, false, "October 2026" }, { 7, false, std::nullopt }, // "2020000": no month
        { 8, true, "December\n2019" },                                                           // 2019012
        { 9, true, std::nullopt },                                                               // no such section
        { -1, true, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen->headerTitleFromDateRangeInSection(c.section, c.newLines, false), c.expected)
            << "section " << c.section;

    // The vulgar form puts an adjective line first, for tiles only.
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    ZFVulgarMode::resetVulgarity();
    auto vulgar = screen->headerTitleFromDateRangeInSection(1, true, true);
    ASSERT_TRUE(vulgar);
    EXPECT_TRUE(vulgar->ends_with("\nOctober\n2026")) << *vulgar;
    EXPECT_NE(vulgar->find('\n'), 0u);
    EXPECT_EQ(screen->headerTitleFromDateRangeInSection(1, false, false), "October 2026");
}

TEST_F(Grid, ComicsWithoutADateGetALastTileOfTheirOwnThatOpensThem)
{
    auto screen = openComics();
    auto context = kit::store::Store::defaultContext();
    // Inserts the comic straight into the default context, with the section title that belongs to
    // no date.
    auto undated = MediaItem::insertInManagedObjectContext(*context);
    undated->setItemID("no-date");
    undated->setTitle("no-date");
    undated->setCategory(std::string("comic"));
    undated->setSectionTitle(FeedItem::sectionTitleForDate(std::nullopt));
    save();
    screen->reloadComics();
    auto collection = grid(*screen);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 12);
    // The undated tile comes after May as the seventh tile.
    ASSERT_EQ(collection->numberOfItemsInSection(1), 7); // October back to May, then the undated
    auto last = tile(*screen, 6);
    ASSERT_TRUE(last && last->titleLabel());
    EXPECT_EQ(last->titleLabel()->text(), "Undated");
    EXPECT_EQ(tile(*screen, 5)->titleLabel()->text(), "May\n2026");

    // Tapping the undated tile opens a month page that lists only the undated comic.
    ASSERT_TRUE(harness().tap(*last));
    settle();
    auto page = std::dynamic_pointer_cast<ZFComicsViewController>(app().comicsController()->topViewController());
    ASSERT_TRUE(page && page != screen);
    EXPECT_TRUE(page->isMonthPage());
    EXPECT_EQ(page->titleLabel()->text(), "Undated");
    auto pageGrid = grid(*page);
    ASSERT_EQ(pageGrid->numberOfItemsInSection(0), 1);
    auto cell = comicCell(*page, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->mediaItem(), undated);
}

TEST_F(Grid, NothingIsListedBeforeTheSetUpHasFinished)
{
    launchWithSnapshot();
    // Made without being shown. Its set-up runs on a later turn, so until runDue it has no list
    // and every query answers empty or zero.
    auto page = kit::ViewController::make<ZFComicsViewController>();
    EXPECT_FALSE(page->loaded());
    EXPECT_FALSE(page->fetchedResultsController());
    EXPECT_EQ(page->numberOfComics(), 0u);
    EXPECT_FALSE(page->headerTitleFromDateRangeInSection(0, true, false));
    harness().runDue();
    EXPECT_TRUE(page->loaded());
    EXPECT_EQ(page->numberOfComics(), kSnapshotComics);
}

TEST_F(Grid, FavouritesFilterListsOnlyFavouritesAndSwitchesBack)
{
    auto screen = openComics();

    // No favourite yet: both sections empty.
    ASSERT_TRUE(harness().tap(*screen->filterButton()));
    auto collection = grid(*screen);
    EXPECT_EQ(screen->favoritesMode(), 1);
    EXPECT_TRUE(sameImage(screen->filterButton()->imageForState(kit::ControlStates::Normal), "filter_on.png"));
    EXPECT_EQ(collection->numberOfItemsInSection(0), 0);
    EXPECT_EQ(collection->numberOfItemsInSection(1), 0);

    // Back to every comic, then two favourites in two months.
    ASSERT_TRUE(harness().tap(*screen->filterButton()));
    // objectAtIndex counts from the oldest: index 0 is in May and the last index is in November.
    screen->objectAtIndex(kSnapshotComics - 1)->setFavoriteValue(true); // newest, November
    screen->objectAtIndex(0)->setFavoriteValue(true);                   // oldest, May
    save();
    EXPECT_EQ(grid(*screen)->numberOfItemsInSection(0), 12);

    ASSERT_TRUE(harness().tap(*screen->filterButton()));
    collection = grid(*screen);
    // One November cell and one May tile; every other month has no favourite, so it gets no tile.
    EXPECT_EQ(collection->numberOfItemsInSection(0), 1);
    EXPECT_EQ(collection->numberOfItemsInSection(1), 1);
    // The count follows the filter, so the viewer pages through only the two favourites.
    EXPECT_EQ(screen->numberOfComics(), 2u); // the viewer pages through these

    ASSERT_TRUE(harness().tap(*screen->filterButton()));
    EXPECT_EQ(screen->favoritesMode(), 0);
    EXPECT_EQ(grid(*screen)->numberOfItemsInSection(0), 12);
    EXPECT_EQ(screen->numberOfComics(), kSnapshotComics);
}

TEST_F(Grid, StoreChangesReachTheGridOnlyThroughAReload)
{
    auto screen = openComics();
    auto collection = grid(*screen);
    // Makes the viewer now, so the test can check that the reload drops it.
    screen->photoBrowser();

    addComic("late-november", day(2026, 11, 29));
    collection = grid(*screen);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 12);
    // The store has the new comic, but without a reload the grid and the count still show the
    // snapshot.
    EXPECT_EQ(screen->numberOfComics(), kSnapshotComics);

    // Posting the reload notification makes the screen reload and pick up the thirteenth November
    // comic.
    kit::NotificationCenter::defaultCenter().post(kComicsDidReloadNotification);
    collection = grid(*screen);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 13);
    EXPECT_EQ(screen->numberOfComics(), kSnapshotComics + 1);
    // The viewer is dropped and made afresh on its next use.
    EXPECT_FALSE(screen->photoBrowserIfMade());
}

TEST_F(Grid, AFlaggedReloadMakesTheListReportItsChanges)
{
    auto screen = openComics();
    grid(*screen);

    // With the flag set, the list has no delegate. Switching to the news screen and back makes the
    // comics screen appear again, which reloads it and gives the list its delegate.
    screen->setReloadRequiredOnAppear(true);
    EXPECT_FALSE(screen->fetchedResultsController()->delegate());
    // Appearing again: a full reload, then the list reports to the screen.
    app().switchToControllerForItem(ZFMenuItemNews, false);
    settle();
    showComicsStack();
    EXPECT_FALSE(screen->reloadRequiredOnAppear());
    EXPECT_TRUE(screen->fetchedResultsController()->delegate());

    // A new comic of the newest month shows at once; one of a new month
    // too (the tiles are reloaded whole).
    addComic("late-november", day(2026, 11, 29));
    auto collection = grid(*screen);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 13);
    // A December comic starts a new newest month. Section 0 now holds only that comic, and
    // November becomes a tile, which gives 7 tiles.
    addComic("first-december", day(2026, 12, 2));
    collection = grid(*screen);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 1);
    EXPECT_EQ(collection->numberOfItemsInSection(1), 7);
    auto cell = comicCell(*screen, 0);
    ASSERT_TRUE(cell && cell->mediaItem());
    EXPECT_EQ(cell->mediaItem()->itemID(), "first-december");
}

TEST_F(Grid, ATileOpensItsMonthPageAndOnlyThatTileIsRefreshedOnReturn)
{
    auto screen = openComics();
    auto october = tile(*screen, 0);
    ASSERT_TRUE(october);
    EXPECT_DOUBLE_EQ(october->alpha(), 1.0);
    ASSERT_TRUE(harness().tap(*october));
    settle();

    auto stack = app().comicsController();
    ASSERT_EQ(stack->viewControllers().size(), 2u);
    auto page = std::dynamic_pointer_cast<ZFComicsViewController>(stack->topViewController());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isMonthPage());
    // updatedSectionIndex holds the list section of the tile that was opened, 1 for October; it is
    // back at -1 after returning.
    EXPECT_EQ(screen->updatedSectionIndex(), 1);
    EXPECT_EQ(page->titleLabel()->text(), "October 2026");
    // A month page has no filter button and a single section with October's 13 comics; the footer
    // figure is not in its grid.
    EXPECT_FALSE(page->filterButton());
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("comic-month-page.png")));
    auto pageGrid = grid(*page);
    EXPECT_EQ(pageGrid->numberOfSections(), 1);
    EXPECT_EQ(pageGrid->numberOfItemsInSection(0), 13);
    EXPECT_EQ(page->numberOfComics(), 13u);
    auto figure = ZFComicsViewController::footerFigure();
    EXPECT_FALSE(figure && figure->isDescendantOf(pageGrid.get()));
    // The page's date range runs from the created date of its first comic to that of its last.
    ASSERT_TRUE(page->dateRangeBegin() && page->dateRangeEnd());
    EXPECT_EQ(*page->dateRangeBegin(), *page->objectAtIndex(0)->created());
    EXPECT_EQ(*page->dateRangeEnd(), *page->objectAtIndex(12)->created());

    // Every October comic read meanwhile: coming back dims that tile only.
    for (size_t p = 0; p < page->numberOfComics(); ++p)
        page->objectAtIndex(p)->setReadValue(true);
    screen->objectAtIndex(0)->setReadValue(true); // May, not refreshed
    save();
    stack->popViewController(false);
    settle();
    EXPECT_EQ(screen->updatedSectionIndex(), -1);
    // Only the October tile is refreshed on return, so it dims while May's tile keeps alpha 1.0.
    EXPECT_DOUBLE_EQ(tile(*screen, 0)->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(tile(*screen, 5)->alpha(), 1.0);
}

TEST_F(Grid, AVulgarModeChangeRetitlesMonthPagesAndReloads)
{
    auto screen = openComics();
    ASSERT_TRUE(harness().tap(*tile(*screen, 0)));
    settle();
    auto page = std::dynamic_pointer_cast<ZFComicsViewController>(app().comicsController()->topViewController());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->titleLabel()->text(), "October 2026");

    // Changing the setting and posting its key as a notification retitles both the month page and
    // the root to "Comics".
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    ZFVulgarMode::resetVulgarity();
    kit::NotificationCenter::defaultCenter().post(kVulgarMenuKey);
    EXPECT_EQ(page->titleLabel()->text(), "Comics");
    EXPECT_EQ(screen->titleLabel()->text(), "Comics");
}

TEST_F(Grid, ColumnsFollowIdiomAndOrientation)
{
    auto screen = openComics();
    auto collection = grid(*screen);
    auto layout = collection->collectionViewLayout();
    const double w = collection->bounds().width();
    // A phone in portrait gives three columns of width / 3 with no line spacing; landscape gives
    // four square columns.
    EXPECT_DOUBLE_EQ(layout->itemSize().width, w / 3);
    EXPECT_DOUBLE_EQ(layout->minimumLineSpacing(), 0);

    harness().rotate(kit::InterfaceOrientation::LandscapeLeft);
    settle();
    collection = grid(*screen);
    EXPECT_DOUBLE_EQ(layout->itemSize().width, collection->bounds().width() / 4);
    EXPECT_DOUBLE_EQ(layout->itemSize().height, collection->bounds().width() / 4);

    // A tablet: a fifth of the width in any orientation, inside insets.
    kit::Screen::main().setIdiom(kit::UserInterfaceIdiom::Pad);
    collection->setNeedsLayout();
    screen->view()->setNeedsLayout();
    screen->view()->layoutIfNeeded();
    kit::Screen::main().setIdiom(kit::UserInterfaceIdiom::Phone);
    EXPECT_DOUBLE_EQ(layout->itemSize().width, collection->bounds().width() / 5);
    EXPECT_DOUBLE_EQ(layout->minimumInteritemSpacing(), 5);
    // A tablet also gets an interitem spacing of 5 and these section insets.
    EXPECT_EQ(layout->sectionInset(), kit::EdgeInsets(45, 45, 5, 45));
}

TEST_F(Grid, KeepsAScreenshotOfTheGrid)
{
    launchWithSnapshot();
    // The snapshot's pictures name the usual demo port; this run's server
    // has another one.
    auto screen = root();
    // Points every thumbnail at this run's server. Every seventh comic is marked read and every
    // fifth a favourite, so the screenshot shows both marks; index 0 gets both.
    for (size_t p = 0; p < screen->numberOfComics(); ++p) {
        auto comic = screen->objectAtIndex(p);
        std::string thumb = comic->thumb().value_or("");
        const std::string demoHost = "127.0.0.1:8642";
        if (auto at = thumb.find(demoHost); at != std::string::npos)
            thumb.replace(at, demoHost.size(), server().hostAndPort());
        comic->setThumb(thumb);
        if (p % 7 == 0)
            comic->setReadValue(true);
        if (p % 5 == 0)
            comic->setFavoriteValue(true);
    }
    save();
    screen->reloadComics();
    showComicsStack();
    grid(*screen);
    auto collection = grid(*screen);
    // Waits until every visible comic cell has a picture. Tiles fail the cast and are skipped.
    harness().runUntil([&] {
        for (const auto& visible : collection->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<ZFComicItemCell>(visible))
                if (!cell->enclosureView() || !cell->enclosureView()->image())
                    return false;
        return true;
    });
    settle();
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("comic-grid.png")));
}

// The bundled snapshot was taken from the demo server on its usual port;
// this run's server listens on another one. The snapshot's pictures, the
// oldest comics' included, load from the configured server all the same.
TEST_F(Grid, TheSnapshotsPicturesLoadFromTheConfiguredServer)
{
    auto screen = openComics();
    // Each thumbnail must start with this origin; rfind at position 0 tests for a prefix. The path
    // is the rest of the URL, keeping its leading slash, and std::min guards thumbnails shorter
    // than the origin. The server must have been asked for that path.
    const std::string origin = "http://" + server().hostAndPort() + "/";
    auto expectShownFromServer = [&](const char* where) {
        SCOPED_TRACE(where);
        auto collection = grid(*screen);
        ASSERT_TRUE(collection);
        std::vector<std::shared_ptr<ZFComicItemCell>> cells;
        for (const auto& visible : collection->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<ZFComicItemCell>(visible))
                cells.push_back(cell);
        ASSERT_FALSE(cells.empty());
        EXPECT_TRUE(harness().runUntil([&] {
            return std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
                return cell->enclosureView() && cell->enclosureView()->image();
            });
        })) << "pictures missing";
        for (const auto& cell : cells) {
            ASSERT_TRUE(cell->mediaItem());
            const std::string thumb = cell->mediaItem()->thumb().value_or("");
            EXPECT_EQ(thumb.rfind(origin, 0), 0u) << thumb;
            const std::string path = thumb.substr(std::min(thumb.size(), origin.size() - 1));
            const auto asked = server().requests();
            EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](const auto& r) { return r.path == path; }))
                << "never asked this run's server for " << path;
        }
    };
    expectShownFromServer("the newest comics");
    // Scrolling to the end brings the oldest comics into view.
    scrollToEnd(*screen);
    expectShownFromServer("the oldest comics");
}

} // namespace

TEST_F(Grid, ScrollingDownAndBackUpDownloadsEachPictureAtMostOnce)
{
    auto screen = openComics();
    // Scrolls from the top to the bottom and back up in steps of a third of the visible height,
    // clamped to the range 0 to end; end is 0 when the content fits.
    auto scrollThrough = [&](ZFComicsViewController& shown) {
        auto collection = grid(shown);
        ASSERT_TRUE(collection);
        const double step = collection->bounds().height() / 3;
        const double end = std::max(0.0, collection->contentSize().height - collection->bounds().height());
        // At each stop it waits up to 30 for background work and image downloads to finish, then
        // settles, so loads from one stop do not overlap the next.
        auto showAt = [&](double y) {
            collection->setContentOffset({ 0, std::min(y, end) });
            grid(shown);
            // Let the loads the shown cells started end before moving on
            // (a cell hands its load to a background queue first).
            EXPECT_TRUE(harness().runUntil(
                [] {
                    return kit::unfinishedBackgroundWork() == 0
                        && kit::ImageManager::shared()->downloadsInFlight() == 0;
                },
                30));
            settle();
        };
        // The loop goes one step past end, and the clamp makes its last stop exactly end. With end
        // 250 and step 100, the stops are 0, 100, 200, 250 down and 250, 150, 50, 0 back up.
        for (double y = 0; y < end + step; y += step)
            showAt(y);
        for (double y = end; y > -step; y -= step)
            showAt(std::max(0.0, y));
    };
    scrollThrough(*screen);
    ASSERT_TRUE(harness().tap(*tile(*screen, 0)));
    settle();
    auto page = std::dynamic_pointer_cast<ZFComicsViewController>(app().comicsController()->topViewController());
    ASSERT_TRUE(page && page->isMonthPage());
    // The month page is scrolled through twice, so the second pass must be served from what was
    // already loaded.
    scrollThrough(*page);
    scrollThrough(*page);

    // A download is a request without a validator: a cached picture's
    // refresh asks "has it changed?" and the server answers "not modified".
    std::map<std::string, int> downloads, refreshes;
    // Counts requests for each comic picture path, sorted by whether they carry the if-none-match
    // validator.
    for (const auto& request : server().requests()) {
        if (!request.path.starts_with("/images/comics/"))
            continue;
        if (request.headers.count("if-none-match"))
            ++refreshes[request.path];
        else
            ++downloads[request.path];
    }
    // At least 20 distinct pictures were downloaded, and each of them exactly once.
    EXPECT_GE(downloads.size(), 20u); // the newest month and October were shown
    for (const auto& [path, count] : downloads)
        EXPECT_EQ(count, 1) << path;
    EXPECT_FALSE(refreshes.empty()); // cells did come back and asked
}
