/*
 * Sets up the news stack for tests against the test content server. launchNews installs a server
 * handler that serves the test's own Atom feed on the news path, waits for the app to request it,
 * switches the app to the news menu item and settles the table. Other helpers put posts straight
 * into the default store context and save them at once. They also reach the news list through the
 * root of the news navigation stack, and build local dates and server URLs.
 */
#include "NewsTestSupport.h"

#include "app/model/NewsItem.h"
#include "app/news/ZFNewsViewController.h"
#include "app/screenbase/ZFNavigationController.h"
#include "kit/foundation/Calendar.h"
#include "kit/store/Store.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/TableView.h"

void NewsTest::launchNews(std::optional<std::string> newsFeed, nlohmann::json settings)
{
    // The handler captures newsFeed by value because the server calls it after launchNews returns.
    // With nullopt, or on any other path, it declines the request, and noNotices gets first say on
    // every request.
    server().setHandler(
        [newsFeed](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            if (auto none = noNotices(request))
                return none;
            zorvane::ContentServer::Response response;
            if (request.path == "/mobile-xml-news.php" && newsFeed) {
                response.contentType = "application/atom+xml";
                response.body = *newsFeed;
                return response;
            }
            return std::nullopt;
        });
    launch(nullptr, std::move(settings));
    // Scans every request the server has logged, so the request counts whenever it came in during
    // the 30-unit wait.
    ASSERT_TRUE(harness().runUntil(
        [&] {
            for (const auto& r : server().requests())
                if (r.path == "/mobile-xml-news.php")
                    return true;
            return false;
        },
        30));
    // With the demo feed, the merge counts as done once at least eight posts are stored. A feed of
    // the test's own may hold no posts, so the count cannot show that its merge has finished.
    if (!newsFeed) {
        ASSERT_TRUE(harness().runUntil([&] { return storedPostCount() >= 8; }, 30));
    }
    // The merge of the test's own document ends on the feed queue.
    settle(0.5);
    // Switches without animation, and settleTable then lets the table lay out.
    app().switchToControllerForItem(ZFMenuItemNews, false);
    settleTable();
}

ZFNewsViewController& NewsTest::list()
{
    // The cast result is dereferenced unchecked, so callers rely on the root of the news
    // navigation stack being a ZFNewsViewController.
    return *std::dynamic_pointer_cast<ZFNewsViewController>(app().newsController()->viewControllers().front());
}

kit::TableView& NewsTest::table()
{
    return *list().tableView();
}

std::shared_ptr<NewsItem> NewsTest::insertPost(const Post& post)
{
    auto context = kit::store::Store::defaultContext();
    auto item = NewsItem::insertInManagedObjectContext(*context);
    item->setItemID(post.id);
    item->setTitle(post.title);
    item->setCreated(post.created);
    item->setUpdated(post.created);
    item->setAuthorName(post.authors);
    item->setContent(post.content);
    item->setThumb(post.thumb);
    item->setDeletedDate(post.deleted);
    // The section title comes from the created date through FeedItem, so the post groups like any
    // other.
    item->setSectionTitle(FeedItem::sectionTitleForDate(post.created));
    // Saving at once makes the post visible to storedPostCount and to any fetch the list makes.
    save();
    return item;
}

void NewsTest::save()
{
    ASSERT_TRUE(kit::store::Store::saveToPersistentStoreAndWait(kit::store::Store::defaultContext()));
}

void NewsTest::settleTable()
{
    settle(1.0);
    // The table view can be null before the list's view exists, so layout is only forced when it
    // is there.
    if (list().tableView())
        list().tableView()->layoutIfNeeded();
}

size_t NewsTest::storedPostCount()
{
    return kit::store::Store::findAll(NewsItem::entityName(), std::nullopt, kit::store::Store::defaultContext()).size();
}

kit::Date NewsTest::localDate(int year, int month, int day, int hour)
{
    kit::DateComponents parts;
    parts.year = year;
    parts.month = month;
    parts.day = day;
    parts.hour = hour;
    // Dereferences the calendar's optional result, so the components must form a real date.
    return *kit::Calendar::current().dateFromComponents(parts);
}

std::string NewsTest::serverURL(const std::string& path)
{
    return "http://" + server().hostAndPort() + path;
}
