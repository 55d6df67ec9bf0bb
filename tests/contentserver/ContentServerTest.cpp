// The loopback content server against a small data folder made per test.
#include "TestHttp.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using zorvane::ContentServer;

namespace {

// Creates any missing parent folders first, so nested paths such as images/ and contact/ need no
// separate step. The stream is a temporary, so it is flushed and closed at the end of the
// statement and the file is complete before the server can read it. Writing to an existing path
// replaces its content, which the validator test uses to change a picture.
void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Builds one feed entry whose title repeats its id and whose enclosure link carries the {{HOST}}
// placeholder. The tests expect the server to swap in the host the client used and to leave no
// placeholder in any reply.
std::string entry(const std::string& id, const std::string& updated)
{
    return "<entry><id>" + id + "</id><updated>" + updated + "</updated><title>" + id
        + "</title><link rel=\"enclosure\" href=\"http://{{HOST}}/images/" + id + ".png\"/></entry>\n";
}

// Each test gets its own temporary folder with a small data set and a server started on it, so no
// test sees another's files, recorded requests or handler.
class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array rather
        // than a string literal; the unique name keeps concurrent runs apart.
        char pattern[] = "/tmp/zorvane-contentserver-XXXXXX";
        m_root = mkdtemp(pattern);
        m_data = m_root / "data";
        // Three dated entries plus one with no updated element. The since test relies on this: the
        // undated entry appears only when no usable since filter is given.
        write(m_data / "mobile-xml-comics.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed>\n" + entry("jan", "2026-01-01T00:00:00Z")
                  + entry("feb", "2026-02-01T00:00:00Z") + entry("mar", "2026-03-01T12:00:00Z")
                  + "<entry><id>undated</id></entry>\n</feed>\n");
        write(m_data / "mobile-xml-news.xml", "<feed>" + entry("news1", "2026-01-05T00:00:00Z") + "</feed>");
        write(m_data / "mobile-notifications.json", "[{\"id\":\"n1\",\"url\":\"http://{{HOST}}/\"}]");
        write(m_data / "images/jan.png", "PNG-JAN");
        // The blank in this file name makes the fixture request it as %20, which checks that the
        // server percent-decodes paths before looking up files.
        write(m_data / "contact/mira quell.png", "PNG-MIRA");
        // This file lies beside the data folder, not inside it. No reply in any test may contain
        // its text.
        write(m_root / "secret.txt", "SECRET");
        // Two symlinks inside images lead out of the data folder, one to a file and one to a
        // folder. The refusal test expects 403 for both, so the server must judge the resolved
        // path and not only the spelling of the request.
        fs::create_symlink(m_root / "secret.txt", m_data / "images/escape.png");
        fs::create_directory_symlink(m_root, m_data / "images/up");
        // start() without arguments lets the server pick its port, which is read only after a
        // successful start.
        m_server = std::make_unique<ContentServer>(m_data);
        ASSERT_TRUE(m_server->start());
        m_port = m_server->port();
    }

    // The server is destroyed first, so it stops serving before its folder disappears underneath
    // it.
    void TearDown() override
    {
        m_server.reset();
        fs::remove_all(m_root);
    }

    fs::path m_root;
    fs::path m_data;
    std::unique_ptr<ContentServer> m_server;
    uint16_t m_port { 0 };
};

TEST_F(ContentServerTest, ServesDocumentsWithTheHostTheClientUsed)
{
    struct Case {
        std::string target;
        std::string contentType;
        std::string expected;
    };
    // Without an explicit Host argument, the replies are expected to carry the loopback address
    // and this port wherever the documents had {{HOST}}.
    const std::string host = "127.0.0.1:" + std::to_string(m_port);
    const Case cases[] = {
        { "/mobile-xml-comics.php", "application/xml", "http://" + host + "/images/jan.png" },
        { "/mobile-xml-news.php", "application/xml", "http://" + host + "/images/news1.png" },
        { "/mobile-notifications.json", "application/json", "\"url\":\"http://" + host + "/\"" },
        { "/images/jan.png", "image/png", "PNG-JAN" },
        { "/contact/mira%20quell.png", "image/png", "PNG-MIRA" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = testhttp::get(m_port, c.target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        // rfind with position 0 is a prefix test, so a content type followed by a parameter such
        // as a charset still passes.
        EXPECT_EQ(reply->headers["content-type"].rfind(c.contentType, 0), 0u) << reply->headers["content-type"];
        EXPECT_NE(reply->body.find(c.expected), std::string::npos) << reply->body;
        EXPECT_EQ(reply->body.find("{{HOST}}"), std::string::npos);
    }

    // Another name for the same server goes into the documents as given...
    auto named = testhttp::get(m_port, "/mobile-xml-news.php", "localhost:" + std::to_string(m_port));
    // Asking under a different host name shows that the server copies the client's Host into the
    // documents rather than using a fixed address.
    ASSERT_TRUE(named);
    EXPECT_NE(named->body.find("http://localhost:" + std::to_string(m_port) + "/images/"), std::string::npos);
    // ...but a Host field that could break out of an attribute is not used.
    auto hostile = testhttp::get(m_port, "/mobile-xml-news.php", "x\"><script>");
    // When the Host value holds characters that could close the href attribute, the server falls
    // back to its own address instead, as the next two checks require.
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->body.find("<script>"), std::string::npos);
    EXPECT_NE(hostile->body.find("http://" + host + "/images/"), std::string::npos);
}

TEST_F(ContentServerTest, SinceKeepsOnlyEntriesUpdatedAtOrAfterIt)
{
    struct Case {
        std::string query;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const long long feb = 1769904000; // 2026-02-01T00:00:00Z
    // Expected results: an empty query keeps all four entries. since equal to feb keeps feb, so
    // the bound is inclusive. feb + 1 drops it. since=0 keeps every dated entry but drops the
    // undated one. A value that is not a number is ignored, so everything is kept.
    const Case cases[] = {
        { "", { "jan", "feb", "mar", "undated" }, {} },
        { "?since=" + std::to_string(feb), { "feb", "mar" }, { "jan", "undated" } },
        { "?since=" + std::to_string(feb + 1), { "mar" }, { "jan", "feb" } },
        { "?since=4102444800", {}, { "jan", "feb", "mar" } },
        { "?since=0", { "jan", "feb", "mar" }, { "undated" } },
        { "?since=soon", { "jan", "feb", "mar", "undated" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        auto reply = testhttp::get(m_port, "/mobile-xml-comics.php" + c.query);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        // The feed wrapper must be there even when the filter removes every entry, so a reader
        // always gets a well-formed document.
        EXPECT_NE(reply->body.find("<feed>"), std::string::npos);
        for (const auto& id : c.present)
            EXPECT_NE(reply->body.find("<id>" + id + "</id>"), std::string::npos) << id;
        for (const auto& id : c.absent)
            EXPECT_EQ(reply->body.find("<id>" + id + "</id>"), std::string::npos) << id;
        EXPECT_EQ(reply->body.find("{{HOST}}"), std::string::npos);
    }
}

TEST_F(ContentServerTest, RefusesUnknownPathsAndEveryWayOutOfTheDataFolder)
{
    struct Case {
        std::string target;
        int status;
    };
    // Expected statuses: 404 for routes and files that are not there, and for a folder. 403 for
    // any target that leaves the data folder after decoding or symlink resolution, or that has an
    // empty, dot or NUL segment. 400 for a broken percent escape. A dot-dot target at the root is
    // expected to get 404, like any unknown route.
    const Case cases[] = {
        { "/", 404 },
        { "/nothing-here", 404 },
        { "/mobile-xml-comics.xml", 404 }, // the data file itself is no route
        { "/images/missing.png", 404 },
        { "/images/../../secret.txt", 403 },
        { "/images/%2e%2e/%2E%2E/secret.txt", 403 },
        { "/images/..%2f..%2fsecret.txt", 403 },
        { "/images/escape.png", 403 },    // a symlink to a file outside
        { "/images/up/secret.txt", 403 }, // through a symlinked folder
        { "/images//jan.png", 403 },
        { "/images/./jan.png", 403 },
        { "/images/jan.png%00.txt", 403 },
        { "/images/", 404 }, // a folder is no file
        { "/images/%zz", 400 },
        { "/../secret.txt", 404 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto reply = testhttp::get(m_port, c.target);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body.find("SECRET"), std::string::npos);
        // Content-Length must match the body even on error replies, otherwise a client keeping the
        // connection open could not find where the next reply starts.
        EXPECT_EQ(reply->headers["content-length"], std::to_string(reply->body.size()));
    }
}

TEST_F(ContentServerTest, AnswersMalformedRequestsAndKeepsServing)
{
    const std::string garbage[] = {
        "\r\n\r\n",
        "HELLO\r\n\r\n",
        "GET /mobile-xml-news.php\r\n\r\n",
        "GET mobile-xml-news.php HTTP/1.1\r\n\r\n",
        "GET /mobile-xml-news.php HTTP/9.9\r\n\r\n",
        "GET /a b HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
        std::string("GET /\0 HTTP/1.1\r\n\r\n", 19),
    };
    // Each malformed request gets a fresh connection. The last case is built with an explicit
    // length of 19 so that its embedded NUL byte is sent.
    for (const std::string& bytes : garbage) {
        SCOPED_TRACE(bytes.substr(0, 40));
        testhttp::Connection connection(m_port);
        ASSERT_TRUE(connection.send(bytes));
        // Blank lines alone are not a request, so only a short wait is spent on them; every other
        // case waits up to five seconds for its 4xx reply.
        const bool blank = bytes == "\r\n\r\n";
        auto reply = connection.read(blank ? 300 : 5000);
        if (blank) {
            EXPECT_FALSE(reply); // empty lines are no request: nothing to answer yet
            continue;
        }
        ASSERT_TRUE(reply);
        EXPECT_GE(reply->status, 400);
        EXPECT_LT(reply->status, 500);
        // After rejecting a malformed request the server closes the connection. The result 0 is
        // expected here, unlike the ECONNRESET expected of the Reset fault further down.
        EXPECT_EQ(connection.waitForClose(), 0);
    }
    // A client that gives up half-way does no harm either.
    {
        // The connection is destroyed with its request line half sent. The request that follows
        // shows that the abandoned connection does not stop the server.
        testhttp::Connection connection(m_port);
        connection.send("GET /mobile-xml-news.ph");
    }
    auto reply = testhttp::get(m_port, "/mobile-xml-news.php");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

TEST_F(ContentServerTest, KeepsConnectionsAliveAndServesManyAtOnce)
{
    testhttp::Connection connection(m_port);
    // Four requests are pipelined in one send and must be answered in order. The POST's three body
    // bytes must be consumed along with it, or "abc" would be read as the start of the next
    // request line.
    ASSERT_TRUE(connection.send("GET /images/jan.png HTTP/1.1\r\nHost: a\r\n\r\n"
                                "HEAD /mobile-xml-news.php HTTP/1.1\r\nHost: a\r\n\r\n"
                                "POST /images/jan.png HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                                "GET /contact/mira%20quell.png HTTP/1.1\r\nConnection: close\r\n\r\n"));
    auto first = connection.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, "PNG-JAN");
    EXPECT_EQ(first->headers["connection"], "keep-alive");
    // HEAD: the length of the document, no body
    auto head = connection.read(5000, false);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_NE(head->headers["content-length"], "0");
    // Methods other than GET and HEAD get 405, with an Allow field naming the two that are
    // accepted.
    auto post = connection.read();
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->headers["allow"], "GET, HEAD");
    auto last = connection.read();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->body, "PNG-MIRA");
    // The last request asked for Connection: close, so the server ends the connection after
    // answering it.
    EXPECT_EQ(connection.waitForClose(), 0);

    // Many clients at once, one of them holding a connection open idle.
    testhttp::Connection idle(m_port);
    // This connection sends a partial request and stays idle. The 24 clients must all still be
    // served, 120 requests in all, which the final count checks.
    idle.send("GET /images/jan");
    std::vector<std::thread> clients;
    std::atomic<int> served { 0 };
    for (int i = 0; i < 24; ++i) {
        clients.emplace_back([&] {
            for (int j = 0; j < 5; ++j) {
                // With this since value only the entries from feb onwards remain, so finding mar
                // shows that each reply was a complete, filtered document.
                auto reply = testhttp::get(m_port, "/mobile-xml-comics.php?since=1769904000");
                if (reply && reply->status == 200 && reply->body.find("<id>mar</id>") != std::string::npos)
                    ++served;
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(served.load(), 24 * 5);
}

TEST_F(ContentServerTest, HandlerOverridesAnswersAndEveryRequestIsRecorded)
{
    // Returning nullopt hands the request on to the data folder; only the notifications path is
    // answered by the handler.
    m_server->setHandler([](const ContentServer::Request& request) -> std::optional<ContentServer::Response> {
        if (request.path != "/mobile-notifications.json")
            return std::nullopt;
        ContentServer::Response response;
        response.status = 503;
        response.contentType = "application/json";
        response.body = "[]";
        response.headers["X-Test"] = "yes";
        response.headers["Bad\r\nInjected"] = "no"; // a field that would split the head is dropped
        return response;
    });
    auto overridden = testhttp::get(m_server->port(), "/mobile-notifications.json?x=1");
    ASSERT_TRUE(overridden);
    EXPECT_EQ(overridden->status, 503);
    EXPECT_EQ(overridden->body, "[]");
    EXPECT_EQ(overridden->headers["x-test"], "yes");
    EXPECT_EQ(overridden->headers["content-type"], "application/json");
    // The test client reports header names in lower case. The rejected field would otherwise have
    // produced a separate "injected" header.
    EXPECT_EQ(overridden->headers.count("injected"), 0u);

    // Everything else falls through to the data folder.
    auto fallthrough = testhttp::get(m_server->port(), "/mobile-xml-comics.php?since=12");
    ASSERT_TRUE(fallthrough);
    EXPECT_EQ(fallthrough->status, 200);
    EXPECT_NE(fallthrough->body.find("<id>jan</id>"), std::string::npos);

    // Requests are recorded in arrival order whether the handler answered them or not, with the
    // query split off the path and without its question mark.
    auto seen = m_server->requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/mobile-notifications.json");
    EXPECT_EQ(seen[0].query, "x=1");
    // The recorded Host equals hostAndPort(), which is the value the test client sends when no
    // Host is given.
    EXPECT_EQ(seen[0].headers.at("host"), m_server->hostAndPort());
    EXPECT_EQ(seen[1].path, "/mobile-xml-comics.php");
    EXPECT_EQ(seen[1].query, "since=12");
    m_server->clearRequests();
    EXPECT_TRUE(m_server->requests().empty());

    // A handler that throws costs one server error, not the server.
    m_server->setHandler([](const ContentServer::Request&) -> std::optional<ContentServer::Response> {
        throw std::runtime_error("boom");
    });
    // A handler exception is turned into a 500 for that request only.
    auto failed = testhttp::get(m_server->port(), "/x");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
}

TEST_F(ContentServerTest, FaultsResetHangAndDelay)
{
    using Fault = ContentServer::Response::Fault;
    m_server->setHandler([](const ContentServer::Request& request) -> std::optional<ContentServer::Response> {
        ContentServer::Response response;
        response.body = "late";
        if (request.path == "/reset")
            response.fault = Fault::Reset;
        else if (request.path == "/hang")
            response.fault = Fault::Hang;
        else if (request.path == "/slow")
            response.delaySeconds = 0.3;
        return response;
    });

    testhttp::Connection reset(m_server->port());
    reset.send("GET /reset HTTP/1.1\r\n\r\n");
    // A Reset fault drops the connection abruptly, so the client sees ECONNRESET instead of a
    // reply or an orderly close.
    EXPECT_EQ(reset.waitForClose(), ECONNRESET);

    auto start = std::chrono::steady_clock::now();
    auto slow = testhttp::get(m_server->port(), "/slow");
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->body, "late");
    // The 290 ms bound leaves some slack below the 0.3 s delay for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));

    testhttp::Connection hang(m_server->port());
    hang.send("GET /hang HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(hang.read(300)); // the client's own time limit ends the wait
    // Others are still served while one request hangs.
    auto other = testhttp::get(m_server->port(), "/other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // stop() ends the hanging connection rather than waiting for it.
    m_server->stop();
    // has_value only requires that the connection closed within two seconds, whatever the error
    // code.
    EXPECT_TRUE(hang.waitForClose(2000).has_value());
}

TEST_F(ContentServerTest, StopRefusesConnectionsAndATakenPortIsReported)
{
    const uint16_t port = m_server->port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(m_server->hostAndPort(), "127.0.0.1:" + std::to_string(port));

    ContentServer rival(m_data);
    // A second server cannot take a port that is already listening, and start() on a running
    // server fails as well.
    EXPECT_FALSE(rival.start(port));
    EXPECT_FALSE(m_server->start()); // already running

    m_server->stop();
    testhttp::Connection refused(port);
    EXPECT_FALSE(refused.connected());
    // Once stopped, the port refuses connections instead of accepting them and never answering.
    EXPECT_EQ(refused.connectError(), ECONNREFUSED);
    m_server->stop(); // twice is harmless

    // The same port can be taken again at once.
    ASSERT_TRUE(m_server->start(port));
    EXPECT_TRUE(testhttp::get(port, "/x").has_value());
}

} // namespace

TEST_F(ContentServerTest, PicturesCarryValidatorsAndConditionalRequestsGetNotModified)
{
    // Each conditional request gets its own connection and asks for it to be closed after the
    // reply.
    auto conditional = [&](const std::string& header) {
        testhttp::Connection connection(m_port);
        EXPECT_TRUE(
            connection.send("GET /images/jan.png HTTP/1.1\r\nHost: x\r\n" + header + "Connection: close\r\n\r\n"));
        return connection.read(5000, true);
    };
    auto plain = testhttp::get(m_port, "/images/jan.png");
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    const std::string tag = plain->headers["etag"];
    const std::string modified = plain->headers["last-modified"];
    ASSERT_FALSE(tag.empty());
    ASSERT_FALSE(modified.empty());
    // The tag must be in quoted form, as If-None-Match lists compare quoted tags.
    EXPECT_EQ(tag.front(), '"');

    struct Case {
        std::string header;
        int status;
    };
    // Expected results: a matching tag, on its own or later in a list, gives 304. A tag that does
    // not match gives 200 even when the date matches. A date is only used when no tag is sent, and
    // an older or unreadable date gives the full picture.
    const Case cases[] = {
        { "If-None-Match: " + tag + "\r\n", 304 },
        { "If-None-Match: \"other\", " + tag + "\r\n", 304 },
        { "If-None-Match: \"other\"\r\n", 200 },
        // The tag decides over the date when both are sent.
        { "If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n", 200 },
        { "If-Modified-Since: " + modified + "\r\n", 304 },
        { "If-Modified-Since: Thu, 01 Jan 1998 00:00:00 GMT\r\n", 200 },
        { "If-Modified-Since: not a date\r\n", 200 },
    };
    for (const Case& c : cases) {
        auto reply = conditional(c.header);
        ASSERT_TRUE(reply) << c.header;
        EXPECT_EQ(reply->status, c.status) << c.header;
        // A 304 has an empty body but still carries the current tag.
        EXPECT_EQ(reply->body, c.status == 200 ? "PNG-JAN" : "") << c.header;
        EXPECT_EQ(reply->headers["etag"], tag) << c.header;
    }

    // Another content, another tag.
    write(m_data / "images/jan.png", "PNG-JAN-REDRAWN");
    auto changed = conditional("If-None-Match: " + tag + "\r\n");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    EXPECT_NE(changed->headers["etag"], tag);
}
