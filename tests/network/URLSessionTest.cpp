/*
 * Exercises URLSession against a local content server whose answer each test chooses, and against
 * a loopback TLS server on its own Qt thread. `session` builds a session with a timeout, an
 * optional delivery queue and an optional cache read with ReturnCacheElseLoad. `load` starts a
 * data task and runs the main run loop until its completion has filled a Result. The tests check
 * that statuses are not errors and how failed, cut-short, oversized and slow transfers are
 * reported. They also check that nothing incomplete is cached and that TLS certificates are
 * verified.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/network/URLSession.h"
#include "tests/support/ChunkedBodies.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <future>
#include <semaphore>
#include <vector>

using zorvane::ContentServer;

namespace {

struct Result {
    // Set last in the completion, so a loop waiting on it sees the other fields already filled.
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
        // A null queue here means completions arrive on the main thread, as the status test
        // expects.
        configuration.delegateQueue = std::move(queue);
        // The cache is used only together with ReturnCacheElseLoad; without one, the session keeps
        // the default policy.
        if (cache) {
            configuration.cachePolicy = kit::URLSession::CachePolicy::ReturnCacheElseLoad;
            configuration.cache = std::move(cache);
        }
        return kit::URLSession::make(std::move(configuration));
    }

    Result load(kit::URLSession& s, const std::string& url)
    {
        // Shared with the completion, so the Result stays valid however the completion and this
        // function interleave.
        auto result = std::make_shared<Result>();
        s.dataTask(url, [result](auto data, auto response, auto error) {
            result->data = std::move(data);
            result->response = std::move(response);
            result->error = std::move(error);
            result->onMainThread = kit::RunLoop::isMainThread();
            result->done = true;
        });
        // EXPECT rather than ASSERT: after 20 s the failure is reported and whatever the Result
        // holds is returned.
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return result->done; }, 20.0)) << url;
        return *result;
    }

    void answer(ContentServer::Response response)
    {
        // Every request gets a copy of the same answer until the handler is replaced.
        m_server.setHandler([response](const ContentServer::Request&) { return response; });
    }

    ContentServer m_server { std::filesystem::path() };
    std::string m_base;
};

// An HTTPS server on loopback with the certificate in tests/network/data
// (made for this test only), answering "/<case>" with that chunked body,
// whole or broken, on a thread of its own.
class LoopbackTLSServer {
public:
    explicit LoopbackTLSServer(std::vector<kit::testing::ChunkedBody> bodies)
    {
        // The port is passed back from the server thread through a promise.
        auto listening = std::make_shared<std::promise<quint16>>();
        auto port = listening->get_future();
        m_thread.reset(QThread::create([this, bodies = std::move(bodies), listening] {
            QSslServer server;
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(certificate());
            QFile keyFile(ZORVANE_TEST_DATA_DIR "/loopback.key");
            keyFile.open(QIODevice::ReadOnly);
            configuration.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
            server.setSslConfiguration(configuration);
            QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&server, &bodies] {
                while (QTcpSocket* socket = server.nextPendingConnection()) {
                    auto request = std::make_shared<QByteArray>();
                    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, request, &bodies] {
                        request->append(socket->readAll());
                        // Waits for the blank line that ends the request head before answering.
                        if (!request->contains("\r\n\r\n"))
                            return;
                        // "GET /3 HTTP/1.1" splits to "/3", drops the slash and gives index 3 into
                        // `bodies`.
                        const size_t which = request->split(' ').value(1).mid(1).toULong();
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n");
                        socket->write(QByteArray::fromStdString(bodies.at(which).framing));
                        // Closing after the framing makes a body without its last chunk end at the
                        // close.
                        socket->disconnectFromHost();
                    });
                    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
            // Port 0 lets the system pick a free port, read back just after.
            server.listen(QHostAddress::LocalHost, 0);
            listening->set_value(server.serverPort());
            QEventLoop loop;
            m_loop = &loop;
            m_running.release();
            loop.exec();
        }));
        m_thread->start();
        // The port arrives before the loop exists, so the semaphore waits separately until
        // `m_loop` is set for the destructor.
        m_port = port.get();
        m_running.acquire();
    }
    ~LoopbackTLSServer()
    {
        // Queued, so quit runs on the server thread's own loop; wait then joins that thread.
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        m_thread->wait();
    }
    static QSslCertificate certificate()
    {
        QFile file(ZORVANE_TEST_DATA_DIR "/loopback.crt");
        file.open(QIODevice::ReadOnly);
        return QSslCertificate(file.readAll());
    }
    std::string url(size_t which) const
    {
        return "https://127.0.0.1:" + std::to_string(m_port) + "/" + std::to_string(which);
    }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop { nullptr };
    std::binary_semaphore m_running { 0 };
    quint16 m_port { 0 };
};

} // namespace

TEST_F(URLSessionTest, AnyHTTPStatusDeliversItsBodyWithoutError)
{
    auto s = session();
    for (int status : { 200, 204, 404, 500, 503 }) {
        ContentServer::Response r;
        r.status = status;
        r.contentType = "text/html";
        // 204 carries an empty body, which must still arrive as data rather than nothing.
        r.body = status == 204 ? "" : "<html>status " + std::to_string(status) + "</html>";
        answer(r);
        Result result = load(*s, m_base + "/page");
        // Error and 404 statuses deliver their body with no error.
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
    // A 0.5 s timeout turns the hanging server into a timeout quickly. A reset is a lost
    // connection, and a stopped server cannot be connected to.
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
    // The server saw no request, so these URLs were rejected before any connection.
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
    // The completion runs on the serial queue, so the main loop is run only until it reports.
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
    // Each path is loaded twice, and the second load must still return the same body.
    for (const char* path : { "/picture", "/missing", "/private" }) {
        load(*s, m_base + path);
        Result second = load(*s, m_base + path);
        EXPECT_EQ(second.data, std::optional<std::string>(std::string("body of ") + path));
    }
    std::vector<std::string> paths;
    for (auto& request : m_server.requests())
        paths.push_back(request.path);
    // The 200 answer is fetched once and served from the cache after that. The 404 and the
    // no-store answer are fetched each time.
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
    // The server announces 9187 bytes and sends 3000 before closing.
    r.announcedLength = 9187;
    answer(r);
    // Whether the close or the last bytes are seen first is a race: many
    // transfers at once give every ordering its chance.
    constexpr int kPairs = 12;
    auto results = std::make_shared<std::vector<Result>>();
    for (int i = 0; i < kPairs; ++i) {
        for (auto* s : { plain.get(), cached.get() }) {
            // A distinct path per pair makes each cache lookup below concern one transfer.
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
    // No truncated body may be cached under its URL.
    for (int i = 0; i < kPairs; ++i)
        EXPECT_FALSE(cache->cachedResponse(m_base + "/picture-" + std::to_string(i)));
}

TEST_F(URLSessionTest, ChunkedBodiesCutShortAreErrorsAndNothingIsCached)
{
    auto dir = kit::testing::temporaryHome() / "urlsession-chunked-bodies";
    auto cache = std::make_shared<kit::URLCache>(1 << 20, 1 << 22, dir);
    auto plain = session(10.0);
    auto cached = session(10.0, nullptr, cache);
    const auto bodies = kit::testing::chunkedBodies(std::string(70000, 'a'), std::string(9000, 'b'));
    // "/<case>/<run>": each case's framing, whatever the run.
    m_server.setHandler([&bodies](const ContentServer::Request& request) {
        ContentServer::Response r;
        r.fault = ContentServer::Response::Fault::Chunked;
        // For "/3/7?cached", substr(1) gives "3/7?cached", and stoul reads 3, stopping at the
        // slash.
        r.body = bodies.at(std::stoul(request.path.substr(1))).framing;
        return r;
    });
    // Whether the close is seen before, with or after the last bytes is a
    // race: many transfers of each case at once give every ordering its chance.
    constexpr int kRuns = 10;
    struct Outcome {
        size_t body;
        std::string url;
        Result result;
    };
    auto outcomes = std::make_shared<std::vector<Outcome>>();
    for (size_t b = 0; b < bodies.size(); ++b) {
        for (int run = 0; run < kRuns; ++run) {
            for (auto* s : { plain.get(), cached.get() }) {
                const std::string url = m_base + "/" + std::to_string(b) + "/" + std::to_string(run)
                    + (s == plain.get() ? "" : "?cached");
                s->dataTask(url, [outcomes, b, url](auto data, auto response, auto error) {
                    outcomes->push_back(
                        { b, url, { true, std::move(data), std::move(response), std::move(error), true } });
                });
            }
        }
    }
    // Bodies × 10 runs × 2 sessions completions, within 300 s.
    ASSERT_TRUE(kit::testing::runUntil([&] { return outcomes->size() == bodies.size() * kRuns * 2; }, 300));
    std::vector<int> wrong(bodies.size(), 0);
    for (const Outcome& o : *outcomes) {
        const kit::testing::ChunkedBody& body = bodies[o.body];
        const Result& r = o.result;
        if (body.whole) {
            EXPECT_FALSE(r.error) << body.name << ": " << r.error->localizedDescription;
            EXPECT_TRUE(r.data && *r.data == body.content)
                << body.name << ": " << (r.data ? r.data->size() : 0) << " bytes";
            // Adds one for each wrong outcome, so the summary below names the failing framing and
            // how often.
            wrong[o.body] += r.error || !r.data || *r.data != body.content;
        } else {
            EXPECT_TRUE(r.error) << body.name << ": " << (r.data ? r.data->size() : 0) << " bytes as a success";
            if (r.error) {
                EXPECT_EQ(r.error->domain, kit::kURLErrorDomain) << body.name;
            }
            EXPECT_FALSE(r.data) << body.name;
            wrong[o.body] += !r.error || r.data;
            EXPECT_EQ(bool(cache->cachedResponse(o.url)), false) << body.name;
        }
    }
    for (size_t b = 0; b < bodies.size(); ++b)
        EXPECT_EQ(wrong[b], 0) << bodies[b].name << ": " << wrong[b] << " of " << 2 * kRuns << " wrong";
    // Relies on the first framing from chunkedBodies being whole; a complete chunked body must be
    // stored.
    EXPECT_TRUE(cache->cachedResponse(m_base + "/0/0?cached")) << "a whole chunked body is stored";
    std::filesystem::remove_all(dir);
}

TEST_F(URLSessionTest, OverTLSTheCertificateIsVerifiedAndABrokenChunkedBodyIsAnError)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const auto bodies = kit::testing::chunkedBodies(std::string(40000, 'a'), std::string(5000, 'b'));
    LoopbackTLSServer server(bodies);
    auto s = session(10.0);

    // The certificate is not trusted yet, so the handshake fails before any body is read.
    Result untrusted = load(*s, server.url(0));
    ASSERT_TRUE(untrusted.error);
    EXPECT_EQ(untrusted.error->code, kit::kURLErrorSecureConnectionFailed);
    EXPECT_FALSE(untrusted.data);

    // Trusted as an authority of this process, as a real server's chain is.
    struct Restore {
        QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        ~Restore() { QSslConfiguration::setDefaultConfiguration(saved); }
    } restore;
    QSslConfiguration trusting = restore.saved;
    trusting.addCaCertificate(LoopbackTLSServer::certificate());
    // Adding the certificate as an authority to the default configuration makes the session accept
    // the loopback server.
    QSslConfiguration::setDefaultConfiguration(trusting);
    for (size_t b = 0; b < bodies.size(); ++b) {
        Result r = load(*s, server.url(b));
        if (bodies[b].whole) {
            EXPECT_FALSE(r.error) << bodies[b].name << ": " << r.error->localizedDescription;
            EXPECT_TRUE(r.data && *r.data == bodies[b].content) << bodies[b].name;
        } else {
            ASSERT_TRUE(r.error) << bodies[b].name << ": " << (r.data ? r.data->size() : 0) << " bytes as a success";
            EXPECT_EQ(r.error->code, kit::kURLErrorNetworkConnectionLost) << bodies[b].name;
            EXPECT_FALSE(r.data) << bodies[b].name;
        }
    }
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
    for (const Case& c :
         { Case { "endless body without a length", ContentServer::Response::Fault::Endless, 64 * 1024 },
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
    // Exactly 1 << 20 bytes is at the limit, so it succeeds.
    r.body = std::string(1 << 20, 'y');
    answer(r);
    Result atLimit = load(*s, m_base + "/feed");
    EXPECT_FALSE(atLimit.error);
    EXPECT_EQ(atLimit.data ? atLimit.data->size() : 0u, size_t(1) << 20);
    auto small = std::make_shared<Result>();
    // The task's own 1024-byte limit makes the same 1 MiB answer fail.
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
    // The 30 s idle timeout never fires while bytes arrive every 0.1 s. The 1 s deadline ends the
    // 600-byte, roughly 60 s, transfer as a timeout instead.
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
