// Server notices and the push handler on the real application, headless on
// the virtual clock, against a loopback content server whose notice list
// each test writes itself.

#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/URL.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/store/Store.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"
#include "kit/ui/View.h"
#include "tests/support/HostileLinks.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

using nlohmann::json;
using Result = kit::BackgroundFetchResult;

namespace {

// The only path the fixture's handler answers. Any other path is declined.
constexpr const char* kPath = "/mobile-notifications.json";

json notice(const std::string& id, const std::string& subject = "Subject")
{
    return {
        { "id", id }, { "subject", subject }, { "content", "Content of " + id }, { "url", "https://example.org/" + id }
    };
}

// Each test decides what the server answers for the notice list, then starts the real app delegate
// under a ScreenHarness. It drives fetches, pushes and alert taps through the delegate and checks
// alerts, user defaults and opened links.
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZFFeedManager::setWatchedHostForTesting("no-such-host.invalid");
        m_harness = std::make_unique<kit::testing::ScreenHarness>();
        // An empty list is ready before the handler exists, so a request arriving at launch never
        // sees an unset answer.
        serve(json::array());
        // The handler runs on the server's thread. m_mutex guards the answer and the request
        // count, and each request gets a copy of m_response taken under the lock.
        m_server.setHandler(
            [this](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
                if (request.path != kPath)
                    return std::nullopt;
                std::lock_guard lock(m_mutex);
                ++m_notice_requests;
                return m_response;
            });
    }

    void TearDown() override
    {
        // The harness is released first, ending the running application before its delegate and
        // the server it talks to go away.
        m_harness.reset();
        m_delegate.reset();
        m_server.stop();
    }

    // What the server answers for the notice list from now on.
    void serve(const json& body) { serveRaw(body.dump()); }
    // `held`: the answer waits until the test opens the gate.
    void serveRaw(std::string body, zorvane::ContentServer::Response::Fault fault = {},
                  std::shared_ptr<zorvane::ContentServer::Gate> held = nullptr)
    {
        std::lock_guard lock(m_mutex);
        // Resetting the whole response keeps a fault or gate from an earlier answer from carrying
        // over.
        m_response = {};
        m_response.contentType = "application/json";
        m_response.body = std::move(body);
        m_response.fault = fault;
        m_response.heldBy = std::move(held);
    }
    int noticeRequests()
    {
        std::lock_guard lock(m_mutex);
        return m_notice_requests;
    }

    void launch()
    {
        // The server must be running before its host and port go into the bundle settings that
        // point the app's root host at it over plain HTTP.
        ASSERT_TRUE(m_server.start());
        json settings = { { "ZFRootHostname", m_server.hostAndPort() }, { "ZFRootHostIsHTTPS", false } };
        kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR, kit::InfoDictionary(settings));
        // The shared API manager is reset after the bundle is replaced, so it is rebuilt from this
        // test's settings with a 5-unit timeout.
        ZFAPIManager::resetSharedForTesting();
        ZFAPIManager::setTimeoutIntervalForTesting(5.0);
        m_delegate = std::make_shared<ZFAppDelegate>();
        auto application = ZFApplication::make();
        // Every URL the app opens is recorded and reported as opened, so tests compare m_opened
        // instead of leaving the process.
        application->setURLOpener([this](const std::string& url) {
            m_opened.push_back(url);
            return true;
        });
        m_harness->start(m_delegate, application);
    }

    // A fresh fetch of its own, once any fetch under way has ended.
    std::pair<bool, std::optional<kit::Error>> fetch()
    {
        // A completion that runs before updateCurrentQMBNotificationWithCompletion returns means
        // another fetch was under way. The test below shows such a call is answered at once as not
        // new. The loop then waits 0.05 and retries, up to 200 times, which is ten units in all.
        for (int attempt = 0; attempt < 200; ++attempt) {
            bool done = false;
            std::pair<bool, std::optional<kit::Error>> result;
            app().updateCurrentQMBNotificationWithCompletion([&](bool isNew, std::optional<kit::Error> error) {
                done = true;
                result = { isNew, std::move(error) };
            });
            // A completion that has not run yet belongs to this call's own fetch, so the harness
            // runs until it does.
            if (!done) {
                EXPECT_TRUE(m_harness->runUntil([&] { return done; }));
                return result;
            }
            // Another fetch is under way: give the network a moment.
            m_harness->runUntil([] { return false; }, 0.05);
        }
        ADD_FAILURE() << "the notice fetch never ended";
        return {};
    }

    Result push()
    {
        std::optional<Result> result;
        // A minimal push payload with an aps alert. If the completion never comes, the EXPECT
        // fails and NoData is returned.
        app().didReceiveRemoteNotification(*m_harness->application(), { { "aps", { { "alert", "x" } } } },
                                           [&](Result r) { result = r; });
        EXPECT_TRUE(m_harness->runUntil([&] { return result.has_value(); }));
        return result.value_or(Result::NoData);
    }

    // The activation of a user coming back to the application.
    void comeBack()
    {
        // Going to the background and back starts the activation's fetch. fetch() waits for it and
        // then makes one of its own, and the final advance lets any resulting alert appear.
        m_harness->enterBackground();
        m_harness->becomeActive();
        fetch(); // lets the activation's own fetch end first
        m_harness->advance(0.5);
    }

    std::shared_ptr<kit::AlertView> shownAlert()
    {
        // Waits up to 2 for an alert and then 0.5 more for its fade-in. It returns null when none
        // came, which callers assert against.
        m_harness->runUntil([&] { return app().currentQMBNotificationAlertView() != nullptr; }, 2.0);
        m_harness->advance(0.5); // the fade-in
        return app().currentQMBNotificationAlertView();
    }

    void answer(const std::shared_ptr<kit::AlertView>& alert, const std::string& title)
    {
        // Finds the button by its title rather than by a fixed index, taps its view and advances
        // 0.5 so the dismissal completes.
        for (long i = 0; i < alert->numberOfButtons(); ++i) {
            if (alert->buttonTitleAtIndex(i) == title) {
                ASSERT_TRUE(m_harness->tap(*alert->buttonViewAtIndex(i)));
                m_harness->advance(0.5);
                return;
            }
        }
        FAIL() << "no button " << title;
    }

    static std::optional<std::string> answered()
    {
        return kit::UserDefaults::standard().stringForKey(kLastRespondedNoticeKey);
    }

    ZFAppDelegate& app() { return *m_delegate; }

    std::vector<std::string> m_opened;
    std::unique_ptr<kit::testing::ScreenHarness> m_harness;

private:
    zorvane::ContentServer m_server { zorvane::demoDataDir() };
    std::shared_ptr<ZFAppDelegate> m_delegate;
    std::mutex m_mutex;
    zorvane::ContentServer::Response m_response;
    // Counts only notice-path requests, read and written under m_mutex.
    int m_notice_requests { 0 };
};

} // namespace

TEST_F(NoticeTest, ACompleteNoticeIsShownOnceAndNoThanksRecordsItsIdWithoutOpeningAnything)
{
    // n1 is first in the list, and its subject becomes the alert title. The cancel button is Read
    // More and the first other button is No Thanks.
    serve(json::array({ notice("n1", "Big news"), notice("n0") }));
    launch();

    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->title(), "Big news");
    EXPECT_EQ(alert->message(), "Content of n1");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Read More");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "No Thanks");
    // The whole n1 object, not just its id, is stored under the current-notice key.
    EXPECT_EQ(kit::UserDefaults::standard().objectForKey(kCurrentNoticeKey), notice("n1", "Big news"));

    // Still up across a trip to the background: no second alert is made.
    comeBack();
    // comeBack's fetch brings n1 again, which is not new, so the same alert stays.
    EXPECT_EQ(app().currentQMBNotificationAlertView(), alert);

    // No Thanks still records n1 as answered, while m_opened stays empty.
    answer(alert, "No Thanks");
    EXPECT_EQ(app().currentQMBNotificationAlertView(), nullptr);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(answered(), "n1");
    EXPECT_TRUE(m_opened.empty());

    // Once answered, n1 is not shown again on the next activation.
    comeBack();
    EXPECT_EQ(app().currentQMBNotificationAlertView(), nullptr);
}

TEST_F(NoticeTest, ReadMoreRecordsTheIdAndOpensTheNoticeLinkOutside)
{
    serve(json::array({ notice("n1") }));
    launch();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);

    answer(alert, "Read More");
    EXPECT_EQ(answered(), "n1");
    EXPECT_EQ(m_opened, std::vector<std::string> { "https://example.org/n1" });
    EXPECT_EQ(app().currentQMBNotificationAlertView(), nullptr);
}

TEST_F(NoticeTest, ReadMoreOpensOnlyALinkABrowserWouldReadAsAWebAddress)
{
    // Lets the launch's fetch end before the loop serves a notice for each link.
    launch();
    fetch(); // the launch's own fetch has ended
    const auto& links = kit::testing::hostileLinks();
    std::vector<std::string> expected;
    // Each link is served under a fresh id (h0, h1, ...), so every push brings new data and the
    // answer is recorded whatever the link. Only links marked web are expected to open, in
    // browserLinkText form. m_opened accumulates across iterations, so expected does too.
    for (size_t i = 0; i < links.size(); ++i) {
        SCOPED_TRACE(links[i].markup);
        json n = notice("h" + std::to_string(i));
        n["url"] = links[i].text;
        serve(json::array({ n }));
        EXPECT_EQ(push(), Result::NewData);
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        answer(alert, "Read More");
        EXPECT_EQ(answered(), "h" + std::to_string(i));
        if (links[i].web)
            expected.push_back(kit::browserLinkText(links[i].text));
        EXPECT_EQ(m_opened, expected);
    }
}

TEST_F(NoticeTest, ALongNoticeScrollsItsMessageAndKeepsBothButtonsOnScreen)
{
    std::string words;
    // 400 words with a period and line break after every fortieth (word39, word79, ...), giving
    // ten lines of text.
    for (int i = 0; i < 400; ++i)
        words += "word" + std::to_string(i) + (i % 40 == 39 ? ".\n" : " ");
    json n = notice("long");
    n["content"] = words;
    serve(json::array({ n }));
    launch();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    auto text = alert->textView();
    ASSERT_TRUE(text);

    // Converts each button's frame to window coordinates (a nullptr target) and checks that it
    // lies inside the given area.
    auto buttonsWithin = [&](const kit::Rect& area) {
        for (long i = 0; i < alert->numberOfButtons(); ++i) {
            auto button = alert->buttonViewAtIndex(i);
            const kit::Rect r = button->convertRectTo(button->bounds(), nullptr);
            EXPECT_TRUE(area.contains(r)) << alert->buttonTitleAtIndex(i);
        }
    };
    // In portrait and in landscape, both buttons must fit the window while the message stays
    // taller than its view and scrollable.
    for (auto orientation : { kit::InterfaceOrientation::Portrait, kit::InterfaceOrientation::LandscapeLeft }) {
        m_harness->rotate(orientation);
        m_harness->advance(1);
        buttonsWithin(m_harness->window()->bounds());
        EXPECT_GT(text->contentSize().height, text->bounds().height());
        EXPECT_TRUE(text->isScrollEnabled());
    }
    m_harness->rotate(kit::InterfaceOrientation::Portrait);
    m_harness->advance(1);
    // The artifacts directory is created first so the snapshot can be written.
    std::filesystem::create_directories(ZORVANE_ARTIFACTS_DIR);
    EXPECT_TRUE(m_harness->snapshotPNG(std::string(ZORVANE_ARTIFACTS_DIR) + "/long-notice.png"));

    // The message scrolls under a finger; the buttons stay where they are.
    const kit::Rect before = alert->buttonViewAtIndex(0)->convertRectTo(alert->buttonViewAtIndex(0)->bounds(), nullptr);
    // Drags from 10 above the text view's bottom to 10 below its top. The content offset must move
    // down while button 0 keeps its window frame.
    const kit::Rect t = text->convertRectTo(text->bounds(), nullptr);
    m_harness->drag({ t.midX(), t.maxY() - 10 }, { t.midX(), t.minY() + 10 });
    m_harness->advance(2);
    EXPECT_GT(text->contentOffset().y, 0);
    EXPECT_EQ(alert->buttonViewAtIndex(0)->convertRectTo(alert->buttonViewAtIndex(0)->bounds(), nullptr), before);

    answer(alert, "Read More");
    EXPECT_EQ(answered(), "long");
    EXPECT_EQ(m_opened, std::vector<std::string> { "https://example.org/long" });
}

TEST_F(NoticeTest, ANoticeAnsweredInAnEarlierRunIsAcceptedAnewButNotShown)
{
    // The key is written and synchronized before launch so the app finds n1 already answered when
    // it starts.
    kit::UserDefaults::standard().setString(kLastRespondedNoticeKey, "n1");
    kit::UserDefaults::standard().synchronize();
    serve(json::array({ notice("n1") }));
    launch();
    fetch();

    // n1 is still accepted as the current notice, but no alert appears because it was answered
    // earlier.
    ASSERT_TRUE(app().currentQMBNotification());
    EXPECT_EQ(app().currentQMBNotification()->at("id"), "n1");
    m_harness->advance(1);
    EXPECT_EQ(app().currentQMBNotificationAlertView(), nullptr);
}

// The current notice is n1 in every row; a row's answer must leave it so,
// and the user defaults with it.
TEST_F(NoticeTest, OnlyANewCompleteFirstNoticeReplacesTheCurrentOne)
{
    // Every row below answers not new. The first four come without error, and the rest carry an
    // error of the listed domain.
    serve(json::array({ notice("n1") }));
    launch();
    fetch();
    ASSERT_TRUE(app().currentQMBNotification());

    // incomplete lacks a url, and numericURL has a number where text is expected.
    json incomplete = notice("n2");
    incomplete.erase("url");
    json numericURL = notice("n2");
    numericURL["url"] = 7;
    struct Row {
        const char* what;
        std::string body;
        std::optional<std::string> errorDomain;
    };
    // In the second row, n3 is complete but comes second, so it does not count.
    const Row rows[] = {
        { "the same id with other texts", json::array({ notice("n1", "Changed") }).dump(), std::nullopt },
        { "a first notice without url", json::array({ incomplete, notice("n3") }).dump(), std::nullopt },
        { "a url that is not text", json::array({ numericURL }).dump(), std::nullopt },
        { "a first element that is not an object", R"(["n2"])", std::nullopt },
        { "an empty list", "[]", kNoticeErrorDomain },
        { "an object instead of a list", notice("n2").dump(), kNoticeErrorDomain },
        { "an empty response", "", kNoticeErrorDomain },
        { "a document that is not JSON", "[{\"id\":", kit::kJSONErrorDomain },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        serveRaw(row.body);
        auto [isNew, error] = fetch();
        EXPECT_FALSE(isNew);
        // Maps a missing error to nullopt so it can be compared with the row's expected domain.
        EXPECT_EQ(error ? std::optional(error->domain) : std::nullopt, row.errorDomain);
        // Errors in the notice domain carry code -1 and the format description.
        if (error && row.errorDomain == kNoticeErrorDomain) {
            EXPECT_EQ(error->code, -1);
            EXPECT_EQ(error->localizedDescription, "Data was in incorrect format.");
        }
        EXPECT_EQ(app().currentQMBNotification(), notice("n1"));
        EXPECT_EQ(kit::UserDefaults::standard().objectForKey(kCurrentNoticeKey), notice("n1"));
    }

    // A notice without id is new next to any current one.
    json anonymous = notice("");
    anonymous.erase("id");
    serve(json::array({ anonymous }));
    EXPECT_TRUE(fetch().first);
    EXPECT_EQ(app().currentQMBNotification(), anonymous);
}

TEST_F(NoticeTest, AFailedFetchShowsNothingAndKeepsNothing)
{
    // A reset connection fails in the URL error domain and leaves no current notice, no alert and
    // no stored key.
    serveRaw("", zorvane::ContentServer::Response::Fault::Reset);
    launch();
    auto [isNew, error] = fetch();
    EXPECT_FALSE(isNew);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, kit::kURLErrorDomain);
    m_harness->advance(1);
    EXPECT_FALSE(app().currentQMBNotification());
    EXPECT_EQ(app().currentQMBNotificationAlertView(), nullptr);
    EXPECT_FALSE(kit::UserDefaults::standard().hasKey(kCurrentNoticeKey));
}

TEST_F(NoticeTest, APushReportsWhatTheFetchBroughtAndShowsANewNotice)
{
    launch();
    fetch(); // the activation's empty list: nothing current

    struct Row {
        const char* what;
        std::string body;
        zorvane::ContentServer::Response::Fault fault;
        Result expected;
    };
    // Order matters: n1 is new only once, and the next row serves it again to get NoData. The
    // empty list and the reset connection fail, while the incomplete notice just brings no data.
    const Row rows[] = {
        { "an empty list", "[]", {}, Result::Failed },
        { "a reset connection", "", zorvane::ContentServer::Response::Fault::Reset, Result::Failed },
        { "a first notice", json::array({ notice("n1") }).dump(), {}, Result::NewData },
        { "the same notice again", json::array({ notice("n1") }).dump(), {}, Result::NoData },
        { "an incomplete notice", R"([{"id":"n2","subject":"s"}])", {}, Result::NoData },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        serveRaw(row.body, row.fault);
        EXPECT_EQ(push(), row.expected);
    }
    // The push that brought n1 showed it.
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Subject");
    EXPECT_EQ(alert->message(), "Content of n1");
}

TEST_F(NoticeTest, AFetchWhileOneIsUnderWayIsAnsweredAtOnceAsNotNewAndSendsNothing)
{
    // The gate holds the server's answer, keeping the activation's fetch in flight until it is
    // opened.
    auto held = std::make_shared<zorvane::ContentServer::Gate>();
    serveRaw(json::array({ notice("n1") }).dump(), {}, held);
    launch(); // the activation's fetch is now waiting for the server
    // Waits up to 60 for the one request that this in-flight fetch makes.
    ASSERT_TRUE(kit::testing::runUntil([&] { return noticeRequests() == 1; }, 60));

    bool answeredAtOnce = false;
    // The completion runs synchronously with not new and no error, which answeredAtOnce checks.
    app().updateCurrentQMBNotificationWithCompletion([&](bool isNew, std::optional<kit::Error> error) {
        answeredAtOnce = true;
        EXPECT_FALSE(isNew);
        EXPECT_FALSE(error);
    });
    EXPECT_TRUE(answeredAtOnce);

    std::optional<Result> pushed;
    // A push during the fetch also reports NoData at once.
    app().didReceiveRemoteNotification(*m_harness->application(), json::object(), [&](Result r) { pushed = r; });
    EXPECT_EQ(pushed, Result::NoData);

    // The first fetch still ends normally, and the flag is free again.
    held->open();
    ASSERT_TRUE(m_harness->runUntil([&] { return app().currentQMBNotificationAlertView() != nullptr; }));
    EXPECT_EQ(noticeRequests(), 1);
    // With the flag free, the next fetch sends a request (count 2) and finds the same n1, so it is
    // not new.
    serve(json::array({ notice("n1") }));
    EXPECT_FALSE(fetch().first);
    EXPECT_EQ(noticeRequests(), 2);
}

// The answer belongs to the notice the user saw, even when a newer one came
// in while the alert was up; the newer one is then shown in its turn.
TEST_F(NoticeTest, AnAnswerRecordsTheNoticeOnScreenNotOneThatReplacedItMeanwhile)
{
    serve(json::array({ notice("n1") }));
    launch();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);

    // n2 arrives while n1's alert is up. The push reports new data, but the alert on screen is
    // kept.
    serve(json::array({ notice("n2") }));
    EXPECT_EQ(push(), Result::NewData);
    EXPECT_EQ(app().currentQMBNotificationAlertView(), alert);

    // The answer records n1 and opens n1's link, not n2's.
    answer(alert, "Read More");
    EXPECT_EQ(answered(), "n1");
    EXPECT_EQ(m_opened, std::vector<std::string> { "https://example.org/n1" });

    // An explicit display call then shows n2 in a fresh alert.
    app().displayNewQMBNotificationIfNeeded();
    auto next = shownAlert();
    ASSERT_TRUE(next);
    EXPECT_NE(next, alert);
    EXPECT_EQ(next->message(), "Content of n2");
}
