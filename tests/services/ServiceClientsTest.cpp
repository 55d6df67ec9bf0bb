/*
 * Exercises the backend, support-desk, service-URL and remote-notification clients, the first two
 * against a local content server that the fixture starts before each test. The fixture points each
 * client at that server's host and port with a two-second timeout. Each asynchronous call is
 * awaited by spinning the run loop until its completion fills an Outcome, which also records
 * whether the completion ran on the main thread. Handlers set with answer or setHandler decide
 * every reply. The server's recorded requests are then checked for method, path and headers, and
 * for any credential that leaked into a path or query.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/network/HTTPTransfer.h"
#include "kit/services/BackendClient.h"
#include "kit/services/PersistentIdentifier.h"
#include "kit/services/RemoteNotifications.h"
#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/Application.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <filesystem>

using zorvane::ContentServer;

namespace {

// The four credentials handed to the clients; the header checks compare against them, and
// expectNoCredentialsInRequestLines searches every recorded path and query for each one.
constexpr const char* kAppID = "TestApplicationIdentifier000000000000000";
constexpr const char* kClientKey = "TestClientKey000000000000000000000000000";
constexpr const char* kDeskKey = "zorvanetestlabel-1-0123456789abcdef0123456789abcdef";
constexpr const char* kDeskSecret = "fedcba9876543210fedcba9876543210fedcba98";

// What one completion reported; done turns true only when the callback runs, and that is what the
// run-loop waits poll for.
struct Outcome {
    bool done { false };
    bool succeeded { false };
    std::optional<kit::Error> error;
    bool onMainThread { false };
};

class ServiceClientsTest : public ::testing::Test {
protected:
    // Each test gets a freshly started server; if the start fails the test stops here, before any
    // client exists.
    void SetUp() override { ASSERT_TRUE(m_server.start()); }

    // The client's state lives in the named file under the test home. Two calls with the same name
    // share a saved installation, as the restart check below relies on, and a distinct name starts
    // from nothing.
    std::shared_ptr<kit::BackendClient> backend(const std::string& stateName = "backend.json")
    {
        auto client = kit::BackendClient::make(kit::testing::temporaryHome() / stateName);
        client->configureFromSettings(
            kit::InfoDictionary(nlohmann::json { { "BackendApplicationID", kAppID },
                                                 { "BackendClientKey", kClientKey },
                                                 { "BackendHost", m_server.hostAndPort() } }));
        // Bounds how long a stalled or reset request can hold up a test.
        client->setTimeoutInterval(2.0);
        return client;
    }

    std::shared_ptr<kit::SupportDeskClient> desk()
    {
        // Per-user desk state lives under desk-user in the test home, the same path
        // UnconfiguredSupportDeskAsksNobody uses.
        auto client = kit::SupportDeskClient::make(kit::testing::temporaryHome() / "desk-user");
        client->setConfiguration(kit::SupportDeskConfiguration::fromSettings(
            kit::InfoDictionary(nlohmann::json { { "SupportDeskHost", m_server.hostAndPort() },
                                                 { "SupportDeskAppKey", kDeskKey },
                                                 { "SupportDeskAppSecret", kDeskSecret } })));
        client->setTimeoutInterval(2.0);
        return client;
    }

    // Hands call a completion that writes into a shared Outcome, then spins the run loop until
    // done is set. The shared_ptr keeps the target alive if the callback fires after a timed-out
    // wait. On timeout the expectation fails and the Outcome comes back with done still false.
    static Outcome wait(const std::function<void(kit::BackendInstallation::SaveCompletion)>& call)
    {
        auto outcome = std::make_shared<Outcome>();
        call([outcome](bool succeeded, std::optional<kit::Error> error) {
            *outcome = { true, succeeded, error, kit::RunLoop::isMainThread() };
        });
        EXPECT_TRUE(kit::testing::runUntil([&] { return outcome->done; }));
        EXPECT_TRUE(outcome->onMainThread);
        return *outcome;
    }

    // Same pattern as wait for the unread-count call; success is taken as the absence of an error,
    // and the returned count is ignored.
    static Outcome refresh(kit::SupportDeskClient& client)
    {
        auto outcome = std::make_shared<Outcome>();
        client.refreshUnreadCount([outcome](int, std::optional<kit::Error> error) {
            *outcome = { true, !error, error, kit::RunLoop::isMainThread() };
        });
        EXPECT_TRUE(kit::testing::runUntil([&] { return outcome->done; }));
        EXPECT_TRUE(outcome->onMainThread);
        return *outcome;
    }

    // Every later request, whatever its path or method, gets this status and JSON body until the
    // handler is replaced. status and body are captured by value because the handler outlives this
    // call.
    void answer(int status, std::string body)
    {
        m_server.setHandler([status, body](const ContentServer::Request&) {
            ContentServer::Response r;
            r.status = status;
            r.contentType = "application/json";
            r.body = body;
            return r;
        });
    }

    // Credentials belong in headers: never in what a proxy or server log
    // records of the request line.
    void expectNoCredentialsInRequestLines()
    {
        // Each request is checked against all four secrets, so a key from either client is caught
        // wherever it shows up.
        for (const auto& request : m_server.requests()) {
            for (const char* secret : { kAppID, kClientKey, kDeskKey, kDeskSecret }) {
                EXPECT_EQ(request.path.find(secret), std::string::npos);
                EXPECT_EQ(request.query.find(secret), std::string::npos);
            }
        }
    }

    ContentServer m_server { std::filesystem::path() };
};

} // namespace

TEST_F(ServiceClientsTest, BackendCreatesTheInstallationThenUpdatesItWithTheBroadcastChannel)
{
    auto client = backend();
    answer(201, R"({"objectId":"inst42"})");
    // A three-byte binary token; the installation is expected to report it as lowercase hex,
    // 01abff, further down.
    const std::string token("\x01\xab\xff", 3);
    client->storeDeviceToken(token);
    auto installation = client->currentInstallation();
    installation->setDeviceTokenFromData(token);
    // With no objectId yet, the save must create the record with a POST, and the objectId in the
    // 201 reply becomes the record's name.
    Outcome saved = wait([&](auto done) { installation->saveInBackground(done); });
    EXPECT_TRUE(saved.succeeded);
    EXPECT_EQ(installation->objectId(), "inst42");

    // From here on every reply is an empty 200 object, which the subscribe update must accept as
    // success.
    answer(200, "{}");
    Outcome subscribed = wait([&](auto done) { client->subscribeToChannelInBackground("", done); });
    EXPECT_TRUE(subscribed.succeeded);

    auto requests = m_server.requests();
    // Exactly two requests: the create, then an update addressed by the id the create returned.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/1/installations");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].path, "/1/installations/inst42");
    for (const auto& request : requests) {
        EXPECT_EQ(request.headers.at("x-backend-application-id"), kAppID);
        EXPECT_EQ(request.headers.at("x-backend-client-key"), kClientKey);
    }
    expectNoCredentialsInRequestLines();
    EXPECT_EQ(installation->deviceToken(), "01abff");
    // Subscribing with an empty name stores one empty string as the channel list.
    EXPECT_EQ(installation->channels(), std::vector<std::string> { "" });

    // The record is the same one after a restart.
    auto restarted = backend();
    EXPECT_EQ(restarted->currentInstallation()->installationId(), installation->installationId());
    EXPECT_EQ(restarted->currentInstallation()->objectId(), "inst42");
    EXPECT_EQ(restarted->currentInstallation()->channels(), std::vector<std::string> { "" });
}

TEST_F(ServiceClientsTest, BackendFailuresAreReportedAndChangeNothing)
{
    struct Case {
        const char* name;
        int status;
        const char* body;
        ContentServer::Response::Fault fault;
    };
    // Each case gets its own state file, so an installation saved by an earlier case cannot hide a
    // failure. The "[1]" reply is valid JSON but has no objectId to read.
    for (const Case& c :
         { Case { "server error", 500, "{}", ContentServer::Response::Fault::None },
           Case { "reset", 200, "", ContentServer::Response::Fault::Reset },
           Case { "no record name", 201, "[1]", ContentServer::Response::Fault::None },
           Case { "record name of another type", 201, R"({"objectId":7})", ContentServer::Response::Fault::None },
           // The name goes into later URLs: only plain names are taken.
           Case { "hostile record name", 201, R"({"objectId":"../../admin?x=1"})",
                  ContentServer::Response::Fault::None } }) {
        SCOPED_TRACE(c.name);
        m_server.setHandler([c](const ContentServer::Request&) {
            ContentServer::Response r;
            r.status = c.status;
            r.body = c.body;
            r.fault = c.fault;
            return r;
        });
        auto client = backend(std::string("failing-") + c.name);
        Outcome outcome = wait([&](auto done) { client->currentInstallation()->saveInBackground(done); });
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_TRUE(outcome.error);
        // After every failure the installation still has no objectId, exactly as before the save.
        EXPECT_FALSE(client->currentInstallation()->objectId());
    }

    // Requests from the failing cases are dropped so the emptiness check below sees only what the
    // unconfigured client sends.
    m_server.clearRequests();
    auto unconfigured = kit::BackendClient::make(kit::testing::temporaryHome() / "unconfigured.json");
    // Empty settings leave out the app id, the client key and the host. The subscribe must then
    // fail through its completion, and no request may reach the server.
    unconfigured->configureFromSettings(kit::InfoDictionary());
    EXPECT_FALSE(unconfigured->isConfigured());
    Outcome outcome = wait([&](auto done) { unconfigured->subscribeToChannelInBackground("", done); });
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(ServiceClientsTest, SupportDeskKeepsTheUnreadCountAcrossFailedRefreshes)
{
    auto client = desk();
    // The count is zero before any refresh has succeeded.
    EXPECT_EQ(client->unreadCount(), 0);
    answer(200, R"({"unread": 2})");
    EXPECT_TRUE(refresh(*client).succeeded);
    EXPECT_EQ(client->unreadCount(), 2);

    const auto request = m_server.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/v1/unread-count");
    // HTTP Basic authorization: the base64 of the key, a colon and the secret.
    EXPECT_EQ(request.headers.at("authorization"),
              "Basic " + QByteArray(kDeskKey).append(':').append(kDeskSecret).toBase64().toStdString());
    EXPECT_EQ(request.headers.at("x-support-user"), client->userIdentifier());
    // The user identifier is 32 characters long and travels in its own header.
    EXPECT_EQ(client->userIdentifier().size(), 32u);

    // Each reply must be rejected: a 500 even with a well-formed body, a body that is not JSON, a
    // negative count and a count given as a string. After each one the last good count, 2, must
    // still be there.
    for (auto [status, body] : { std::pair { 500, R"({"unread": 0})" }, std::pair { 200, "not json" },
                                 std::pair { 200, R"({"unread": -1})" }, std::pair { 200, R"({"unread": "3"})" } }) {
        answer(status, body);
        Outcome outcome = refresh(*client);
        EXPECT_FALSE(outcome.succeeded) << body;
        EXPECT_EQ(client->unreadCount(), 2) << body;
    }
    // With the server stopped the request fails at the connection level, and the count still
    // holds.
    m_server.stop();
    EXPECT_FALSE(refresh(*client).succeeded);
    EXPECT_EQ(client->unreadCount(), 2);
    expectNoCredentialsInRequestLines();
}

TEST_F(ServiceClientsTest, UnconfiguredSupportDeskAsksNobody)
{
    auto client = kit::SupportDeskClient::make(kit::testing::temporaryHome() / "desk-user");
    auto configuration = kit::SupportDeskConfiguration::fromSettings(kit::InfoDictionary(
        nlohmann::json { { "SupportDeskHost", m_server.hostAndPort() }, { "SupportDeskAppKey", kDeskKey } }));
    EXPECT_FALSE(configuration.isComplete());
    client->setConfiguration(configuration);
    EXPECT_FALSE(refresh(*client).succeeded);
    EXPECT_TRUE(m_server.requests().empty());
}

TEST(ServiceURL, IsSecureExceptOnThisMachineAndRejectsHostsThatReshapeTheURL)
{
    struct Case {
        const char* host;
        const char* expected;
    };
    // Loopback hosts get http and every other host gets https. Look-alikes such as 127.example.org
    // and 127.0.0.1.example.org stay on https. An empty host, or one holding a slash, question
    // mark, at sign or space, yields an empty string instead of a URL whose path, query or user
    // part it would change.
    for (const Case& c :
         { Case { "desk.example.org", "https://desk.example.org/p" },
           Case { "desk.example.org:8443", "https://desk.example.org:8443/p" },
           Case { "127.0.0.1:8080", "http://127.0.0.1:8080/p" }, Case { "localhost", "http://localhost/p" },
           Case { "[::1]:81", "http://[::1]:81/p" }, Case { "127.example.org", "https://127.example.org/p" },
           Case { "127.0.0.1.example.org", "https://127.0.0.1.example.org/p" }, Case { "", "" },
           Case { "evil.org/steal?", "" }, Case { "user@evil.org", "" }, Case { "a b", "" } }) {
        EXPECT_EQ(kit::HTTPTransfer::serviceURL(c.host, "/p"), c.expected) << c.host;
    }
}

namespace {

// Keeps the token handed over at registration; the optional stays empty until that callback has
// run.
struct TokenDelegate : kit::ApplicationDelegate {
    std::optional<std::string> token;
    void didRegisterForRemoteNotifications(kit::Application&, const std::string& deviceToken) override
    {
        token = deviceToken;
    }
};

} // namespace

TEST(RemoteNotifications, RegistrationHandsTheDelegateATokenThatLastsAcrossLaunches)
{
    auto application = kit::Application::make();
    auto delegate = std::make_shared<TokenDelegate>();
    application->setDelegate(delegate);
    kit::RemoteNotifications::registerForRemoteNotifications(application);
    EXPECT_FALSE(delegate->token) << "told on the main queue, not inside the call";
    ASSERT_TRUE(kit::testing::runUntil([&] { return delegate->token.has_value(); }));
    // The token is 32 characters long.
    EXPECT_EQ(delegate->token->size(), 32u);

    // A later launch reads the same token back; only the user may read it.
    EXPECT_EQ(kit::RemoteNotifications::deviceToken(), *delegate->token);
    // Only the group and others bits are compared, so any owner permissions pass.
    auto permissions = std::filesystem::status(kit::RemoteNotifications::tokenFile()).permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // A damaged file gives way to a new token rather than to a broken one.
    kit::PersistentIdentifier::writeFilePrivately(kit::RemoteNotifications::tokenFile(), "zz\n");
    std::string fresh = kit::RemoteNotifications::deviceToken();
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_EQ(kit::RemoteNotifications::deviceToken(), fresh);
}
