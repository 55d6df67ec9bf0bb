/*
 * Provides the ComicsTest fixture helpers. The launch helper starts the app against a content
 * server that serves no notices and a 404 for the comics feed, then waits until the store's comics
 * are listed. The other helpers reach the root comics screen through the app's comics stack. Cell
 * lookups lay out the grid, run due work and scroll the index path into view first, so that a cell
 * exists even for items that start off screen. Data helpers insert or edit comics in the main
 * store context and save them.
 */
#include "ComicsTestSupport.h"

#include "app/comics/ZFComicItemCell.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFSectionItemCell.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/ZFNavigationController.h"
#include "kit/foundation/Calendar.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/TimeZone.h"
#include "kit/store/Store.h"
#include "kit/ui/CollectionView.h"
#include "tests/support/TestSupport.h"

void ComicsTest::launchWithSnapshot()
{
    server().setHandler(
        [](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            // Notice requests get noNotices()'s answer, and any other path except the comics feed
            // is left unhandled.
            if (auto none = noNotices(request))
                return none;
            zorvane::ContentServer::Response response;
            if (request.path == "/mobile-xml-comics.php") {
                response.status = 404;
                return response;
            }
            return std::nullopt;
        });
    // The snapshot's merge is announced, then the withheld comics feed's
    // failure: only after both does the list stay as it is.
    auto reloads = std::make_shared<int>(0);
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        kComicsDidReloadNotification, [reloads](const kit::Notification&) { ++*reloads; });
    launch();
    // Waits up to 30 for two reload announcements, then for background store work, before checking
    // the snapshot's comic count.
    ASSERT_TRUE(harness().runUntil([&] { return *reloads >= 2; }, 30));
    // The news feed's merge may still hold the store; tests that mark a
    // comic expect the mark written at once.
    ASSERT_TRUE(kit::testing::settleBackgroundWork());
    settle();
    ASSERT_EQ(root()->numberOfComics(), kSnapshotComics);
}

std::shared_ptr<ZFComicsViewController> ComicsTest::root()
{
    // The root comics screen is the first controller on the comics stack.
    return std::dynamic_pointer_cast<ZFComicsViewController>(app().comicsController()->viewControllers().front());
}

std::shared_ptr<ZFComicsViewController> ComicsTest::openComics()
{
    launchWithSnapshot();
    showComicsStack();
    return root();
}

void ComicsTest::showComicsStack()
{
    app().switchToControllerForItem(ZFMenuItemComics, false);
    settle();
}

std::shared_ptr<kit::CollectionView> ComicsTest::grid(ZFComicsViewController& screen)
{
    // A second layout pass picks up any work that the first pass queued and runDue() ran. A
    // missing collection view is returned as null.
    auto collection = screen.collectionView();
    if (collection) {
        collection->layoutIfNeeded();
        harness().runDue();
        collection->layoutIfNeeded();
    }
    return collection;
}

std::shared_ptr<ZFComicItemCell> ComicsTest::comicCell(ZFComicsViewController& screen, long item)
{
    auto collection = grid(screen);
    if (!collection)
        return nullptr;
    // Comic cells live in section 0 and month tiles in section 1. Each path is scrolled into view
    // so that a cell is made for it, and a cell of any other type gives null.
    const kit::IndexPath path = kit::IndexPath::forItem(item, 0);
    if (auto attributes = collection->layoutAttributesForItemAtIndexPath(path))
        collection->scrollRectToVisible(attributes->frame, false);
    grid(screen);
    return std::dynamic_pointer_cast<ZFComicItemCell>(collection->cellForItemAtIndexPath(path));
}

std::shared_ptr<ZFSectionItemCell> ComicsTest::tile(ZFComicsViewController& screen, long item)
{
    auto collection = grid(screen);
    if (!collection)
        return nullptr;
    const kit::IndexPath path = kit::IndexPath::forItem(item, 1);
    if (auto attributes = collection->layoutAttributesForItemAtIndexPath(path))
        collection->scrollRectToVisible(attributes->frame, false);
    grid(screen);
    return std::dynamic_pointer_cast<ZFSectionItemCell>(collection->cellForItemAtIndexPath(path));
}

std::shared_ptr<MediaItem> ComicsTest::addComic(const std::string& itemID, kit::Date created,
                                                std::optional<std::string> sectionTitle)
{
    auto context = kit::store::Store::defaultContext();
    auto comic = MediaItem::insertInManagedObjectContext(*context);
    comic->setItemID(itemID);
    comic->setTitle(itemID);
    comic->setCategory(std::string("comic"));
    comic->setCreated(created);
    comic->setUpdated(created);
    // With no section title given, the title is derived from the created date. The comic is saved
    // before it is returned.
    comic->setSectionTitle(sectionTitle ? *sectionTitle : FeedItem::sectionTitleForDate(created));
    save();
    return comic;
}

void ComicsTest::save()
{
    kit::store::Store::saveToPersistentStoreAndWait(kit::store::Store::defaultContext());
}

void ComicsTest::pointPicturesAtServer()
{
    auto screen = root();
    // Only thumbs that contain this host are rewritten to the test server's host and port. A
    // missing thumb is stored as an empty string, and the list is reloaded afterwards.
    const std::string demoHost = "127.0.0.1:8642";
    for (size_t p = 0; p < screen->numberOfComics(); ++p) {
        auto comic = screen->objectAtIndex(p);
        std::string thumb = comic->thumb().value_or("");
        if (auto at = thumb.find(demoHost); at != std::string::npos)
            thumb.replace(at, demoHost.size(), server().hostAndPort());
        comic->setThumb(thumb);
    }
    save();
    screen->reloadComics();
}

kit::Date ComicsTest::day(int year, int month, int dayOfMonth)
{
    kit::Calendar utc(kit::Locale("en_US_POSIX"), kit::TimeZone::utc());
    // The date is set at noon UTC, so the calendar day stays the same in any time zone less than
    // twelve hours from UTC.
    return *utc.dateFromComponents({ year, month, dayOfMonth, 12, 0, 0, 0 });
}

void ComicsTest::scrollToEnd(ZFComicsViewController& screen)
{
    auto collection = grid(screen);
    if (!collection)
        return;
    const kit::Size content = collection->contentSize();
    // Scrolls a 1×1 rect on the content's last row into view.
    collection->scrollRectToVisible(kit::Rect(0, content.height - 1, 1, 1), false);
    grid(screen);
}
