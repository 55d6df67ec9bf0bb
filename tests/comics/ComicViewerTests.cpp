// The viewer operations of the comics screens: opening from a cell, page
// mapping, read marks, favourite toggling and closing.

#include "ComicsTestSupport.h"

#include "app/comics/ZFComicItemCell.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/model/MediaItem.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFShareManager.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/FeedDate.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/URL.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/photos/Photo.h"
#include "kit/photos/PhotoBrowserToolbar.h"
#include "kit/photos/PhotoPageView.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/store/FetchedResultsController.h"
#include "kit/store/Predicate.h"
#include "kit/store/SqliteDatabase.h"
#include "kit/store/Store.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "tests/support/SqliteFileShim.h"
#include "tests/support/TestSupport.h"

#include <QImage>

#include <condition_variable>
#include <mutex>

namespace {

using Viewer = ComicsTest;

// Reads the main store context's change flag. A false result after a tap shows that the tap's edit
// was saved at once rather than left pending.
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

    // Tapping the first cell marks its comic read, saves it and dims the cell, all before the
    // viewer is shown. The test checks each of these, and an alpha of 0.5 is how the cell shows a
    // read comic.
    ASSERT_TRUE(harness().tap(*cell));
    // Read, saved and shown in the cell before the viewer comes.
    EXPECT_TRUE(comic->readValue());
    EXPECT_FALSE(storeHasPendingChanges());
    EXPECT_DOUBLE_EQ(cell->contentView()->alpha(), 0.5);

    // The viewer is prepared but not pushed yet: it reports loading and has no parent until the
    // push delay passes.
    auto viewer = screen->photoBrowser();
    EXPECT_TRUE(viewer->loading());
    EXPECT_FALSE(viewer->parentViewController());
    // Viewer pages run oldest first while the grid runs newest first, so cell c maps to page
    // kSnapshotComics - 1 - c. Cell 0 gives the last page.
    EXPECT_EQ(viewer->currentIndex(), kSnapshotComics - 1); // the newest comic

    // A second tap during the opening only moves the page.
    auto other = comicCell(*screen, 3);
    ASSERT_TRUE(other);
    // The third argument asks for the animated path. With the viewer still loading, the call only
    // moves it to page kSnapshotComics - 1 - 3 and does not push a second viewer.
    screen->showComic(other->mediaItem(), app().comicsController(), true);
    EXPECT_EQ(viewer->currentIndex(), kSnapshotComics - 1 - 3);

    // Advancing just past kPushDelaySeconds runs the delayed push, which leaves the grid and the
    // viewer on the stack.
    harness().advance(ZFComicsViewController::kPushDelaySeconds + 0.01);
    auto stack = app().comicsController();
    EXPECT_EQ(stack->topViewController(), viewer);
    EXPECT_EQ(stack->viewControllers().size(), 2u);
    EXPECT_TRUE(viewer->loading()); // until the fade ends
    // settle() lets the fade-in finish, which clears the loading flag. The stack keeps the same
    // two screens.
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
    // The viewer is asked for one page per listed comic.
    EXPECT_EQ(screen->numberOfPhotosInPhotoBrowser(*viewer), n);

    auto list = screen->fetchedResultsController();
    // Page p maps to fetched object n - 1 - p, so page 0 is the last fetched object (the oldest)
    // and page n - 1 is the first.
    EXPECT_EQ(screen->objectAtIndex(0), list->fetchedObjects().at(n - 1));
    EXPECT_EQ(screen->objectAtIndex(n - 1), list->fetchedObjects().at(0));
    // Index n is one past the last page. The object, photo and favourite queries all answer empty
    // or false for it instead of failing.
    EXPECT_FALSE(screen->objectAtIndex(n));
    EXPECT_FALSE(screen->photoAtIndex(*viewer, n));
    EXPECT_FALSE(screen->isPhotoFavoritedAtIndex(n));

    // The expected title is the comic's created date in the formatter's medium style, so it
    // follows whatever locale the test runs under.
    kit::DateFormatter medium;
    medium.setDateStyle(kit::DateFormatter::Style::Medium);
    const auto comic = screen->objectAtIndex(5);
    const std::string date = medium.stringFromDate(*comic->created());
    EXPECT_EQ(screen->titleForPhotoAtIndex(*viewer, 5), date);
    auto photo = screen->photoAtIndex(*viewer, 5);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->caption(), date);
    ASSERT_TRUE(photo->photoURL());
    // The page's photo URL is the comic's thumb string, and the page has no caption view of its
    // own.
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
    // Favourites mode 1 narrows the root list to the one comic just marked, which is the newest.
    screen->setFavoritesMode(1);
    ASSERT_EQ(screen->numberOfComics(), 1u);

    // Opened from elsewhere (the dashboard): not among the favourites.
    auto dashboard = app().dashboardController();
    // The oldest comic is not in the narrowed list. With animation off, it is pushed straight onto
    // the dashboard stack.
    screen->showComic(oldest, dashboard, false);
    auto viewer = screen->photoBrowser();
    EXPECT_EQ(dashboard->topViewController(), viewer);
    // A comic that is not found in the list falls back to the last page, which here is index 0 of
    // a single page. With animation off, there is no loading phase.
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
    // The first object of the list's second section belongs to an older month than the newest one.
    auto october = std::dynamic_pointer_cast<MediaItem>(list->sections()[1].objects().front());
    const size_t n = screen->numberOfComics();
    // A section's first object sits at flat index offset() in the fetched list, and pages are
    // reversed. For example, with n = 20 and offset 6, the page is 13.
    const size_t page = n - 1 - list->sections()[1].offset();
    ASSERT_EQ(screen->objectAtIndex(page), october);
    // Displaying the page marks its comic read and saves it. Because the comic is in an older
    // month, the screen records that section's index for later.
    screen->didDisplayPhotoAtIndex(*viewer, page);
    EXPECT_TRUE(october->readValue());
    EXPECT_FALSE(storeHasPendingChanges());
    EXPECT_EQ(screen->updatedSectionIndex(), 1);

    // A comic of the newest month refreshes its cell instead.
    auto cell = comicCell(*screen, 2);
    ASSERT_TRUE(cell && !cell->mediaItem()->readValue());
    // Cell 2 is in the newest month, so its page is n - 1 - 2. Showing it dims the visible cell
    // directly, and the recorded section index stays 1.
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
    // A month page whose date range begins and ends on the favourite's created date. It is pushed
    // without animation, and runDue() runs the work due so the page is in place before the tap.
    auto page = kit::ViewController::make<ZFComicsViewController>();
    page->setDateRangeBegin(screen->objectAtIndex(0)->created());
    page->setDateRangeEnd(screen->objectAtIndex(0)->created());
    app().comicsController()->pushViewController(page, false);
    harness().runDue();
    // Unmarking in favourites mode flags both the root and the pushed page for reload on appear.
    // The root still lists the comic, now unmarked, until it reloads.
    screen->tappedFavoriteButtonForPhotoAtIndex(0);
    EXPECT_TRUE(screen->reloadRequiredOnAppear());
    EXPECT_TRUE(page->reloadRequiredOnAppear());
    EXPECT_EQ(screen->numberOfComics(), 1u);
    EXPECT_FALSE(screen->objectAtIndex(0)->favoriteValue());

    // Popping makes the root appear again, so it reloads: the unmarked comic leaves the list and
    // the flag is cleared.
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

    // This photo has neither a URL nor an image, so the action button passes nothing to the share
    // manager.
    auto unloaded = kit::Photo::withURL(std::nullopt);
    screen->tappedActionButton(nullptr, unloaded, 4);
    EXPECT_FALSE(manager->savedMediaItem());

    // An 8×8 solid picture wrapped as a loaded photo. This time the manager receives page 4's
    // comic and this same photo object.
    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    auto loaded = kit::Photo::withImage(kit::Image::fromQImage(pixels));
    screen->tappedActionButton(nullptr, loaded, 4);
    EXPECT_EQ(manager->savedMediaItem(), screen->objectAtIndex(4));
    EXPECT_EQ(manager->savedPhoto(), loaded);
}

} // namespace

namespace {

// A comics feed that deletes one comic.
std::string tombstoneFeed(const MediaItem& comic)
{
    // Both the created and updated elements carry the comic's own created date in feed format. The
    // entry is matched by itemID, which is empty if the comic has none, and it carries a
    // deleted_date element and the comic category.
    const std::string created = kit::formatFeedDate(*comic.created());
    return "<?xml version='1.0'?><feed xmlns='http://www.w3.org/2005/Atom'><entry><id>" + comic.itemID().value_or("")
        + "</id><created>" + created + "</created><updated>" + created
        + "</updated><deleted_date>2026-12-01T00:00:00Z</deleted_date><title>gone</title>"
          "<category term='comic'/></entry></feed>";
}

std::vector<std::shared_ptr<MediaItem>> favourites()
{
    std::vector<std::shared_ptr<MediaItem>> found;
    // Fetches every MediaItem whose favorite flag is set, using the main context, and casts each
    // result to MediaItem.
    for (const auto& object :
         kit::store::Store::findAll(MediaItem::entityName(), kit::store::Predicate::format("favorite == YES", {}),
                                    kit::store::Store::defaultContext()))
        found.push_back(std::dynamic_pointer_cast<MediaItem>(object));
    return found;
}

// The comic whose picture the viewer's page shows.
std::optional<std::string> pictureShown(ZFPhotoBrowser& viewer)
{
    // Gives nullopt when the viewer keeps no photo for the current page or that photo has no URL.
    auto photo = viewer.keptPhotoAtIndex(viewer.currentIndex());
    if (!photo || !photo->photoURL())
        return std::nullopt;
    return photo->photoURL()->absoluteString();
}

// Which listed comic the reload deletes, seen from the page the reader is on.
enum class Deleted { Older, Shown, Newer };

// A parameterised fixture that runs the reload test once for each Deleted case.
class ViewerReload : public ComicsTest, public ::testing::WithParamInterface<Deleted> { };

TEST_P(ViewerReload, TheHeartMarksTheComicShownAndTheKeptViewerIsTurnedNotStacked)
{
    const Deleted deleted = GetParam();
    {
        launchWithSnapshot();
        auto screen = root();
        const size_t n = screen->numberOfComics();
        // The newest comic opened from the dashboard, then three older ones.
        screen->showComic(screen->objectAtIndex(n - 1), app().dashboardController(), true);
        settle();
        auto viewer = screen->photoBrowser();
        ASSERT_EQ(app().dashboardController()->topViewController(), viewer);
        // Each tap on the previous button turns back one page, so three taps from page n - 1 land
        // on n - 4.
        for (int step = 0; step < 3; ++step) {
            ASSERT_TRUE(harness().tap(*viewer->previousButtonItem()->customView()));
            settle();
        }
        ASSERT_EQ(viewer->currentIndex(), n - 4);
        auto shown = screen->objectAtIndex(n - 4);
        // The photo holds the thumb after percent-escaping and URL parsing, so the expected string
        // goes through the same steps.
        ASSERT_EQ(pictureShown(*viewer), kit::URL::parse(kit::addPercentEscapes(*shown->thumb()))->absoluteString());

        // Older deletes page 0, Shown deletes the current page's comic, and Newer deletes page n -
        // 2, which lies between the shown comic and the one first opened.
        auto gone = deleted == Deleted::Older ? screen->objectAtIndex(0)
            : deleted == Deleted::Shown       ? shown
                                              : screen->objectAtIndex(n - 2);
        const std::string feed = tombstoneFeed(*gone);
        // The server answers notices with an empty list and the comics feed with the single
        // deletion. Any other path is left unhandled.
        server().setHandler(
            [feed](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
                if (request.path == "/mobile-notifications.json")
                    return zorvane::ContentServer::Response { 200, "application/json", "[]", {} };
                if (request.path == "/mobile-xml-comics.php")
                    return zorvane::ContentServer::Response { 200, "application/atom+xml", feed, {} };
                return std::nullopt;
            });
        // Counts reload announcements. The observer token lives until the end of the block.
        auto reloads = std::make_shared<int>(0);
        auto observer = kit::NotificationCenter::defaultCenter().addObserver(
            kComicsDidReloadNotification, [reloads](const kit::Notification&) { ++*reloads; });
        // Removes the stored kSinceTimestampKey value before the background and active cycle that
        // starts the refresh.
        kit::UserDefaults::standard().removeObjectForKey(kSinceTimestampKey);
        harness().enterBackground();
        harness().becomeActive();
        // Waits up to 30 for at least one announced reload and a root list that is one comic
        // shorter.
        ASSERT_TRUE(harness().runUntil([&] { return *reloads >= 1 && root()->numberOfComics() == n - 1; }, 30));
        settle();

        // The same viewer, still where it was, its pages asked again.
        EXPECT_EQ(app().dashboardController()->topViewController(), viewer);
        EXPECT_EQ(root()->photoBrowser(), viewer);
        auto picture = pictureShown(*viewer);
        ASSERT_TRUE(picture);
        // When the shown comic itself is deleted, another comic may take its page, so the picture
        // is only compared in the other cases.
        if (deleted != Deleted::Shown) {
            EXPECT_EQ(*picture, kit::URL::parse(kit::addPercentEscapes(*shown->thumb()))->absoluteString());
        }

        // The bars are shown so that the heart button can be tapped.
        viewer->setControlsHidden(false, false, true);
        ASSERT_TRUE(harness().tap(*viewer->favoriteButton()));
        auto marked = favourites();
        ASSERT_EQ(marked.size(), 1u) << "one comic marked";
        // Exactly one comic is marked, and its thumb matches the picture on screen. In the Shown
        // case, that is whichever comic now holds the page.
        EXPECT_EQ(kit::URL::parse(kit::addPercentEscapes(*marked[0]->thumb()))->absoluteString(), *picture)
            << "the mark is on the comic whose picture is shown";
        EXPECT_TRUE(viewer->itemFavorited());
        if (deleted != Deleted::Shown) {
            EXPECT_EQ(marked[0], shown);
        }

        // A shake turns the kept viewer; it does not stack a second one, so
        // one Done goes back.
        useRandomSequence({ 7 });
        harness().shake();
        settle();
        EXPECT_EQ(viewer->currentIndex(), 7u);
        EXPECT_EQ(app().dashboardController()->viewControllers().size(), 2u);
        EXPECT_EQ(app().comicsController()->viewControllers().size(), 1u);
        ASSERT_TRUE(harness().tap(*viewer->doneButton()));
        settle();
        EXPECT_EQ(app().dashboardController()->viewControllers().size(), 1u);
    }
}

// Each case gets a readable name for the test output.
INSTANTIATE_TEST_SUITE_P(Deleting, ViewerReload, ::testing::Values(Deleted::Older, Deleted::Shown, Deleted::Newer),
                         [](const ::testing::TestParamInfo<Deleted>& info) {
                             return info.param == Deleted::Older ? "AnOlderComic"
                                 : info.param == Deleted::Shown  ? "TheComicShown"
                                                                 : "ANewerComic";
                         });

} // namespace

namespace {

bool heartShowsOn(ZFPhotoBrowser& viewer)
{
    // Compares the heart's Normal-state image with the named "on" image pixel for pixel. It is
    // false if either image is missing.
    auto shown = viewer.favoriteButton()->imageForState(kit::ControlStates::Normal);
    auto on = kit::Image::named(ZFPhotoBrowser::kFavoriteOnImage);
    return shown && on && shown->qimage() == on->qimage();
}

TEST_F(Viewer, AHeartTappedWhileAMergeHoldsTheStoreShowsAtOnceAndIsWrittenOnceItIsFree)
{
    auto screen = openComics();
    const size_t n = screen->numberOfComics();
    auto comic = screen->objectAtIndex(n - 1);
    screen->showComic(comic, app().comicsController(), false);
    settle();
    auto viewer = screen->photoBrowser();
    ASSERT_EQ(app().comicsController()->topViewController(), viewer);

    // Another connection holds the write lock, as a long merge's save does.
    kit::store::SqliteDatabase merge(kit::store::Store::persistentStore()->path());
    auto storedFavourite = [&] {
        auto row = merge.prepare("SELECT favorite FROM FeedItem WHERE itemID = ?");
        row->bindText(1, *comic->itemID());
        // Reads the favourite column through the merge connection. It is true only when the row
        // exists and the column holds 1.
        return row->step() && row->columnInt(0) == 1;
    };
    // BEGIN IMMEDIATE takes the write lock, so the app's saves cannot commit until COMMIT.
    merge.exec("BEGIN IMMEDIATE");

    // The heart shows the mark and the in-memory comic carries it, yet the database row does not
    // while the lock is held.
    ASSERT_TRUE(harness().tap(*viewer->favoriteButton()));
    EXPECT_TRUE(heartShowsOn(*viewer)) << "the mark shows at once";
    EXPECT_TRUE(comic->favoriteValue());
    // The window goes on working while the store is busy.
    ASSERT_TRUE(harness().tap(*viewer->previousButtonItem()->customView()));
    settle();
    EXPECT_EQ(viewer->currentIndex(), n - 2);
    EXPECT_FALSE(storedFavourite());

    // Releasing the lock lets the pending save go through. The test waits for the row to change
    // and then checks that nothing is left unsaved.
    merge.exec("COMMIT");
    EXPECT_TRUE(harness().runUntil([&] { return storedFavourite(); })) << "written once the lock is free";
    EXPECT_FALSE(kit::store::Store::defaultContext()->hasChanges());
}

// Holds the saves of the threads that ask for it at their first sync (the
// write lock taken, the commit not ended) until it is opened.
class CommitGate {
public:
    // Installs a file shim whose sync hook runs holdIfAsked() on every file sync of the store. Its
    // write hook is left empty.
    CommitGate() : m_shim({ .write = {}, .sync = [this](std::string_view) { holdIfAsked(); } }) { }
    // Opening the gate on destruction releases any thread still parked before the members go.
    ~CommitGate() { open(); }
    CommitGate(const CommitGate&) = delete;
    CommitGate& operator=(const CommitGate&) = delete;

    // The flag is thread_local, so only a thread that calls this is ever held.
    static void holdSavesOfThisThread() { t_held = true; }
    bool holding()
    {
        std::lock_guard lock(m_mutex);
        return m_holding;
    }
    // The flag is set under the mutex and waiters are notified after the lock is released. Because
    // m_open stays true, later syncs pass straight through.
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    void holdIfAsked()
    {
        // Threads that did not ask to be held return at once. A flagged thread reports itself as
        // holding and waits until m_open, and the predicate covers spurious wakeups.
        if (!t_held)
            return;
        std::unique_lock lock(m_mutex);
        m_holding = true;
        m_changed.wait(lock, [this] { return m_open; });
        m_holding = false;
    }

    static inline thread_local bool t_held = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding { false };
    bool m_open { false };
    kit::testing::SqliteFileShim m_shim; // last: made when the rest is ready, gone before it
};

TEST_F(Viewer, AHeartTappedWhileAFeedMergeIsSavingShowsAtOnceAndIsWrittenBesideTheMergesChange)
{
    CommitGate gate; // before the launch, so every connection of the store passes it
    auto screen = openComics();
    const size_t n = screen->numberOfComics();
    auto comic = screen->objectAtIndex(n - 1);
    const std::string id = *comic->itemID();
    screen->showComic(comic, app().comicsController(), false);
    settle();
    auto viewer = screen->photoBrowser();
    ASSERT_EQ(app().comicsController()->topViewController(), viewer);

    // A merge on a feed thread retitles the comic and is held in its save.
    auto feed = kit::DispatchQueue::createSerial("test.merge");
    feed->async([id] {
        CommitGate::holdSavesOfThisThread();
        auto context = kit::store::Store::contextForCurrentThread();
        for (const auto& object : kit::store::Store::findAll(
                 MediaItem::entityName(),
                 kit::store::Predicate::compare("itemID", kit::store::Predicate::Operator::Equal, id), context))
            std::dynamic_pointer_cast<MediaItem>(object)->setTitle("Retitled by the merge");
        // This save blocks in its first sync until the gate opens. The check runs on the feed
        // thread.
        EXPECT_TRUE(context->save());
    });
    // Waits until the feed thread is parked inside its commit with the write lock taken.
    ASSERT_TRUE(kit::testing::runUntil([&] { return gate.holding(); }));

    // The heart and the page turn respond while the merge still holds its commit.
    ASSERT_TRUE(harness().tap(*viewer->favoriteButton()));
    EXPECT_TRUE(heartShowsOn(*viewer)) << "the mark shows at once";
    ASSERT_TRUE(harness().tap(*viewer->previousButtonItem()->customView()));
    harness().advance(1);
    EXPECT_EQ(viewer->currentIndex(), n - 2) << "the window goes on";

    // Opening the gate lets the merge's commit finish. A separate reader connection then watches
    // the row.
    gate.open();
    kit::store::SqliteDatabase reader(kit::store::Store::persistentStore()->path());
    auto stored = [&] {
        auto row = reader.prepare("SELECT favorite, title FROM FeedItem WHERE itemID = ?");
        row->bindText(1, id);
        return row->step() ? std::make_pair(row->columnInt(0) == 1, row->columnText(1))
                           : std::make_pair(false, std::string());
    };
    // The favourite reaches the row after the merge has saved. The merge's new title stays both in
    // the row and in the main context's comic.
    EXPECT_TRUE(harness().runUntil([&] { return stored().first; })) << "written once the merge has saved";
    EXPECT_EQ(stored().second, "Retitled by the merge") << "the merge's change stays";
    EXPECT_TRUE(comic->favoriteValue());
    EXPECT_EQ(comic->title(), "Retitled by the merge");
    EXPECT_FALSE(kit::store::Store::defaultContext()->hasChanges());
}

} // namespace

namespace {

// The darkest grey level (0 black, 255 white) of a view's area on screen.
int darkestIn(const QImage& screen, const kit::View& view)
{
    // Converts the view's bounds to window coordinates.
    const kit::Rect area = view.convertRectTo(view.bounds(), nullptr);
    // Snapshot pixels per screen point: a 750-pixel-wide snapshot of a 375-point screen gives 2.
    const double scale = double(screen.width()) / kit::Screen::main().bounds().width();
    // Starts at white and lowers the value for each pixel in the area that lies inside the image.
    // If no pixel is inside, the result stays 255.
    int darkest = 255;
    for (int y = int(area.minY() * scale); y < int(area.maxY() * scale); ++y)
        for (int x = int(area.minX() * scale); x < int(area.maxX() * scale); ++x)
            if (screen.rect().contains(x, y))
                darkest = std::min(darkest, qGray(screen.pixel(x, y)));
    return darkest;
}

TEST_F(Viewer, BarButtonsReadOnTheLightBarsAndWithTheBarsHiddenTheComicFillsTheScreen)
{
    launchWithSnapshot();
    // Thumbs are pointed at the test server so that the page's picture can load.
    pointPicturesAtServer();
    showComicsStack();
    auto screen = root();
    // The grid's bar: the filter star.
    settle();
    // A darkest grey level under 160 means the star has dark pixels against the light bar.
    EXPECT_LT(darkestIn(harness().snapshot(), *screen->filterButton()), 160);

    const size_t n = screen->numberOfComics();
    screen->showComic(screen->objectAtIndex(n - 1), app().comicsController(), false);
    settle();
    auto viewer = screen->photoBrowser();
    auto page = viewer->pageViewForIndex(n - 1);
    ASSERT_TRUE(page);
    // Waits until the last page's image view has a picture.
    ASSERT_TRUE(harness().runUntil([&] { return page->imageView()->image() != nullptr; }));
    viewer->setControlsHidden(false, false, false);
    settle();
    const QImage shown = harness().snapshot();
    EXPECT_LT(darkestIn(shown, *viewer->favoriteButton()), 160) << "the heart";
    EXPECT_LT(darkestIn(shown, *viewer->randomButton()), 160) << "the dice";

    // The bars fade out after their delay; the page lies under them, so
    // the bar's place shows the viewer's white, not the stack behind it.
    harness().advance(kit::PhotoBrowser::kDefaultControlsHideDelay + 1);
    ASSERT_TRUE(viewer->areControlsHidden());
    const QImage hidden = harness().snapshot();
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("comic-viewer-hidden-bars.png")));
    const auto bar = app().comicsController()->navigationBar();
    const kit::Rect band = bar->convertRectTo(bar->bounds(), nullptr);
    const double scale = double(hidden.width()) / kit::Screen::main().bounds().width();
    int grey = 0;
    // Scans every seventh column across the bar's rows. It counts pixels that are not pure white
    // but have a grey level between 121 and 249.
    for (int y = int(band.minY() * scale); y < int(band.maxY() * scale); ++y)
        for (int x = 0; x < hidden.width(); x += 7)
            if (hidden.pixelColor(x, y) != QColor(Qt::white) && qGray(hidden.pixel(x, y)) > 120
                && qGray(hidden.pixel(x, y)) < 250)
                ++grey;
    EXPECT_EQ(grey, 0) << "no grey band where the bar was";
    const auto pageArea = page->convertRectTo(page->bounds(), nullptr);
    // The page reaches from above the bar's top edge to the bottom of the screen.
    EXPECT_LE(pageArea.minY(), band.minY());
    EXPECT_GE(pageArea.maxY(), kit::Screen::main().bounds().height());
}

} // namespace

namespace {

TEST_F(Viewer, ADragToTheRightTurnsBackToTheOlderComicAndTheMenuKeepsItsEdge)
{
    auto screen = openComics();
    const size_t n = screen->numberOfComics();
    screen->showComic(screen->objectAtIndex(n - 1), app().comicsController(), false);
    settle();
    auto viewer = screen->photoBrowser();
    auto menu = app().sideMenuViewController();

    // A drag from x = 120 to x = 300 turns back one page and leaves the menu closed.
    harness().drag({ 120, 300 }, { 300, 300 });
    settle();
    EXPECT_FALSE(menu->isMenuVisible());
    EXPECT_EQ(viewer->currentIndex(), n - 2) << "the older comic";

    // From the window's very edge the drag still opens the menu.
    harness().drag({ 4, 300 }, { 220, 300 });
    settle();
    EXPECT_TRUE(menu->isMenuVisible());
    EXPECT_EQ(viewer->currentIndex(), n - 2);
}

} // namespace

namespace {

TEST_F(Viewer, OnADesktopTheMouseBringsTheBarsBackAndEscapeMeansDone)
{
    auto screen = openComics();
    auto cell = comicCell(*screen, 0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(harness().tap(*cell));
    settle();
    auto viewer = screen->photoBrowser();
    auto stack = app().comicsController();
    ASSERT_EQ(stack->topViewController(), viewer);
    auto window = harness().window();

    harness().advance(kit::PhotoBrowser::kDefaultControlsHideDelay + 1);
    ASSERT_TRUE(viewer->areControlsHidden());
    // Moving the pointer after the bars have hidden brings them back.
    window->pointerMovedTo(kit::Point(160, 300));
    settle();
    EXPECT_FALSE(viewer->areControlsHidden()) << "the mouse moved";
    // Moving on keeps them; resting lets them go after the usual delay.
    harness().advance(kit::PhotoBrowser::kDefaultControlsHideDelay - 1.5);
    window->pointerMovedTo(kit::Point(170, 310));
    harness().advance(2);
    EXPECT_FALSE(viewer->areControlsHidden());
    harness().advance(kit::PhotoBrowser::kDefaultControlsHideDelay);
    EXPECT_TRUE(viewer->areControlsHidden());

    // Escape is Done, with its fade, whether the bars show or not.
    EXPECT_TRUE(window->keyCommand(kit::KeyCommand::Cancel));
    EXPECT_TRUE(viewer->loading());
    EXPECT_EQ(stack->viewControllers().size(), 1u);
    settle();
    EXPECT_FALSE(viewer->loading());
}

} // namespace
