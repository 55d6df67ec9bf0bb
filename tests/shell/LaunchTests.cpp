// Launch, becoming active, the background and screen switching, on the real
// application against the loopback content server.

#include "ShellTestSupport.h"

#include "app/about/ZFAboutViewController.h"
#include "app/comics/ZFComicsViewController.h"
#include "app/dashboard/ZFDashboardViewController.h"
#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"
#include "app/news/ZFNewsViewController.h"
#include "app/screenbase/ZFMenuItemType.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/shell/ZFMenuViewController.h"
#include "app/shorts/ZFShortsViewController.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/services/BackendClient.h"
#include "kit/services/RemoteNotifications.h"
#include "kit/store/Store.h"
#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace {

// Records what the launch found at each of its steps.
class WatchedDelegate : public ZFAppDelegate {
public:
    // events records each callback in order; the flags are sampled inside didFinishLaunching.
    // windowExistedBeforeBuilding starts true, so false can only come from that callback finding
    // no window.
    std::vector<std::string> events;
    bool storeOpenWhenBuilding { false };
    bool windowExistedBeforeBuilding { true };

    bool willFinishLaunching(kit::Application& a, const kit::LaunchOptions& o) override
    {
        events.push_back("willFinish");
        return ZFAppDelegate::willFinishLaunching(a, o);
    }
    bool didFinishLaunching(kit::Application& a, const kit::LaunchOptions& o) override
    {
        events.push_back("didFinish");
        // Both are read before the base class runs, so they show the state it starts from.
        storeOpenWhenBuilding = kit::store::Store::isSetUp();
        windowExistedBeforeBuilding = window() != nullptr;
        return ZFAppDelegate::didFinishLaunching(a, o);
    }
    void didBecomeActive(kit::Application& a) override
    {
        events.push_back("active");
        ZFAppDelegate::didBecomeActive(a);
    }
    void didRegisterForRemoteNotifications(kit::Application& a, const std::string& token) override
    {
        events.push_back("token");
        ZFAppDelegate::didRegisterForRemoteNotifications(a, token);
    }
};

// True only for a non-null stack holding exactly one screen, which must be of type T; a pushed
// screen makes it false.
template<typename T>
bool rootIs(const std::shared_ptr<ZFNavigationController>& stack)
{
    return stack && stack->viewControllers().size() == 1
        && std::dynamic_pointer_cast<T>(stack->viewControllers().front()) != nullptr;
}

std::string titleOf(const std::shared_ptr<ZFNavigationController>& stack)
{
    // A root that is not a ZFViewController, or that has no title label, yields a marker string,
    // so a mismatch shows up in the failure message.
    auto root = std::dynamic_pointer_cast<ZFViewController>(stack->viewControllers().front());
    return root && root->titleLabel() ? root->titleLabel()->text() : "<no title label>";
}

} // namespace

TEST_F(ShellTest, LaunchOpensTheStoreFirstThenBuildsTheTreeWithTheDashboardShowingAndTheMenuClosed)
{
    auto watched = std::make_shared<WatchedDelegate>();
    launch(watched);

    // Only the first three events are compared, since the token callback may arrive at any point;
    // with fewer than three, the whole list is compared so the failure shows what did arrive.
    EXPECT_EQ(watched->events.size() >= 3 ? std::vector(watched->events.begin(), watched->events.begin() + 3)
                                          : watched->events,
              (std::vector<std::string> { "willFinish", "didFinish", "active" }));
    EXPECT_TRUE(watched->storeOpenWhenBuilding);
    // The window must be created by didFinishLaunching itself, and the store must already be open
    // by then.
    EXPECT_FALSE(watched->windowExistedBeforeBuilding);

    auto side = app().sideMenuViewController();
    ASSERT_TRUE(side);
    EXPECT_EQ(side->contentViewController(), app().dashboardController());
    EXPECT_EQ(side->leftMenuViewController(), app().menuController());
    EXPECT_FALSE(side->isMenuVisible());
    EXPECT_EQ(harness().window(), app().window());
    EXPECT_EQ(app().window()->rootViewController(), side);
    EXPECT_EQ(app().window()->backgroundColor(), kit::Color::white());

    EXPECT_TRUE(rootIs<ZFDashboardViewController>(app().dashboardController()));
    EXPECT_TRUE(rootIs<ZFComicsViewController>(app().comicsController()));
    EXPECT_TRUE(rootIs<ZFShortsViewController>(app().shortsController()));
    EXPECT_TRUE(rootIs<ZFNewsViewController>(app().newsController()));
    EXPECT_TRUE(rootIs<ZFAboutViewController>(app().aboutController()));
    EXPECT_EQ(app().dashboardController()->viewControllers().front()->nibName(), "ZFDashboardViewController-iPhone");

    // The container's settings.
    EXPECT_TRUE(side->isContentViewShadowEnabled());
    EXPECT_EQ(side->contentViewShadowColor(), kit::Color::black());
    EXPECT_EQ(side->contentViewShadowOffset(), kit::Size(0, 0));
    EXPECT_DOUBLE_EQ(side->contentViewShadowOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(side->contentViewShadowRadius(), 12);
    EXPECT_TRUE(side->isPanGestureEnabled());
    EXPECT_EQ(side->delegate().lock().get(), static_cast<kit::SideMenuViewControllerDelegate*>(&app()));

    EXPECT_TRUE(app().backgroundQueue()->label().ends_with(".background"));
    EXPECT_EQ(harness().application()->registeredNotificationTypes(), 7u);
    // The kept push token reaches the backend client, once.
    ASSERT_TRUE(harness().runUntil([&] { return kit::BackendClient::shared()->storedDeviceToken().size() == 32; }));
    EXPECT_EQ(kit::BackendClient::shared()->storedDeviceToken(), kit::RemoteNotifications::deviceToken());
    EXPECT_EQ(kit::BackendClient::shared()->currentInstallation()->channels(), std::vector<std::string> { "" });
    // A single token callback shows the token was delivered only once.
    EXPECT_EQ(std::count(watched->events.begin(), watched->events.end(), "token"), 1);
}

TEST_F(ShellTest, ScreenTitlesAreTheNormalOnesAndTheDashboardHasNone)
{
    launch();
    EXPECT_EQ(titleOf(app().dashboardController()), "");
    EXPECT_EQ(titleOf(app().comicsController()), "Comics");
    EXPECT_EQ(titleOf(app().shortsController()), "Shorts");
    EXPECT_EQ(titleOf(app().newsController()), "News");
    EXPECT_EQ(titleOf(app().aboutController()), "About/Help");
}

TEST_F(ShellTest, BecomingActiveMergesTheDemoFeedsAndAsksTheSupportDeskForItsUnreadCount)
{
    std::atomic<int> unreadAsked { 0 };
    // Only the unread-count path gets an answer, a count of 2; for every other path the handler
    // returns nullopt rather than answering.
    server().setHandler(
        [&](const zorvane::ContentServer::Request& r) -> std::optional<zorvane::ContentServer::Response> {
            if (r.path != "/api/v1/unread-count")
                return std::nullopt;
            ++unreadAsked;
            zorvane::ContentServer::Response answer;
            answer.contentType = "application/json";
            answer.body = R"({"unread": 2})";
            return answer;
        });
    // The desk lives on the same loopback server.
    launch(
        nullptr,
        { { "SupportDeskHost", kServerHost }, { "SupportDeskAppKey", "key" }, { "SupportDeskAppSecret", "secret" } });

    // Scans the server's request log for an exact path match.
    auto requested = [&](const std::string& path) {
        for (const auto& r : server().requests())
            if (r.path == path)
                return true;
        return false;
    };
    ASSERT_TRUE(harness().runUntil(
        [&] { return requested("/mobile-xml-news.php") && requested("/mobile-xml-comics.php"); }, 30));
    // Merging is judged through the store: within 30 s, the default context must hold at least one
    // news item and more than 100 media items.
    ASSERT_TRUE(harness().runUntil(
        [&] {
            auto context = kit::store::Store::defaultContext();
            return kit::store::Store::findAll("NewsItem", std::nullopt, context).size() > 0
                && kit::store::Store::findAll("MediaItem", std::nullopt, context).size() > 100;
        },
        30));
    ASSERT_TRUE(harness().runUntil([&] { return kit::SupportDeskClient::shared()->unreadCount() == 2; }, 30));
    EXPECT_GE(unreadAsked.load(), 1);
}

TEST_F(ShellTest, MenuTitlesFollowTheTableAndTakeTheVulgarFormOnlyWhenAskedWhileVulgarModeIsOn)
{
    launch();
    struct Case {
        ZFMenuItemType item;
        std::optional<std::string> normal, vulgar;
    };
    // Items 0 to 4 have both forms; 5 and -1 lie outside the table and give no title either way.
    const Case cases[] = {
        { 0, "Dashboard", "Assboard" },     { 1, "News", "Poos" },
        { 2, "Comics", "Cumics" },          { 3, "Shorts", "Sharts" },
        { 4, "About/Help", "Aboot/Help" },  { 5, std::nullopt, std::nullopt },
        { -1, std::nullopt, std::nullopt },
    };
    for (bool on : { false, true }) {
        // The mode is reset after each change of the setting. The vulgar form must appear only
        // when the call asks for it while the setting is on; otherwise the normal title comes
        // back.
        kit::UserDefaults::standard().setBool(kVulgarMenuKey, on);
        ZFVulgarMode::resetVulgarity();
        for (const auto& c : cases) {
            EXPECT_EQ(menuTitleForItem(c.item, true), on ? c.vulgar : c.normal) << c.item << " " << on;
            EXPECT_EQ(menuTitleForItem(c.item, false), c.normal) << c.item << " " << on;
        }
    }
    // Out-of-range items give no controller either.
    EXPECT_EQ(app().viewControllerForItem(5), nullptr);
    EXPECT_EQ(app().viewControllerForItem(-1), nullptr);
}

TEST_F(ShellTest, SwitchingStacksKeepsWhatWasPushedOnThemAndSettingTheSameStackAgainClosesTheMenu)
{
    launch();
    auto page = kit::ViewController::make<ZFComicsViewController>();
    app().switchToControllerForItem(ZFMenuItemComics, false);
    // The page is pushed without animation; after switching to news and back, it must still be on
    // top of the comics stack with its view in the window.
    ASSERT_TRUE(app().comicsController()->pushViewController(page, false));
    app().switchToControllerForItem(ZFMenuItemNews, true);
    settle();
    EXPECT_EQ(app().sideMenuViewController()->contentViewController(), app().newsController());
    app().switchToControllerForItem(ZFMenuItemComics, true);
    settle();
    EXPECT_EQ(app().sideMenuViewController()->contentViewController(), app().comicsController());
    EXPECT_EQ(app().comicsController()->topViewController(), page);
    EXPECT_EQ(page->viewIfLoaded()->window(), harness().window());
    // The news stack's view is out of the window again.
    EXPECT_EQ(app().newsController()->viewIfLoaded()->window(), nullptr);

    app().showNavigationMenu();
    settle();
    ASSERT_TRUE(app().sideMenuViewController()->isMenuVisible());
    // Choosing the stack already shown while the menu is open closes the menu and leaves the
    // content unchanged.
    app().switchToControllerForItem(ZFMenuItemComics, true);
    settle();
    EXPECT_FALSE(app().sideMenuViewController()->isMenuVisible());
    EXPECT_EQ(app().sideMenuViewController()->contentViewController(), app().comicsController());
}

TEST_F(ShellTest, EnteringTheBackgroundOutsideTheSpaceSceneChangesNothing)
{
    launch();
    // The dashboard fills in as the feeds and its pictures arrive; compare
    // from a screen that has stopped changing (half a second of frames).
    QImage before = harness().snapshot();
    // Counts identical snapshots in a row, starting over on any change; the wait ends at 30 in a
    // row or after 30 s.
    int unchanged = 0;
    harness().runUntil(
        [&] {
            QImage now = harness().snapshot();
            unchanged = now == before ? unchanged + 1 : 0;
            before = std::move(now);
            return unchanged >= 30;
        },
        30.0);
    // After entering the background, the state must be Background, the dashboard must still be the
    // content, and the screen must match the settled snapshot exactly.
    harness().enterBackground();
    EXPECT_EQ(harness().application()->applicationState(), kit::ApplicationState::Background);
    EXPECT_EQ(app().sideMenuViewController()->contentViewController(), app().dashboardController());
    EXPECT_EQ(harness().snapshot(), before);
}
