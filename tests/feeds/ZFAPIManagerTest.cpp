/*
 * Exercises ZFAPIManager against a local content server. It covers how addresses are built from
 * the bundle's settings and how empty URLs, error statuses, JSON bodies and failed connections are
 * answered. It also covers how fetched images are cached and how the cache is sized. Fixture tests
 * start the server in SetUp and point the settings at it through useSettings, which swaps the
 * bundle's settings and resets the shared manager. answer() then makes the server give one fixed
 * response to every request, and the tests pump the main run loop with runUntil until their
 * callback has run.
 */
#include "app/feeds/ZFAPIManager.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>

using zorvane::ContentServer;

namespace {

// Takes the settings by value and moves them into the bundle's info dictionary. The shared manager
// is then reset, so each URL case below starts from its own settings.
void useSettings(nlohmann::json settings)
{
    kit::Bundle::setMainInfoDictionaryForTesting(kit::InfoDictionary(std::move(settings)));
    ZFAPIManager::resetSharedForTesting();
}

// Turns a kit::NamedException into "name: reason", or gives "nothing raised" when the work returns
// normally. Any other exception type passes through uncaught.
std::string raisedName(const std::function<void()>& work)
{
    try {
        work();
    } catch (const kit::NamedException& e) {
        return e.name() + ": " + e.reason();
    }
    return "nothing raised";
}

class ZFAPIManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        useSettings({ { "ZFRootHostname", m_server.hostAndPort() }, { "ZFRootHostIsHTTPS", false } });
        ZFAPIManager::setTimeoutIntervalForTesting(5.0);
    }

    // The handler captures status, type and body by value, so it keeps its own copies after
    // answer() returns. Every request gets the same response, whatever its path.
    void answer(int status, std::string contentType, std::string body)
    {
        m_server.setHandler([=](const ContentServer::Request&) {
            ContentServer::Response r;
            r.status = status;
            r.contentType = contentType;
            r.body = body;
            return std::optional(r);
        });
    }

    // The server is built with an empty path. The fixture tests that fetch install their response
    // through answer().
    ContentServer m_server { std::filesystem::path() };
};

} // namespace

TEST(ZFAPIManagerSettings, BuildsURLsFromTheSettingsFile)
{
    struct Case {
        nlohmann::json settings;
        std::string path;
        std::string expected; // URL text, or the exception raised
    };
    // Three things follow from these cases. The "news" case shows the path is appended to the
    // hostname exactly as given, with no slash inserted. An empty dictionary raises the HTTPS
    // exception rather than the hostname one, so the HTTPS flag is read first. A hostname without
    // the flag still fails on the flag.
    const std::vector<Case> cases = {
        { { { "ZFRootHostname", "feeds.example.org" }, { "ZFRootHostIsHTTPS", true } },
          "/mobile-notifications.json",
          "https://feeds.example.org/mobile-notifications.json" },
        { { { "ZFRootHostname", "feeds.example.org" }, { "ZFRootHostIsHTTPS", false } },
          "/mobile-xml-comics.php?since=5",
          "http://feeds.example.org/mobile-xml-comics.php?since=5" },
        { { { "ZFRootHostname", "feeds.example.org" }, { "ZFRootHostIsHTTPS", false } },
          "news",
          "http://feeds.example.orgnews" },
        { nlohmann::json::object(), "/x", "ZFRootHostIsHTTPSException: Could not get HTTPS state from Info.plist!" },
        { { { "ZFRootHostIsHTTPS", true } },
          "/x",
          "ZFNoRootHostnameException: Could not get a hostname from Info.plist!" },
        { { { "ZFRootHostname", "feeds.example.org" } },
          "/x",
          "ZFRootHostIsHTTPSException: Could not get HTTPS state from Info.plist!" },
    };
    for (const auto& c : cases) {
        useSettings(c.settings);
        std::string got = raisedName([&] {
            auto url = ZFAPIManager::configuredURLForPath(c.path);
            // On success the URL text is thrown as an exception named "url", so both outcomes come
            // back from raisedName as one comparable string. A null URL reads "no URL".
            throw kit::NamedException("url", url ? url->absoluteString() : "no URL");
        });
        EXPECT_EQ(got, c.expected.starts_with("ZF") ? c.expected : "url: " + c.expected) << c.settings.dump();
    }
}

TEST_F(ZFAPIManagerTest, EmptyURLsAreAnsweredAtOnceWithNothing)
{
    auto manager = ZFAPIManager::sharedInstance();
    int answers = 0;
    // Both an absent URL and the URL parsed from an empty string are treated as empty.
    for (const std::optional<kit::URL>& url : { std::optional<kit::URL>(), kit::URL::parse("") }) {
        manager->getDataAtURL(url, [&](auto data, auto error) {
            EXPECT_FALSE(data);
            EXPECT_FALSE(error);
            ++answers;
        });
        manager->getJSONAtURL(url, [&](auto object, auto error) {
            EXPECT_FALSE(object);
            EXPECT_FALSE(error);
            ++answers;
        });
        manager->getImageAtURL(url, [&](auto image, auto data, auto error, bool fromCache) {
            EXPECT_FALSE(image || data || error || fromCache);
            ++answers;
        });
    }
    // Two URLs times three calls gives six answers. They are counted right after the calls, with
    // no run loop turned, so empty URLs must be answered synchronously. The server also received
    // no request.
    EXPECT_EQ(answers, 6);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(ZFAPIManagerTest, DataArrivesOnTheMainThreadWhateverTheStatusAndCallerThread)
{
    answer(404, "text/html", "<html>Not Found</html>");
    std::atomic<bool> done { false }, onMain { false };
    std::optional<std::string> data;
    std::optional<kit::Error> error;
    // The fetch is started from a global queue, yet the callback is expected on the main thread.
    kit::DispatchQueue::global()->async([&] {
        ZFAPIManager::sharedInstance()->getDataAtURL(ZFAPIManager::configuredURLForPath("/missing"),
                                                     [&](auto d, auto e) {
                                                         data = d;
                                                         error = e;
                                                         onMain = kit::RunLoop::isMainThread();
                                                         done = true;
                                                     });
    });
    ASSERT_TRUE(kit::testing::runUntil([&] { return done.load(); }));
    EXPECT_TRUE(onMain);
    // A 404 still hands its body over as data, with no error. The status is visible only through
    // getResponseAtURL below.
    EXPECT_EQ(data, std::optional<std::string>("<html>Not Found</html>"));
    EXPECT_FALSE(error);

    // The same fetch told with its status, for callers to whom it matters.
    done = false;
    std::optional<int> status;
    ZFAPIManager::sharedInstance()->getResponseAtURL(ZFAPIManager::configuredURLForPath("/missing"),
                                                     [&](auto d, auto s, auto e) {
                                                         data = d;
                                                         status = s;
                                                         error = e;
                                                         done = true;
                                                     });
    ASSERT_TRUE(kit::testing::runUntil([&] { return done.load(); }));
    EXPECT_EQ(status, 404);
    EXPECT_EQ(data, std::optional<std::string>("<html>Not Found</html>"));
    EXPECT_FALSE(error);
}

TEST_F(ZFAPIManagerTest, JSONReadsBodiesAndPassesErrorsOn)
{
    struct Case {
        const char* name;
        std::string body;
        bool object;
        std::optional<std::string> errorDomain;
    };
    // A top-level array counts as an object. An empty body yields neither an object nor an error.
    // An HTML page and a bare number both come back as errors in the JSON domain.
    const std::vector<Case> cases = {
        { "array", R"([{"id": 3, "subject": "s"}])", true, std::nullopt },
        { "empty body", "", false, std::nullopt },
        { "html", "<html>oops</html>", false, kit::kJSONErrorDomain },
        { "bare number", "42", false, kit::kJSONErrorDomain },
    };
    for (const auto& c : cases) {
        answer(200, "application/json", c.body);
        bool done = false;
        std::optional<nlohmann::json> object;
        std::optional<kit::Error> error;
        ZFAPIManager::sharedInstance()->getJSONAtURL(ZFAPIManager::configuredURLForPath("/mobile-notifications.json"),
                                                     [&](auto o, auto e) {
                                                         object = o;
                                                         error = e;
                                                         done = true;
                                                     });
        ASSERT_TRUE(kit::testing::runUntil([&] { return done; })) << c.name;
        EXPECT_EQ(object.has_value(), c.object) << c.name;
        EXPECT_EQ(error ? std::optional(error->domain) : std::nullopt, c.errorDomain) << c.name;
    }

    // With the server stopped the connection itself fails, and the error comes in the URL domain
    // instead of the JSON one.
    m_server.stop();
    bool done = false;
    std::optional<kit::Error> error;
    ZFAPIManager::sharedInstance()->getJSONAtURL(ZFAPIManager::configuredURLForPath("/mobile-notifications.json"),
                                                 [&](auto, auto e) {
                                                     error = e;
                                                     done = true;
                                                 });
    ASSERT_TRUE(kit::testing::runUntil([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kit::kURLErrorDomain);
}

TEST_F(ZFAPIManagerTest, ImagesComeFromTheCacheOnceFetchedUntilMemoryIsCleared)
{
    // A 4×3 red image encoded as PNG. The callback checks for a width of 4 to confirm the image
    // was decoded, not just received.
    QImage pixels(4, 3, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    std::string png = kit::Image::fromQImage(pixels)->pngData();
    ASSERT_FALSE(png.empty());
    answer(200, "image/png", png);

    struct Answer {
        bool image { false };
        bool fromCache { false };
        bool onMain { false };
        bool done { false };
    };
    auto fetch = [&] {
        // The result lives behind a shared_ptr that the callback captures by value. Its writes
        // therefore land in storage that outlives whichever side finishes first.
        auto answer = std::make_shared<Answer>();
        ZFAPIManager::sharedInstance()->getImageAtURL(ZFAPIManager::configuredURLForPath("/images/strip.png"),
                                                      [answer](auto image, auto data, auto error, bool fromCache) {
                                                          EXPECT_FALSE(error);
                                                          EXPECT_TRUE(data && !data->empty());
                                                          answer->image = image && image->size().width == 4;
                                                          answer->fromCache = fromCache;
                                                          answer->onMain = kit::RunLoop::isMainThread();
                                                          answer->done = true;
                                                      });
        EXPECT_TRUE(kit::testing::runUntil([&] { return answer->done; }));
        return *answer;
    };

    Answer first = fetch();
    EXPECT_TRUE(first.image);
    EXPECT_FALSE(first.fromCache);
    EXPECT_TRUE(first.onMain);

    Answer second = fetch();
    EXPECT_TRUE(second.image);
    EXPECT_TRUE(second.fromCache);
    // The cached answer is expected off the main thread, unlike the first one that came over the
    // network.
    EXPECT_FALSE(second.onMain);
    // One request in all: the second image was served without reaching the server.
    EXPECT_EQ(m_server.requests().size(), 1u);

    // After clearMemory the same image is requested from the server again, which raises the
    // request count to two.
    ZFAPIManager::clearMemory();
    Answer third = fetch();
    EXPECT_FALSE(third.fromCache);
    EXPECT_EQ(m_server.requests().size(), 2u);
}

TEST_F(ZFAPIManagerTest, TheImageCacheHasTheAdvertisedBoundsAndFolder)
{
    auto cache = ZFAPIManager::URLCache();
    // The image cache holds 10 × 1024 × 1024 bytes in memory and 200 × 1024 × 1024 on disk. Its
    // folder name ends in .imagecache and sits under the test's temporary home.
    EXPECT_EQ(cache->memoryCapacity(), 10u * 1024 * 1024);
    EXPECT_EQ(cache->diskCapacity(), 200u * 1024 * 1024);
    EXPECT_TRUE(cache->diskPath().filename().string().ends_with(".imagecache"));
    EXPECT_TRUE(cache->diskPath().string().starts_with(kit::testing::temporaryHome().string()));
}
