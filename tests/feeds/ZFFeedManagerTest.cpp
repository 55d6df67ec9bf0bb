/*
 * Drives ZFFeedManager end to end against a local content server and a store in the temporary
 * home, with a virtual clock fixed at kNow. The server's handler answers each path from m_answers,
 * which setDocument, setFault and setAnswer fill under m_mutex. A test arranges the answers, the
 * stored since value and the snapshot file, then calls getData. It waits with waitFor for the
 * reload notifications the observers count, calls settle, and then checks the store, the defaults
 * and the requests the server saw. TearDown resets the shared feed manager and the store so the
 * next test starts empty.
 */
#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/ItemModel.h"
#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/FeedDate.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/store/Store.h"
#include "tests/support/ChunkedBodies.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <set>

using zorvane::ContentServer;

namespace {

// Every answer built here is labelled application/xml, including the HTML error pages and empty
// bodies.
ContentServer::Response response(int status, std::string body)
{
    ContentServer::Response r;
    r.status = status;
    r.contentType = "application/xml";
    r.body = std::move(body);
    return r;
}

const double kNow = 1'700'000'000.0; // 2023-11-14T22:13:20Z

// Builds an entry whose created and updated dates are the same instant. The extra text is placed
// inside the entry, after the dates.
std::string entry(const std::string& id, double created, const std::string& extra = "")
{
    return "<entry><id>" + id + "</id><created>" + kit::formatFeedDate(kit::Date(created)) + "</created><updated>"
        + kit::formatFeedDate(kit::Date(created)) + "</updated>" + extra + "</entry>";
}

// Wraps the entries in an Atom feed element. An empty list gives a valid feed with no entries.
std::string feed(const std::vector<std::string>& entries)
{
    std::string out = "<?xml version='1.0'?><feed xmlns='http://www.w3.org/2005/Atom'>";
    for (const auto& e : entries)
        out += e;
    return out + "</feed>";
}

class ZFFeedManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // Runs for each request the server receives. Paths with no entry in m_answers get a 404
        // HTML page, and the lock keeps the lookup apart from the test's writes.
        m_server.setHandler([this](const ContentServer::Request& request) -> std::optional<ContentServer::Response> {
            std::lock_guard lock(m_mutex);
            auto it = m_answers.find(request.path);
            if (it == m_answers.end())
                return response(404, "<html>no</html>");
            return it->second;
        });
        // Both feeds start out empty, so a test only sets the documents it cares about.
        setDocument("/mobile-xml-news.php", feed({}));
        setDocument("/mobile-xml-comics.php", feed({}));

        // The bundle is pointed at this folder, which is where writeSnapshot puts cache.xml.
        m_resources = kit::testing::temporaryHome() / "resources";
        std::filesystem::create_directories(m_resources);
        kit::Bundle::setMainForTesting(m_resources,
                                       kit::InfoDictionary(
                                           nlohmann::json { { "ZFRootHostname", m_server.hostAndPort() },
                                                            { "ZFRootHostIsHTTPS", false } }));
        ZFAPIManager::resetSharedForTesting();
        ZFAPIManager::setTimeoutIntervalForTesting(5.0);
        // .invalid is a reserved top-level domain, so the watched host never resolves.
        ZFFeedManager::setWatchedHostForTesting("no-such-host.invalid");
        ASSERT_TRUE(
            kit::store::Store::setupStoreAtPath(makeItemModel(), kit::testing::temporaryHome() / "feeds.sqlite"));

        // One observer per reload notification counts posts in m_posted. It also checks that each
        // post arrives on the main thread.
        for (const char* name : { kComicsDidReloadNotification, kNewsDidReloadNotification }) {
            m_observers.push_back(
                kit::NotificationCenter::defaultCenter().addObserver(name, [this](const kit::Notification& n) {
                    EXPECT_TRUE(kit::RunLoop::isMainThread()) << n.name;
                    ++m_posted[n.name];
                }));
        }
    }

    void TearDown() override
    {
        // The feed manager is reset before the observers go and before the store shuts down.
        ZFFeedManager::resetSharedForTesting();
        m_observers.clear();
        kit::store::Store::shutdownForTesting();
        // The transfer limits set by BrokenTransfersOfTheFeedsMergeNothing are cleared here, so
        // they do not carry into later tests.
        ZFAPIManager::setDataLimitsForTesting(std::nullopt);
    }

    void setDocument(const std::string& path, std::string body, int status = 200)
    {
        std::lock_guard lock(m_mutex);
        m_answers[path] = response(status, std::move(body));
    }

    // A 200 with an empty body, to which the server applies the given fault instead of a clean
    // transfer.
    void setFault(const std::string& path, ContentServer::Response::Fault fault)
    {
        std::lock_guard lock(m_mutex);
        m_answers[path] = response(200, "");
        m_answers[path].fault = fault;
    }

    void setAnswer(const std::string& path, ContentServer::Response answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers[path] = std::move(answer);
    }

    // Writes the snapshot the feed manager reads from the bundle's resources on a first pass.
    void writeSnapshot(const std::string& body) { std::ofstream(m_resources / "cache.xml", std::ios::binary) << body; }

    // Paths (with query) asked for since the last call.
    std::vector<std::string> takeRequests()
    {
        std::vector<std::string> out;
        for (const auto& r : m_server.requests())
            out.push_back(r.path + (r.query.empty() ? "" : "?" + r.query));
        // The server's log is cleared, so the next call returns only requests made after this one.
        m_server.clearRequests();
        return out;
    }

    int posted(const char* name) { return m_posted[name]; }

    // Lets in-flight work end: transfers and the feed queue, then what they
    // posted to main.
    void settle()
    {
        // The order matters: transfers end first, then the feed queue drains, then the main run
        // loop runs whatever those steps posted to it.
        ASSERT_TRUE(kit::testing::settleBackgroundWork());
        ZFFeedManager::sharedManager()->feedQueue()->sync([] {});
        // Keeps running the main loop until runDue reports that nothing was due.
        kit::testing::runUntil([] { return !kit::RunLoop::main().runDue(); });
    }

    bool waitFor(const char* name, int count)
    {
        // Gives up after 15 s. The callers assert on the result.
        return kit::testing::runUntil([&] { return posted(name) >= count; }, 15.0);
    }

    // Stored comics and shorts by identifier.
    std::map<std::string, std::shared_ptr<MediaItem>> storedMedia()
    {
        std::map<std::string, std::shared_ptr<MediaItem>> out;
        // A fresh main context on the persistent store, so the items read reflect what was saved,
        // not earlier in-memory objects.
        auto context = kit::store::ObjectContext::makeMain(kit::store::Store::persistentStore());
        for (auto& object : kit::store::Store::findAll(MediaItem::entityName(), std::nullopt, context)) {
            auto item = std::dynamic_pointer_cast<MediaItem>(object);
            EXPECT_TRUE(out.emplace(item->itemID().value_or("<none>"), item).second)
                << "two items share " << *item->itemID();
        }
        // The context is kept alive after return, since tests save through items'
        // managedObjectContext(). Each call replaces the context kept by the previous one.
        m_keep_context = context;
        return out;
    }

    size_t storedNewsCount()
    {
        return kit::store::Store::findAll(NewsItem::entityName(), std::nullopt, kit::store::Store::defaultContext())
            .size();
    }

    // A store that already holds one comic created `age` seconds before now.
    void seedComicAged(double age)
    {
        // The reloaded-cache flag plus one stored comic is the state a later launch starts from.
        // Contrast TheSnapshotIsMergedAgainWhenTheStoreHasNoComicsAndKeepsMarks, where the flag
        // alone, with no comics stored, still lets the snapshot merge.
        kit::UserDefaults::standard().setBool(kReloadedCacheKey, true);
        auto context = kit::store::Store::defaultContext();
        auto item = std::dynamic_pointer_cast<MediaItem>(kit::store::Store::create(MediaItem::entityName(), context));
        item->setItemID("seed");
        item->setCreated(kit::Date(kNow - age));
        ASSERT_TRUE(kit::store::Store::saveToPersistentStoreAndWait(context));
    }

    // Declared first so the virtual clock is in place before the server is built, and is the last
    // member to be destroyed.
    kit::testing::VirtualClockScope m_clock { kNow };
    ContentServer m_server { std::filesystem::path() };
    std::filesystem::path m_resources;
    std::mutex m_mutex;
    // Maps a request path, without its query, to the response the handler gives.
    std::map<std::string, ContentServer::Response> m_answers;
    std::vector<kit::NotificationObserver> m_observers;
    std::map<std::string, int> m_posted;
    std::shared_ptr<kit::store::ObjectContext> m_keep_context;
};

} // namespace

TEST_F(ZFFeedManagerTest, FirstPassMergesTheSnapshotThenFetchesSinceADayBeforeItsNewest)
{
    // Worked numbers: newest = 1,700,000,000 − 259,200 = 1,699,740,800. The since value a day
    // earlier is 1,699,654,400, and that value appears both in the defaults and in the comics
    // query.
    const double newest = kNow - 3 * 86400;
    writeSnapshot(feed(
        { entry("c1", newest - 86400, "<category term='comic'/>"), entry("c2", newest, "<category term='video'/>") }));
    setDocument("/mobile-xml-news.php", feed({ entry("n1", kNow - 10) }));

    ZFFeedManager::sharedManager()->getData();
    // Two comics notifications: one for the snapshot merge and one for the network merge.
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 2));
    ASSERT_TRUE(waitFor(kNewsDidReloadNotification, 1));
    settle();

    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(kReloadedCacheKey));
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey(kSinceTimestampKey), static_cast<long long>(newest) - 86400);
    auto requests = takeRequests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(
        requests,
        (std::vector<std::string> { "/mobile-xml-comics.php?since=" + std::to_string(static_cast<long>(newest) - 86400),
                                    "/mobile-xml-news.php" }));
    EXPECT_EQ(storedMedia().size(), 2u);
    EXPECT_EQ(storedNewsCount(), 1u);
    EXPECT_EQ(posted(kComicsDidReloadNotification), 2);
    // One monitor is installed after a first pass.
    EXPECT_EQ(ZFFeedManager::monitorsInstalledForTesting(), 1);
}

TEST_F(ZFFeedManagerTest, TheOneHourGateAndTheSinceValue)
{
    seedComicAged(10 * 86400);
    struct Case {
        const char* name;
        std::optional<long long> since;
        std::optional<std::string> comicsRequest; // nullopt: no comics request
    };
    // kNow − 86400 − 3600 = 1,699,910,000. A stored since at this value or earlier lets the comics
    // be fetched. One minute later, at 1,699,910,060, the comics request is skipped.
    const long long hourAgo = static_cast<long long>(kNow) - 86400 - 3600;
    // News is requested on every pass. A since of 0, a negative since, or no since at all gives a
    // comics request with no query.
    const Case cases[] = {
        { "59 minutes", hourAgo + 60, std::nullopt },
        { "60 minutes", hourAgo, "/mobile-xml-comics.php?since=" + std::to_string(hourAgo) },
        { "since 0", 0, "/mobile-xml-comics.php" },
        { "since negative", -5, "/mobile-xml-comics.php" },
        { "no value", std::nullopt, "/mobile-xml-comics.php" },
    };
    for (const auto& c : cases) {
        auto& defaults = kit::UserDefaults::standard();
        if (c.since)
            defaults.setInteger(kSinceTimestampKey, *c.since);
        else
            defaults.removeObjectForKey(kSinceTimestampKey);
        const int news = posted(kNewsDidReloadNotification);
        const int comics = posted(kComicsDidReloadNotification);
        takeRequests();

        ZFFeedManager::sharedManager()->getData();
        ASSERT_TRUE(waitFor(kNewsDidReloadNotification, news + 1)) << c.name;
        if (c.comicsRequest) {
            ASSERT_TRUE(waitFor(kComicsDidReloadNotification, comics + 1)) << c.name;
        }
        settle();

        std::vector<std::string> expected { "/mobile-xml-news.php" };
        if (c.comicsRequest)
            expected.push_back(*c.comicsRequest);
        auto requests = takeRequests();
        // Moves the news request to the front, so the comparison does not depend on which transfer
        // reached the server first.
        std::sort(requests.begin(), requests.end(), [](auto& a, auto& b) {
            return a.find("news") != std::string::npos && b.find("news") == std::string::npos;
        });
        EXPECT_EQ(requests, expected) << c.name;
        EXPECT_EQ(posted(kComicsDidReloadNotification), comics + (c.comicsRequest ? 1 : 0)) << c.name;
    }
}

TEST_F(ZFFeedManagerTest, MergesByIdentifierKeepingMarksTombstonesAndOneItemPerIdentifier)
{
    seedComicAged(10 * 86400);
    const double t = kNow - 5 * 86400;
    // One document carries "a" twice and one entry with no id. The later "a" wins, the id-less
    // entry is skipped, and the store ends with seed, a and b.
    setDocument("/mobile-xml-comics.php",
                feed({ entry("a", t, "<title>first</title><category term='comic'/>"),
                       "<entry><title>no id</title></entry>",
                       entry("a", t, "<title>second</title><category term='comic'/>"),
                       entry("b", t - 100, "<title>bee</title><category term='video'/>") }));
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 1));
    settle();
    {
        auto items = storedMedia();
        ASSERT_EQ(items.size(), 3u); // seed, a, b
        EXPECT_EQ(items["a"]->title(), "second");
        items["a"]->setFavoriteValue(true);
        items["a"]->setReadValue(true);
        ASSERT_TRUE(items["a"]->managedObjectContext()->save());
    }
    // The since value becomes t − 86400, one day before the newest entry merged.
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey(kSinceTimestampKey), static_cast<long long>(t) - 86400);

    // The next document deletes "a" and changes "b"; then "a" comes back.
    setDocument("/mobile-xml-comics.php",
                feed({ entry("a", t, "<deleted_date>2023-11-10T00:00:00Z</deleted_date><title>gone</title>"),
                       entry("b", t - 100, "<title>bee 2</title>") }));
    // Removing the since value before each pass makes the comics request carry no since query.
    kit::UserDefaults::standard().removeObjectForKey(kSinceTimestampKey);
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 2));
    settle();
    {
        auto items = storedMedia();
        ASSERT_EQ(items.size(), 3u);
        // A deleted_date turns "a" into a tombstone but keeps its old title and the user's
        // favourite and read marks. "b" keeps its category "video" because the new entry names
        // none.
        EXPECT_TRUE(items["a"]->deletedDate());
        EXPECT_EQ(items["a"]->title(), "second");
        EXPECT_TRUE(items["a"]->favoriteValue());
        EXPECT_TRUE(items["a"]->readValue());
        EXPECT_EQ(items["b"]->title(), "bee 2");
        EXPECT_EQ(items["b"]->category(), "video");
    }

    setDocument("/mobile-xml-comics.php", feed({ entry("a", t, "<title>back</title>") }));
    kit::UserDefaults::standard().removeObjectForKey(kSinceTimestampKey);
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 3));
    settle();
    auto items = storedMedia();
    ASSERT_EQ(items.size(), 3u);
    // When "a" comes back its deletion date is cleared and its title updated, while its favourite
    // mark survives.
    EXPECT_FALSE(items["a"]->deletedDate());
    EXPECT_EQ(items["a"]->title(), "back");
    EXPECT_TRUE(items["a"]->favoriteValue());
}

TEST_F(ZFFeedManagerTest, BadDocumentsAndFailedTransfersHaveClearOutcomes)
{
    seedComicAged(10 * 86400);
    using Fault = ContentServer::Response::Fault;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int comicsPosted;
        int newsPosted;
        size_t mediaAfter;
        bool sinceRecomputed;
    };
    const double t = kNow - 4 * 86400;
    // The cases run in order against one store, so mediaAfter accumulates. The truncated document
    // adds two items to the seed, and later cases leave the count at 3. A stopped server means no
    // news notification, yet comics are still announced.
    const Case cases[] = {
        { "only entries without id",
          [&] { setDocument("/mobile-xml-comics.php", feed({ "<entry><title>x</title></entry>" })); }, 1, 1, 1, true },
        { "html error page",
          [&] { setDocument("/mobile-xml-comics.php", "<html><body>Server Error</body></html>", 500); }, 1, 1, 1,
          false },
        { "empty body", [&] { setDocument("/mobile-xml-comics.php", ""); }, 1, 1, 1, true },
        { "truncated document",
          [&] {
              std::string doc = feed({ entry("t1", t), entry("t2", t) });
              // The cut falls 20 characters into t2's entry, just past its closing id tag. The
              // table expects both t1 and t2 stored.
              setDocument("/mobile-xml-comics.php", doc.substr(0, doc.find("<entry><id>t2") + 20));
          },
          1, 1, 3, true },
        { "comics reset", [&] { setFault("/mobile-xml-comics.php", Fault::Reset); }, 1, 1, 3, false },
        { "comics refused and news refused", [&] { m_server.stop(); }, 1, 0, 3, false },
    };
    for (const auto& c : cases) {
        c.arrange();
        auto& defaults = kit::UserDefaults::standard();
        // 123 marks the stored value, so a changed value shows that the pass recomputed it.
        defaults.setInteger(kSinceTimestampKey, 123);
        const int comics = posted(kComicsDidReloadNotification);
        const int news = posted(kNewsDidReloadNotification);

        ZFFeedManager::sharedManager()->getData();
        ASSERT_TRUE(waitFor(kComicsDidReloadNotification, comics + c.comicsPosted)) << c.name;
        settle();

        EXPECT_EQ(posted(kComicsDidReloadNotification) - comics, c.comicsPosted) << c.name;
        EXPECT_EQ(posted(kNewsDidReloadNotification) - news, c.newsPosted) << c.name;
        EXPECT_EQ(storedMedia().size(), c.mediaAfter) << c.name;
        EXPECT_EQ(defaults.integerForKey(kSinceTimestampKey) != 123, c.sinceRecomputed) << c.name;
    }
}

TEST_F(ZFFeedManagerTest, ASnapshotWithoutComicsIsMergedOnceAndTheNetworkStillAsked)
{
    writeSnapshot("<feed></feed>");
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kNewsDidReloadNotification, 1));
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 2)); // the snapshot's, then the network's
    settle();
    EXPECT_EQ(posted(kComicsDidReloadNotification), 2);
    // The second pass adds one comics notification, not two: the snapshot is not merged again,
    // even though it held no comics.
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kNewsDidReloadNotification, 2));
    settle();
    EXPECT_EQ(posted(kComicsDidReloadNotification), 3);
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey(kReloadedCacheKey));
}

TEST_F(ZFFeedManagerTest, TheSnapshotIsMergedAgainWhenTheStoreHasNoComicsAndKeepsMarks)
{
    const double t = kNow - 3 * 86400;
    // The flag is set but the store holds no comics, so the snapshot is merged anyway.
    kit::UserDefaults::standard().setBool(kReloadedCacheKey, true);
    writeSnapshot(feed({ entry("s1", t, "<title>from snapshot</title>") }));
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 2));
    settle();
    auto items = storedMedia();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items["s1"]->title(), "from snapshot");
}

TEST_F(ZFFeedManagerTest, CallsWhileTheSnapshotMergesDoNothing)
{
    writeSnapshot(feed({ entry("s1", kNow - 3 * 86400) }));
    auto manager = ZFFeedManager::sharedManager();
    // Hold the feed queue so the snapshot merge cannot end during the calls.
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    // This task blocks the feed queue until release is set, so the snapshot merge queued by the
    // first getData cannot run while the other calls are made.
    manager->feedQueue()->async([&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
    });
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] { manager->getData(); });
    manager->getData();
    // The callers are joined before release, so all five getData calls happen while the queue is
    // still blocked.
    for (auto& t : callers)
        t.join();
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitFor(kNewsDidReloadNotification, 1));
    settle();
    // One snapshot merge, then one network pass: one news request in all.
    auto requests = takeRequests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/mobile-xml-news.php"), 1);
    EXPECT_EQ(posted(kNewsDidReloadNotification), 1);
}

TEST_F(ZFFeedManagerTest, OneMonitorIsInstalledHoweverManyPassesRun)
{
    seedComicAged(10 * 86400);
    auto manager = ZFFeedManager::sharedManager();
    EXPECT_EQ(ZFFeedManager::monitorsInstalledForTesting(), 0);
    for (int i = 1; i <= 3; ++i) {
        manager->getData();
        ASSERT_TRUE(waitFor(kNewsDidReloadNotification, i));
    }
    settle();
    EXPECT_EQ(ZFFeedManager::monitorsInstalledForTesting(), 1);
}

TEST_F(ZFFeedManagerTest, LatestDateCountsDeletedItemsAndHaveComicsFollowsIt)
{
    auto manager = ZFFeedManager::sharedManager();
    EXPECT_FALSE(manager->haveComics());
    auto context = kit::store::Store::defaultContext();
    auto deleted = std::dynamic_pointer_cast<MediaItem>(kit::store::Store::create(MediaItem::entityName(), context));
    // The newest item is a deleted one, and latestDate still returns its creation date, kNow − 10.
    deleted->setCreated(kit::Date(kNow - 10));
    deleted->setDeletedDate(kit::Date(kNow));
    auto older = std::dynamic_pointer_cast<MediaItem>(kit::store::Store::create(MediaItem::entityName(), context));
    older->setCreated(kit::Date(kNow - 1000));
    kit::store::Store::create(MediaItem::entityName(), context); // no date: sorts last
    ASSERT_TRUE(kit::store::Store::saveToPersistentStoreAndWait(context));
    // The item with no date does not affect the result.
    EXPECT_EQ(manager->latestDate(), kit::Date(kNow - 10));
    EXPECT_TRUE(manager->haveComics());
}

TEST(ZFFeedManagerDemoSite, AFirstLaunchSeedsFromTheSnapshotThenFetchesWhatChangedSince)
{
    // Two weeks after the demo content's newest entry.
    kit::testing::VirtualClockScope clock(kit::parseFeedDate("2026-12-25T00:00:00Z")->timeIntervalSince1970());
    ContentServer server(zorvane::demoDataDir());
    ASSERT_TRUE(server.start());
    kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR,
                                   kit::InfoDictionary(nlohmann::json { { "ZFRootHostname", server.hostAndPort() },
                                                                        { "ZFRootHostIsHTTPS", false } }));
    ZFFeedManager::setWatchedHostForTesting("no-such-host.invalid");
    ASSERT_TRUE(kit::store::Store::setupStoreAtPath(makeItemModel(), kit::testing::temporaryHome() / "demo.sqlite"));
    int comics = 0, news = 0;
    auto o1 = kit::NotificationCenter::defaultCenter().addObserver(kComicsDidReloadNotification,
                                                                   [&](auto&) { ++comics; });
    auto o2 = kit::NotificationCenter::defaultCenter().addObserver(kNewsDidReloadNotification, [&](auto&) { ++news; });

    ZFFeedManager::sharedManager()->getData();
    // Two comics notifications (snapshot and network) and one news notification mark the end of
    // the first launch, with up to 20 s allowed.
    ASSERT_TRUE(kit::testing::runUntil([&] { return comics >= 2 && news >= 1; }, 20.0));
    ZFFeedManager::sharedManager()->feedQueue()->sync([] {});

    auto context = kit::store::Store::defaultContext();
    auto media = kit::store::Store::findAll(MediaItem::entityName(), std::nullopt, context);
    auto posts = kit::store::Store::findAll(NewsItem::entityName(), std::nullopt, context);
    EXPECT_GE(media.size(), 100u);
    EXPECT_GT(posts.size(), 0u);
    std::set<std::string> ids;
    for (auto& item : media)
        EXPECT_TRUE(ids.insert(*std::dynamic_pointer_cast<MediaItem>(item)->itemID()).second);
    auto newest = ZFFeedManager::sharedManager()->latestDate();
    ASSERT_TRUE(newest);
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey(kSinceTimestampKey),
              static_cast<long long>(newest->timeIntervalSince1970()) - 86400);
    bool askedSince = false;
    for (auto& request : server.requests())
        askedSince = askedSince || (request.path == "/mobile-xml-comics.php" && request.query.starts_with("since="));
    EXPECT_TRUE(askedSince);
    ZFFeedManager::resetSharedForTesting();
    kit::store::Store::shutdownForTesting();
}

TEST_F(ZFFeedManagerTest, BrokenTransfersOfTheFeedsMergeNothing)
{
    seedComicAged(10 * 86400);
    using Fault = ContentServer::Response::Fault;
    struct Case {
        std::string name;
        Fault fault;
        std::optional<kit::TransferLimits> limits;
        size_t chunked { 0 }; // which of the chunked bodies, for Fault::Chunked
    };
    // The sizes and deadlines in the limits apply only to their own case. byteInterval and
    // announcedLength below shape every case's transfer.
    std::vector<Case> cases = {
        { "shorter than announced", Fault::Truncate, std::nullopt },
        { "endless, past the size limit", Fault::Endless, kit::TransferLimits { 64 * 1024, 0 } },
        { "a byte at a time, past the deadline", Fault::Trickle, kit::TransferLimits { 0, 1.0 } },
    };
    // Some of these carry the whole document and lack only the framing's end.
    const auto framings = kit::testing::chunkedBodies("a", "b");
    for (size_t i = 0; i < framings.size(); ++i) {
        // Only framings that lack part of the document are used, since a whole one would merge.
        if (!framings[i].whole)
            cases.push_back({ std::string("chunked, ") + framings[i].name, Fault::Chunked, std::nullopt, i });
    }
    for (const Case& c : cases) {
        // The feed manager is reset, then the limits are set before the API manager is reset.
        ZFFeedManager::resetSharedForTesting();
        ZFAPIManager::setDataLimitsForTesting(c.limits);
        ZFAPIManager::resetSharedForTesting();
        // Each body would merge well if it were taken as a whole document;
        // its entries are named after the case.
        for (const std::string kind : { "comics", "news" }) {
            const std::string body = feed({ entry(kind + ": " + c.name, kNow - 2 * 86400) });
            ContentServer::Response r = response(200, body);
            r.fault = c.fault;
            if (c.fault == Fault::Chunked)
                r.body = kit::testing::chunkedBodies(body.substr(0, body.size() / 2),
                                                     body.substr(body.size() / 2))[c.chunked]
                             .framing;
            r.byteInterval = 0.05;
            // Announcing 100 more bytes than are sent makes the Truncate case end short of its
            // Content-Length.
            r.announcedLength = body.size() + 100;
            setAnswer("/mobile-xml-" + kind + ".php", r);
        }
        kit::UserDefaults::standard().setInteger(kSinceTimestampKey, 123);
        const int before = posted(kComicsDidReloadNotification);

        ZFFeedManager::sharedManager()->getData();
        ASSERT_TRUE(waitFor(kComicsDidReloadNotification, before + 1)) << c.name;
        settle();
        // A broken transfer leaves the stored since value at 123.
        EXPECT_EQ(kit::UserDefaults::standard().integerForKey(kSinceTimestampKey), 123) << c.name;
    }
    // A news transfer may end after its case: look once every one had time to.
    settle();
    std::vector<std::string> merged;
    for (const auto& [id, item] : storedMedia())
        merged.push_back(id);
    for (auto& object :
         kit::store::Store::findAll(NewsItem::entityName(), std::nullopt, kit::store::Store::defaultContext()))
        merged.push_back(std::dynamic_pointer_cast<NewsItem>(object)->itemID().value_or("?"));
    // Only the seed is stored: no case's comics or news entry was merged.
    EXPECT_EQ(merged, std::vector<std::string> { "seed" });
    // No news notification in any case, including transfers that ended after their case.
    EXPECT_EQ(posted(kNewsDidReloadNotification), 0);
}

TEST_F(ZFFeedManagerTest, ADateInTheFutureNeverHoldsComicsBack)
{
    // An entry dated 2999 makes the since value the current time's, not its own.
    seedComicAged(10 * 86400);
    setDocument("/mobile-xml-comics.php", feed({ entry("far", 32472144000.0), entry("c1", kNow - 86400) }));
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 1));
    settle();
    // The future entry is not used. The since value comes from the current time, kNow − 86400 =
    // 1,699,913,600.
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey(kSinceTimestampKey), static_cast<long long>(kNow) - 86400);

    // A since value stored in the future counts as none: the whole feed is asked for.
    kit::UserDefaults::standard().setInteger(kSinceTimestampKey, 32472057600);
    takeRequests();
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 2));
    settle();
    auto requests = takeRequests();
    std::sort(requests.begin(), requests.end());
    // Both requests carry no query, because a stored since value in the future is ignored.
    EXPECT_EQ(requests, (std::vector<std::string> { "/mobile-xml-comics.php", "/mobile-xml-news.php" }));
}

TEST_F(ZFFeedManagerTest, AServerDownAtLaunchIsTriedAgainWithGrowingWaitsUntilAFeedArrives)
{
    seedComicAged(10 * 86400);
    setDocument("/mobile-xml-comics.php", feed({ entry("c1", kNow - 86400) }));
    const uint16_t port = m_server.port();
    m_server.stop();

    // Every pass against the stopped server posts one comics announcement.
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 1));
    // Each wait doubles the one before, counted from the previous retry: 1×, 2× and 4×
    // kFirstRetryDelay.
    const double waits[] = { ZFFeedManager::kFirstRetryDelay, 2 * ZFFeedManager::kFirstRetryDelay,
                             4 * ZFFeedManager::kFirstRetryDelay };
    for (size_t i = 0; i < std::size(waits); ++i) {
        // Stopping 0.1 s short of each wait checks that the retry does not come early. The 0.1 s
        // after it checks that the retry comes on time.
        m_clock.advance(waits[i] - 0.1);
        settle();
        EXPECT_EQ(posted(kComicsDidReloadNotification), int(i) + 1)
            << "retried before the wait of " << waits[i] << " s ended";
        m_clock.advance(0.1);
        ASSERT_TRUE(waitFor(kComicsDidReloadNotification, int(i) + 2)) << "no retry after " << waits[i] << " s";
    }

    // The server comes up: the next retry fetches and merges.
    ASSERT_TRUE(m_server.start(port));
    // The server restarts on its old port so the configured address still reaches it. 8×
    // kFirstRetryDelay is the next doubled wait.
    m_clock.advance(8 * ZFFeedManager::kFirstRetryDelay);
    ASSERT_TRUE(kit::testing::runUntil([&] { return storedMedia().count("c1") == 1; }, 15));
    settle();
    EXPECT_EQ(posted(kNewsDidReloadNotification), 1);

    // Once a feed has come through, failures wait for the usual triggers.
    m_server.stop();
    const int comics = posted(kComicsDidReloadNotification);
    // Twice the longest retry delay passes without a new comics notification, so after a success
    // no retry is scheduled.
    m_clock.advance(2 * ZFFeedManager::kLongestRetryDelay);
    settle();
    EXPECT_EQ(posted(kComicsDidReloadNotification), comics);
}

// An error status is a failed fetch even when its body reads as a feed (a
// proxy's or a stale cache's page): nothing of it is merged, and the stored
// since value stays. A 304 is no failure; it brings nothing new.
TEST_F(ZFFeedManagerTest, AnErrorStatusIsAFailedFetchWhateverItsBody)
{
    seedComicAged(10 * 86400);
    const double t = kNow - 4 * 86400;
    struct Case {
        int status;
        bool failed;
    };
    // Error statuses must merge nothing, post no news notification, and keep the since value at
    // 123. A 304 with an empty body and a 200 both count as successful passes.
    for (const Case c : { Case { 404, true }, Case { 500, true }, Case { 502, true }, Case { 503, true },
                          Case { 304, false }, Case { 200, false } }) {
        const std::string id = std::to_string(c.status);
        // The 304 is sent with an empty body.
        const std::string body = c.status == 304 ? "" : feed({ entry("entry-" + id, t) });
        setDocument("/mobile-xml-comics.php", body, c.status);
        setDocument("/mobile-xml-news.php", body, c.status);
        auto& defaults = kit::UserDefaults::standard();
        defaults.setInteger(kSinceTimestampKey, 123);
        const int comics = posted(kComicsDidReloadNotification);
        const int news = posted(kNewsDidReloadNotification);

        ZFFeedManager::sharedManager()->getData();
        ASSERT_TRUE(waitFor(kComicsDidReloadNotification, comics + 1)) << id;
        if (!c.failed) {
            ASSERT_TRUE(waitFor(kNewsDidReloadNotification, news + 1)) << id;
        }
        settle();

        EXPECT_EQ(posted(kComicsDidReloadNotification) - comics, 1) << id;
        EXPECT_EQ(posted(kNewsDidReloadNotification) - news, c.failed ? 0 : 1) << id;
        EXPECT_EQ(defaults.integerForKey(kSinceTimestampKey) == 123, c.failed) << id;
    }
    std::set<std::string> merged;
    for (const auto& [id, item] : storedMedia())
        merged.insert(id);
    // Of all the statuses, only the 200's entry was stored; the seed is the other item.
    EXPECT_EQ(merged, (std::set<std::string> { "seed", "entry-200" }));
    EXPECT_EQ(storedNewsCount(), 1u);
}

// A proxy answering 503 while the content server is down at launch: the
// retries go on until the feed itself arrives.
TEST_F(ZFFeedManagerTest, AnErrorStatusAtLaunchKeepsTheRetriesGoing)
{
    seedComicAged(10 * 86400);
    const std::string document = feed({ entry("c1", kNow - 86400) });
    // The 503 body is a valid feed, yet it must not be merged.
    setDocument("/mobile-xml-comics.php", document, 503);
    setDocument("/mobile-xml-news.php", document, 503);

    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 1));
    settle();
    // One kFirstRetryDelay later, a retry follows even though the first answer was an HTTP status
    // rather than a failed connection.
    m_clock.advance(ZFFeedManager::kFirstRetryDelay);
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 2)) << "no retry after an error status";
    settle();
    EXPECT_EQ(storedMedia().count("c1"), 0u);

    setDocument("/mobile-xml-comics.php", document);
    setDocument("/mobile-xml-news.php", feed({}));
    // 2× kFirstRetryDelay is the next doubled wait, when the feeds now answer 200.
    m_clock.advance(2 * ZFFeedManager::kFirstRetryDelay);
    ASSERT_TRUE(kit::testing::runUntil([&] { return storedMedia().count("c1") == 1; }, 15));
    settle();
    EXPECT_EQ(posted(kNewsDidReloadNotification), 1);
}

TEST_F(ZFFeedManagerTest, TheSnapshotsPictureAddressesFollowTheConfiguredServer)
{
    writeSnapshot("<?xml version='1.0'?><feed xmlns='http://www.w3.org/2005/Atom'>"
                  "<link rel='self' href='http://127.0.0.1:8642/mobile-xml-comics.php'/>"
                  + entry("c1", kNow - 3 * 86400,
                          "<category term='comic'/><link rel='enclosure' href='http://127.0.0.1:8642/images/c1.png'/>"
                          "<link rel='alternate' href='https://zorvane.example/comics/c1'/>")
                  + "</feed>");
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 2));
    settle();
    auto media = storedMedia();
    ASSERT_EQ(media.count("c1"), 1u);
    EXPECT_EQ(media["c1"]->thumb(), "http://" + m_server.hostAndPort() + "/images/c1.png");
    EXPECT_EQ(media["c1"]->destination(), "https://zorvane.example/comics/c1");
}

// An entry with hundreds of thousands of attributes took most of a minute
// to read; such an entry now ends the document: what came before it is
// merged, it and what follows are not.
TEST_F(ZFFeedManagerTest, AnEntryWithTooManyAttributesEndsTheDocumentAndTheMergeStillEnds)
{
    seedComicAged(10 * 86400);
    const double t = kNow - 5 * 86400;
    std::string crowded = "<entry";
    // 300,000 attributes on one entry, placed between two ordinary entries.
    for (int i = 0; i < 300'000; ++i)
        crowded += " a" + std::to_string(i) + "='v'";
    crowded += "><id>crowded</id><category term='comic'/></entry>";
    setDocument("/mobile-xml-comics.php",
                feed({ entry("before", t, "<category term='comic'/>"), crowded,
                       entry("after", t, "<category term='comic'/>") }));
    ZFFeedManager::sharedManager()->getData();
    ASSERT_TRUE(waitFor(kComicsDidReloadNotification, 1));
    settle();
    auto items = storedMedia();
    // Only the seed and "before" are stored: the crowded entry ends the document, so "after" is
    // never read.
    EXPECT_EQ(items.size(), 2u); // seed, before
    EXPECT_TRUE(items.count("before"));
    EXPECT_FALSE(items.count("crowded"));
    EXPECT_FALSE(items.count("after"));
}
