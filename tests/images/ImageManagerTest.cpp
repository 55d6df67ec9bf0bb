/*
 * Runs a local ContentServer and gives each test a fresh ImageCache in the temporary home plus an
 * ImageManager over it, then loads URLs through the manager and records each callback in a shared
 * list of Delivery values. Tests set the server's handler to shape each answer, count the requests
 * it saw, and inspect the cache's memory and disk to check what was stored. The cases cover
 * answers from network, memory and disk, failures and broken bodies, refreshes with validators,
 * sharing one download between overlapping loads, downscaling to the shown size, and the bounds on
 * memory and disk.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/images/ImageManager.h"
#include "kit/network/URLSession.h"
#include "tests/support/ChunkedBodies.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

using zorvane::ContentServer;

namespace {

// Encodes a filled picture of the given size as PNG bytes through kit::Image, for the server to
// send.
std::string pngOf(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return kit::Image::fromQImage(image)->pngData();
}

// One callback from the manager, with whether it ran on the main thread noted at the moment it
// ran.
struct Delivery {
    std::shared_ptr<kit::Image> image;
    std::optional<kit::Error> error;
    kit::ImageCacheType type { kit::ImageCacheType::None };
    bool finished { false };
    bool onMainThread { false };
};

class ImageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_cache = std::make_shared<kit::ImageCache>(kit::testing::temporaryHome() / "images");
        m_manager = std::make_shared<kit::ImageManager>(m_cache);
        // A two-second timeout keeps a stalled load from holding a test for long; the chunked test
        // raises it.
        m_manager->setTimeoutInterval(2.0);
    }

    // Dereferences the parse result directly, relying on an address made from the server's host
    // and port parsing.
    kit::URL url(const std::string& path) const { return *kit::URL::parse("http://" + m_server.hostAndPort() + path); }

    // Starts a load whose deliveries land in the returned list.
    std::shared_ptr<std::vector<Delivery>> start(const kit::URL& u, bool refreshCached = false)
    {
        // Shared so the callback, which runs after start returns, keeps the list alive.
        auto deliveries = std::make_shared<std::vector<Delivery>>();
        kit::ImageManager::Options options;
        options.refreshCached = refreshCached;
        m_manager->loadImage(u, options, nullptr, [deliveries](auto image, auto error, auto type, bool finished, auto) {
            deliveries->push_back({ image, error, type, finished, kit::RunLoop::isMainThread() });
        });
        return deliveries;
    }

    std::vector<Delivery> load(const kit::URL& u, bool refreshCached = false, size_t expected = 1)
    {
        // runUntil reports a timeout as false, so a missing delivery fails here and the checks
        // below run on whatever did arrive.
        auto deliveries = start(u, refreshCached);
        EXPECT_TRUE(kit::testing::runUntil([&] { return deliveries->size() >= expected; }));
        for (const Delivery& d : *deliveries) {
            // Every delivery must reach the caller on the main thread and be marked finished.
            EXPECT_TRUE(d.onMainThread);
            EXPECT_TRUE(d.finished);
        }
        return *deliveries;
    }

    size_t requestsFor(const std::string& path) const
    {
        size_t n = 0;
        for (const auto& request : m_server.requests())
            n += request.path == path;
        return n;
    }

    void serve(const std::string& body, std::map<std::string, std::string> headers = {})
    {
        // Body and headers are copied into the handler, which outlives this call.
        m_server.setHandler([body, headers](const ContentServer::Request&) {
            ContentServer::Response r;
            r.contentType = "image/png";
            r.body = body;
            r.headers = headers;
            return r;
        });
    }

    ContentServer m_server { std::filesystem::path() };
    std::shared_ptr<kit::ImageCache> m_cache;
    std::shared_ptr<kit::ImageManager> m_manager;
};

} // namespace

TEST_F(ImageManagerTest, LoadsOnceThenAnswersFromMemoryThenFromDisk)
{
    serve(pngOf(30, 20, Qt::red));
    // The first load comes from the network, reported as cache type None.
    auto first = load(url("/pic.png"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(first[0].image);
    EXPECT_EQ(first[0].image->size(), kit::Size(30, 20));
    EXPECT_EQ(first[0].type, kit::ImageCacheType::None);

    auto second = load(url("/pic.png"));
    EXPECT_EQ(second.at(0).type, kit::ImageCacheType::Memory);

    m_cache->clearMemory();
    auto third = load(url("/pic.png"));
    // With memory emptied the picture is read back from disk, and the server still saw one
    // request.
    EXPECT_EQ(third.at(0).type, kit::ImageCacheType::Disk);
    EXPECT_EQ(third.at(0).image->size(), kit::Size(30, 20));
    EXPECT_EQ(requestsFor("/pic.png"), 1u);

    // Stored under a hash of the URL, never under a name taken from it.
    for (const auto& file : std::filesystem::directory_iterator(m_cache->diskPath()))
        EXPECT_EQ(file.path().filename().string().find("pic"), std::string::npos) << file.path();

    bool cleared = false;
    // clearDisk reports completion through its callback, so the test runs the loop until it fires.
    m_cache->clearDisk([&] { cleared = true; });
    ASSERT_TRUE(kit::testing::runUntil([&] { return cleared; }));
    m_cache->clearMemory();
    EXPECT_EQ(m_cache->memoryCost(), 0u);
    auto fourth = load(url("/pic.png"));
    EXPECT_EQ(fourth.at(0).type, kit::ImageCacheType::None);
    // With both stores emptied the picture is fetched again, making two requests.
    EXPECT_EQ(requestsFor("/pic.png"), 2u);
}

TEST_F(ImageManagerTest, FailuresDeliverNoImageAndStoreNothing)
{
    // A 404 with an HTML body, a 200 with non-picture bytes, and a connection reset for any other
    // path.
    m_server.setHandler([](const ContentServer::Request& request) {
        ContentServer::Response r;
        if (request.path == "/missing.png") {
            r.status = 404;
            r.body = "<html>gone</html>";
        } else if (request.path == "/garbage.png") {
            r.body = "this is no picture";
        } else {
            r.fault = ContentServer::Response::Fault::Reset;
        }
        return r;
    });
    struct Case {
        std::optional<kit::URL> url;
        const char* domain;
        long code;
    };
    // A missing URL fails as a bad URL before any request; each other case maps one server answer
    // to the error domain and code expected for it.
    for (const Case& c : { Case { std::nullopt, kit::kURLErrorDomain, kit::kURLErrorBadURL },
                           Case { url("/missing.png"), kit::kImageErrorDomain, kit::kImageErrorBadStatus },
                           Case { url("/garbage.png"), kit::kImageErrorDomain, kit::kImageErrorNotAnImage },
                           Case { url("/reset.png"), kit::kURLErrorDomain, kit::kURLErrorNetworkConnectionLost } }) {
        auto deliveries = std::make_shared<std::vector<Delivery>>();
        m_manager->loadImage(c.url, {}, nullptr, [deliveries](auto image, auto error, auto type, bool finished, auto) {
            deliveries->push_back({ image, error, type, finished, kit::RunLoop::isMainThread() });
        });
        ASSERT_TRUE(kit::testing::runUntil([&] { return !deliveries->empty(); }));
        const Delivery& d = deliveries->front();
        EXPECT_FALSE(d.image);
        EXPECT_TRUE(d.finished);
        EXPECT_TRUE(d.onMainThread);
        ASSERT_TRUE(d.error);
        EXPECT_EQ(d.error->domain, c.domain);
        EXPECT_EQ(d.error->code, c.code);
    }
    // No failed load left anything in memory, and the non-picture bytes were not written to disk.
    EXPECT_EQ(m_cache->memoryCost(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_cache->diskPathForKey(url("/garbage.png").absoluteString())));
}

TEST_F(ImageManagerTest, APictureWhoseChunkedBodyBreaksOffIsAnErrorAndIsNeverStored)
{
    QImage noise(160, 160, QImage::Format_ARGB32);
    // Position-dependent pixels make the encoded picture long enough to split with a 700-byte
    // tail.
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    }
    const std::string png = kit::Image::fromQImage(noise)->pngData();
    // Each returned body carries a name, the framing the server sends, and whether it delivers the
    // whole picture.
    const auto bodies = kit::testing::chunkedBodies(png.substr(0, png.size() - 700), png.substr(png.size() - 700));
    // "/<case>-<run>.png"
    m_server.setHandler([&bodies](const ContentServer::Request& request) {
        ContentServer::Response r;
        r.contentType = "image/png";
        r.fault = ContentServer::Response::Fault::Chunked;
        // substr(1) drops the slash and stoul stops at the dash, so "/3-2.png" serves body 3.
        r.body = bodies.at(std::stoul(request.path.substr(1))).framing;
        return r;
    });
    m_manager->setTimeoutInterval(20.0);
    constexpr int kRuns = 4; // at once: the close races the last bytes differently each time
    std::vector<std::pair<size_t, std::shared_ptr<std::vector<Delivery>>>> loads;
    for (size_t b = 0; b < bodies.size(); ++b) {
        for (int run = 0; run < kRuns; ++run)
            loads.emplace_back(b, start(url("/" + std::to_string(b) + "-" + std::to_string(run) + ".png")));
    }
    ASSERT_TRUE(kit::testing::runUntil(
        [&] { return std::all_of(loads.begin(), loads.end(), [](const auto& l) { return !l.second->empty(); }); },
        120));
    EXPECT_TRUE(kit::testing::runUntil([&] { return m_manager->downloadsInFlight() == 0; }));
    m_cache->diskUsage(); // waits for the disk writes asked for so far
    for (size_t i = 0; i < loads.size(); ++i) {
        const auto& [b, deliveries] = loads[i];
        const kit::testing::ChunkedBody& body = bodies[b];
        const Delivery& d = deliveries->front();
        // Loads were pushed with kRuns per body, so i % kRuns gives the run: i = 9 is body 2, run
        // 1.
        const std::string key =
            url("/" + std::to_string(b) + "-" + std::to_string(i % kRuns) + ".png").absoluteString();
        // A whole body gives a picture stored both on disk and in memory; a broken one gives a
        // lost-connection error and stores nothing.
        EXPECT_EQ(bool(d.image), body.whole) << body.name;
        EXPECT_EQ(bool(d.error), !body.whole) << body.name;
        if (d.error && !body.whole) {
            EXPECT_EQ(d.error->code, kit::kURLErrorNetworkConnectionLost) << body.name;
        }
        EXPECT_EQ(std::filesystem::exists(m_cache->diskPathForKey(key)), body.whole) << body.name;
        EXPECT_EQ(bool(m_cache->imageFromMemory(key)), body.whole) << body.name;
    }
}

TEST_F(ImageManagerTest, RefreshDeliversAgainOnlyWhenTheServerSendsAnotherImage)
{
    const std::string red = pngOf(10, 10, Qt::red);
    const std::string blue = pngOf(12, 12, Qt::blue);
    // Validators sent with the first answer; the refresh must send them back as conditional
    // headers.
    const std::map<std::string, std::string> validators { { "ETag", "\"v1\"" },
                                                          { "Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT" } };
    struct Case {
        const char* name;
        ContentServer::Response refresh;
        bool deliversAgain;
    };
    ContentServer::Response notModified;
    notModified.status = 304;
    notModified.headers = { { "Cache-Control", "max-age=0" } };
    ContentServer::Response same;
    same.body = red;
    same.headers = { { "Cache-Control", "max-age=0" } };
    ContentServer::Response changed;
    changed.body = blue;
    ContentServer::Response broken;
    broken.fault = ContentServer::Response::Fault::Reset;

    // Numbers each case's path so no case finds an entry left by an earlier one.
    int n = 0;
    for (const Case& c : { Case { "not modified", notModified, false }, Case { "same bytes", same, false },
                           Case { "changed", changed, true }, Case { "failed", broken, false } }) {
        SCOPED_TRACE(c.name);
        const std::string path = "/refresh" + std::to_string(++n) + ".png";
        // The first load stores the red 10x10 picture together with the validators.
        serve(red, validators);
        ASSERT_EQ(load(url(path)).size(), 1u);
        // Captures the case by reference, which stays alive for this loop iteration while the
        // refresh runs.
        m_server.setHandler([&c](const ContentServer::Request&) { return c.refresh; });

        auto deliveries = start(url(path), true);
        // Qt may try a reset request once more.
        ASSERT_TRUE(kit::testing::runUntil([&] { return requestsFor(path) >= 2; }));
        const auto request = m_server.requests().back();
        // The server's recorded header names are lower case.
        EXPECT_EQ(request.headers.at("if-none-match"), "\"v1\"");
        EXPECT_EQ(request.headers.at("if-modified-since"), "Tue, 01 Dec 2026 10:00:00 GMT");
        if (c.deliversAgain) {
            ASSERT_TRUE(kit::testing::runUntil([&] { return deliveries->size() == 2; }));
            EXPECT_EQ((*deliveries)[1].image->size(), kit::Size(12, 12));
            EXPECT_EQ((*deliveries)[1].type, kit::ImageCacheType::None);
            EXPECT_EQ(m_cache->imageFromMemory(url(path).absoluteString())->image->size(), kit::Size(12, 12));
        } else if (c.refresh.fault == ContentServer::Response::Fault::None) {
            // The confirmed answer's new age is recorded once the refresh has ended.
            ASSERT_TRUE(kit::testing::runUntil(
                [&] { return m_cache->imageFromMemory(url(path).absoluteString())->info.expiresAt.has_value(); }));
        } else {
            kit::testing::settleBackgroundWork();
        }
        // Settled again so that any late second delivery would arrive before it is counted below.
        kit::testing::settleBackgroundWork();
        ASSERT_GE(deliveries->size(), 1u);
        // The first delivery in every case is the stored red picture from memory, before the
        // refresh answers.
        EXPECT_EQ((*deliveries)[0].type, kit::ImageCacheType::Memory);
        EXPECT_EQ((*deliveries)[0].image->size(), kit::Size(10, 10));
        EXPECT_EQ(deliveries->size(), c.deliversAgain ? 2u : 1u);
    }
}

TEST_F(ImageManagerTest, RefreshDoesNotAskWhileTheStoredAnswerIsFresh)
{
    // A max-age of 3600 seconds keeps the stored answer fresh for the whole test.
    serve(pngOf(8, 8, Qt::green), { { "Cache-Control", "public, max-age=3600" } });
    load(url("/fresh.png"));
    m_cache->clearMemory(); // the age must survive on disk too
    auto again = load(url("/fresh.png"), true);
    // The freshness read from disk holds the refresh back, so the server still saw one request.
    EXPECT_EQ(again.at(0).type, kit::ImageCacheType::Disk);
    kit::testing::settleBackgroundWork();
    EXPECT_EQ(requestsFor("/fresh.png"), 1u);
}

TEST_F(ImageManagerTest, MemoryIsBoundedByPixelCostLeastRecentlyUsedFirst)
{
    // 10x10 ARGB is 400 bytes; room for two.
    m_cache->setTotalCostLimit(900);
    m_server.setHandler([&](const ContentServer::Request&) {
        ContentServer::Response r;
        r.body = pngOf(10, 10, Qt::black);
        return r;
    });
    load(url("/a.png"));
    load(url("/b.png"));
    load(url("/a.png")); // a is now the most recently used
    // Loading c brings the cost to 1200, over the 900 limit, so b, the least recently used, is
    // dropped.
    load(url("/c.png"));
    EXPECT_TRUE(m_cache->imageFromMemory(url("/a.png").absoluteString()));
    EXPECT_FALSE(m_cache->imageFromMemory(url("/b.png").absoluteString()));
    EXPECT_TRUE(m_cache->imageFromMemory(url("/c.png").absoluteString()));
    EXPECT_LE(m_cache->memoryCost(), 900u);
}

TEST_F(ImageManagerTest, OverlappingLoadsOfOneURLShareOneDownloadAndItsOutcome)
{
    struct Case {
        const char* name;
        ContentServer::Response::Fault fault;
        bool delivers;
    };
    for (const Case& c : { Case { "whole picture", ContentServer::Response::Fault::None, true },
                           Case { "picture cut short", ContentServer::Response::Fault::Truncate, false } }) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/shared-") + (c.delivers ? "whole" : "short") + ".png";
        // Held until every load has asked, so that all of them join the one download.
        auto held = std::make_shared<ContentServer::Gate>();
        m_server.setHandler([&c, held](const ContentServer::Request&) {
            ContentServer::Response r;
            r.body = pngOf(16, 16, Qt::magenta);
            r.fault = c.fault;
            r.heldBy = held;
            return r;
        });
        std::vector<std::shared_ptr<std::vector<Delivery>>> loads;
        for (int i = 0; i < 4; ++i)
            loads.push_back(start(url(path)));
        m_cache->diskUsage(); // waits for the cache lookups, after which each load has joined
        held->open();
        ASSERT_TRUE(kit::testing::runUntil(
            [&] { return std::all_of(loads.begin(), loads.end(), [](const auto& l) { return !l->empty(); }); }));
        for (const auto& l : loads) {
            EXPECT_EQ(bool(l->front().image), c.delivers);
            EXPECT_EQ(bool(l->front().error), !c.delivers);
        }
        // Four loads, one request: every load received the outcome of the one download.
        EXPECT_EQ(requestsFor(path), 1u);
        EXPECT_TRUE(kit::testing::runUntil([&] { return m_manager->downloadsInFlight() == 0; }));
        m_cache->diskUsage(); // waits for the disk writes asked for so far
        // Only a whole picture is written to disk; a truncated one leaves no file.
        EXPECT_EQ(std::filesystem::exists(m_cache->diskPathForKey(url(path).absoluteString())), c.delivers);
    }
}

TEST_F(ImageManagerTest, MemoryKeepsAPictureAtTheSizeItIsShown)
{
    serve(pngOf(400, 200, Qt::darkGreen));
    auto loadShown = [&](kit::Size shown) {
        auto deliveries = std::make_shared<std::vector<Delivery>>();
        kit::ImageManager::Options options;
        options.shownPixels = shown;
        m_manager->loadImage(url("/wide.png"), options, nullptr,
                             [deliveries](auto image, auto error, auto type, bool finished, auto) {
                                 deliveries->push_back({ image, error, type, finished, true });
                             });
        EXPECT_TRUE(kit::testing::runUntil([&] { return !deliveries->empty(); }));
        return deliveries->front();
    };
    // Shown in 100 x 100 pixels: kept just large enough to cover them, its
    // size in points unchanged.
    Delivery thumb = loadShown({ 100, 100 });
    ASSERT_TRUE(thumb.image);
    // A 400x200 picture shown in 100x100 pixels is kept at 200x100: scaling by 0.5 is the least
    // that still covers both sides.
    EXPECT_EQ(thumb.image->qimage().size(), QSize(200, 100));
    EXPECT_EQ(thumb.image->size(), kit::Size(400, 200));
    // Memory cost is width times height times four bytes: 200 x 100 x 4 = 80000.
    EXPECT_EQ(m_cache->memoryCost(), 200u * 100u * 4u);
    EXPECT_EQ(loadShown({ 100, 100 }).type, kit::ImageCacheType::Memory);

    // The file on disk stays whole: another size is made from it, and a
    // size larger than the picture keeps every pixel.
    Delivery whole = loadShown({ 800, 800 });
    EXPECT_EQ(whole.type, kit::ImageCacheType::Disk);
    // A shown size larger than the picture keeps it at 400x200 rather than enlarging it.
    EXPECT_EQ(whole.image->qimage().size(), QSize(400, 200));
    EXPECT_EQ(requestsFor("/wide.png"), 1u);
}

TEST_F(ImageManagerTest, TheDiskCacheIsBoundedLeastRecentlyUsedFirst)
{
    // Noise does not compress: each file weighs about 16 KiB.
    auto noise = [](int seed) {
        QImage image(64, 64, QImage::Format_RGB32);
        // Seeds a linear congruential generator per picture so each seed gives different,
        // repeatable noise.
        uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                state = state * 1664525u + 1013904223u;
                image.setPixel(x, y, state >> 8);
            }
        return kit::Image::fromQImage(image)->pngData();
    };
    const size_t fileSize = noise(0).size();
    // Five and a half files: five fit, and a sixth pushes one out.
    const size_t capacity = fileSize * 5 + fileSize / 2;
    auto cache = std::make_shared<kit::ImageCache>(kit::testing::temporaryHome() / "bounded-images",
                                                   kit::ImageCache::kDefaultTotalCostLimit, capacity);
    m_manager = std::make_shared<kit::ImageManager>(cache);
    m_server.setHandler([&](const ContentServer::Request& request) {
        ContentServer::Response r;
        // substr(3) skips "/p-", so "/p-4" serves the noise for seed 4.
        r.body = noise(std::stoi(request.path.substr(3)));
        return r;
    });
    auto path = [](int i) { return "/p-" + std::to_string(i); };
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(load(url(path(i))).at(0).image);
    // Reading the oldest from disk makes it the most recently used.
    cache->clearMemory();
    EXPECT_EQ(load(url(path(0))).at(0).type, kit::ImageCacheType::Disk);
    // Before these loads the order from oldest is 1, 2, 3, 4, 0; adding 5, 6 and 7 drops 1, 2 and
    // 3.
    for (int i = 5; i < 8; ++i)
        ASSERT_TRUE(load(url(path(i))).at(0).image);

    EXPECT_LE(cache->diskUsage(), capacity);
    auto onDisk = [&](int i) { return std::filesystem::exists(cache->diskPathForKey(url(path(i)).absoluteString())); };
    EXPECT_TRUE(onDisk(0));
    EXPECT_FALSE(onDisk(1));
    EXPECT_TRUE(onDisk(7));

    // A new run counts what an earlier one left, in the same order.
    auto again = std::make_shared<kit::ImageCache>(cache->diskPath(), kit::ImageCache::kDefaultTotalCostLimit,
                                                   capacity);
    m_manager = std::make_shared<kit::ImageManager>(again);
    // Storing picture 8 pushes the total over the capacity again, and picture 7, the newest, must
    // survive the eviction.
    ASSERT_TRUE(load(url(path(8))).at(0).image);
    EXPECT_LE(again->diskUsage(), capacity);
    EXPECT_TRUE(onDisk(7));
}
