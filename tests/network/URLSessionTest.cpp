#include "kit/foundation/RunLoop.h"
#include "kit/network/URLSession.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

using zorvane::ContentServer;

namespace {

struct Result {
    bool done { false };
    std::optional<std::string> data;
    std::optional<kit::URLResponse> response;
    std::optional<kit::Error> error;
    bool onMainThread { false };
};

class URLSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_base = "http://" + m_server.hostAndPort();
    }

    static std::shared_ptr<kit::URLSession> session(double timeout = 5.0,
                                                    std::shared_ptr<kit::DispatchQueue> queue = nullptr,
                                                    std::shared_ptr<kit::URLCache> cache = nullptr)
    {
        kit::URLSession::Configuration configuration;
        configuration.timeoutInterval = timeout;
        configuration.delegateQueue = std::move(queue);
        if (cache) {
            configuration.cachePolicy = kit::URLSession::CachePolicy::ReturnCacheElseLoad;
            configuration.cache = std::move(cache);
        }
        return kit::URLSession::make(std::move(configuration));
    }

    Result load(kit::URLSession& s, const std::string& url)
    {
        auto result = std::make_shared<Result>();
        s.dataTask(url, [result](auto data, auto response, auto error) {
            result->data = std::move(data);
            result->response = std::move(response);
            result->error = std::move(error);
            result->onMainThread = kit::RunLoop::isMainThread();
            result->done = true;
        });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return result->done; }, 20.0)) << url;
        return *result;
    }

    void answer(ContentServer::Response response)
    {
        m_server.setHandler([response](const ContentServer::Request&) { return response; });
    }

    ContentServer m_server { std::filesystem::path() };
    std::string m_base;
};

} // namespace

TEST_F(URLSessionTest, AnyHTTPStatusDeliversItsBodyWithoutError)
{
    auto s = session();
    for (int status : { 200, 204, 404, 500, 503 }) {
        ContentServer::Response r;
        r.status = status;
        r.contentType = "text/html";
        r.body = status == 204 ? "" : "<html>status " + std::to_string(status) + "</html>";
        answer(r);
        Result result = load(*s, m_base + "/page");
        EXPECT_FALSE(result.error) << status;
        ASSERT_TRUE(result.data) << status;
        EXPECT_EQ(*result.data, r.body);
        EXPECT_EQ(result.response->statusCode, status);
        EXPECT_TRUE(result.onMainThread);
    }
}

TEST_F(URLSessionTest, FailedTransfersAreErrorsWithoutData)
{
    struct Case {
        const char* name;
        ContentServer::Response::Fault fault;
        long code;
    };
    auto s = session(0.5);
    for (const Case& c : { Case { "reset", ContentServer::Response::Fault::Reset, kit::kURLErrorNetworkConnectionLost },
                           Case { "hang", ContentServer::Response::Fault::Hang, kit::kURLErrorTimedOut } }) {
        ContentServer::Response r;
        r.fault = c.fault;
        answer(r);
        Result result = load(*s, m_base + "/feed");
        ASSERT_TRUE(result.error) << c.name;
        EXPECT_EQ(result.error->domain, kit::kURLErrorDomain) << c.name;
        EXPECT_EQ(result.error->code, c.code) << c.name;
        EXPECT_FALSE(result.data) << c.name;
    }
    m_server.stop();
    Result refused = load(*s, m_base + "/feed");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, kit::kURLErrorCannotConnectToHost);
}

TEST_F(URLSessionTest, UnsupportedAndMalformedURLsFailWithoutTouchingTheNetwork)
{
    auto s = session();
    for (const char* url : { "ftp://127.0.0.1/x", "not a url", "file:///etc/passwd" }) {
        Result result = load(*s, url);
        EXPECT_TRUE(result.error) << url;
        EXPECT_FALSE(result.data) << url;
    }
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(URLSessionTest, CompletionsRunOnTheNamedQueue)
{
    auto queue = kit::DispatchQueue::createSerial("test.delivery");
    auto s = session(5.0, queue);
    ContentServer::Response r;
    r.body = "x";
    answer(r);
    std::atomic<bool> onQueue { false }, done { false };
    s->dataTask(m_base + "/x", [&](auto, auto, auto) {
        onQueue = queue->isCurrent();
        done = true;
    });
    kit::RunLoop::main().runUntil([&] { return done.load(); });
    EXPECT_TRUE(onQueue);
}

TEST_F(URLSessionTest, ReturnCacheElseLoadAsksTheServerOnlyOnceForStorableAnswers)
{
    auto dir = std::filesystem::temp_directory_path() / ("urlsession-cache-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto cache = std::make_shared<kit::URLCache>(1 << 20, 1 << 22, dir);
    auto s = session(5.0, nullptr, cache);
    m_server.setHandler([](const ContentServer::Request& request) {
        ContentServer::Response r;
        r.body = "body of " + request.path;
        if (request.path == "/missing")
            r.status = 404;
        if (request.path == "/private")
            r.headers["Cache-Control"] = "no-store";
        return r;
    });
    for (const char* path : { "/picture", "/missing", "/private" }) {
        load(*s, m_base + path);
        Result second = load(*s, m_base + path);
        EXPECT_EQ(second.data, std::optional<std::string>(std::string("body of ") + path));
    }
    std::vector<std::string> paths;
    for (auto& request : m_server.requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string> { "/picture", "/missing", "/missing", "/private", "/private" }));
    std::filesystem::remove_all(dir);
}

TEST_F(URLSessionTest, BodiesShorterThanAnnouncedAreErrorsAndNothingIsCached)
{
    auto dir = kit::testing::temporaryHome() / "urlsession-short-bodies";
    auto cache = std::make_shared<kit::URLCache>(1 << 20, 1 << 22, dir);
    auto plain = session(5.0);
    auto cached = session(5.0, nullptr, cache);
    ContentServer::Response r;
    r.fault = ContentServer::Response::Fault::Truncate;
    r.body = std::string(3000, 'a');
    r.announcedLength = 9187;
    answer(r);
    // Whether the close or the last bytes are seen first is a race: many
    // transfers at once give every ordering its chance.
    constexpr int kPairs = 12;
    auto results = std::make_shared<std::vector<Result>>();
    for (int i = 0; i < kPairs; ++i) {
        for (auto* s : { plain.get(), cached.get() }) {
            s->dataTask(m_base + "/picture-" + std::to_string(i), [results](auto data, auto response, auto error) {
                results->push_back({ true, std::move(data), std::move(response), std::move(error), true });
            });
        }
    }
    ASSERT_TRUE(kit::testing::runUntil([&] { return results->size() == 2 * kPairs; }, 60));
    for (const Result& result : *results) {
        ASSERT_TRUE(result.error) << (result.data ? result.data->size() : 0) << " bytes as a success";
        EXPECT_EQ(result.error->domain, kit::kURLErrorDomain);
        EXPECT_EQ(result.error->code, kit::kURLErrorNetworkConnectionLost);
        EXPECT_FALSE(result.data);
    }
    for (int i = 0; i < kPairs; ++i)
        EXPECT_FALSE(cache->cachedResponse(m_base + "/picture-" + std::to_string(i)));
}

TEST_F(URLSessionTest, ABodyPastItsLimitFailsAndIsNotCollected)
{
    kit::URLSession::Configuration configuration;
    configuration.timeoutInterval = 5.0;
    configuration.limits = { 1 << 20, 0 };
    auto s = kit::URLSession::make(configuration);
    struct Case {
        const char* name;
        ContentServer::Response::Fault fault;
        size_t bodySize;
    };
    for (const Case& c : { Case { "endless body without a length", ContentServer::Response::Fault::Endless, 64 * 1024 },
                           Case { "announced length past the limit", ContentServer::Response::Fault::None, (1 << 20) + 1 } }) {
        ContentServer::Response r;
        r.fault = c.fault;
        r.body = std::string(c.bodySize, 'x');
        answer(r);
        Result result = load(*s, m_base + "/feed");
        ASSERT_TRUE(result.error) << c.name;
        EXPECT_EQ(result.error->code, kit::kURLErrorDataLengthExceedsMaximum) << c.name;
        EXPECT_FALSE(result.data) << c.name;
    }
    // At the limit exactly is still a success; a task may name its own limit.
    ContentServer::Response r;
    r.body = std::string(1 << 20, 'y');
    answer(r);
    Result atLimit = load(*s, m_base + "/feed");
    EXPECT_FALSE(atLimit.error);
    EXPECT_EQ(atLimit.data ? atLimit.data->size() : 0u, size_t(1) << 20);
    auto small = std::make_shared<Result>();
    s->dataTask(m_base + "/feed", kit::TransferLimits { 1024, 0 }, [small](auto data, auto, auto error) {
        small->data = std::move(data);
        small->error = std::move(error);
        small->done = true;
    });
    ASSERT_TRUE(kit::testing::runUntil([&] { return small->done; }, 20));
    ASSERT_TRUE(small->error);
    EXPECT_EQ(small->error->code, kit::kURLErrorDataLengthExceedsMaximum);
}

TEST_F(URLSessionTest, ATransferThatKeepsTricklingEndsAtItsDeadline)
{
    kit::URLSession::Configuration configuration;
    configuration.timeoutInterval = 30.0; // never silent for that long
    configuration.limits = { 0, 1.0 };
    auto s = kit::URLSession::make(configuration);
    ContentServer::Response r;
    r.fault = ContentServer::Response::Fault::Trickle;
    r.byteInterval = 0.1;
    r.body = std::string(600, 'z'); // a minute's worth
    answer(r);
    const auto started = std::chrono::steady_clock::now();
    Result result = load(*s, m_base + "/feed");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, kit::kURLErrorTimedOut);
    EXPECT_FALSE(result.data);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}
