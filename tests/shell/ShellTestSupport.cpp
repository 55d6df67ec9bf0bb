#include "ShellTestSupport.h"

#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFViewController.h"
#include "app/shell/ZFApplication.h"
#include "app/shell/ZFMenuViewController.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Random.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/store/Store.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/TableView.h"

#include <ctime>
#include <filesystem>
#include <mutex>

void ShellTest::SetUp()
{
    ZFFeedManager::setWatchedHostForTesting("no-such-host.invalid");
    m_harness = std::make_unique<kit::testing::ScreenHarness>();
    // The demo content is dated around today: so is the application's clock.
    if (auto virtualClock = std::dynamic_pointer_cast<kit::VirtualClock>(kit::sharedClock()))
        virtualClock->setNow(double(std::time(nullptr)));
}

void ShellTest::TearDown()
{
    m_harness.reset();
    m_delegate.reset();
    m_server.stop();
}

void ShellTest::launch(std::shared_ptr<ZFAppDelegate> delegate, nlohmann::json settings)
{
    ASSERT_TRUE(m_server.start());
    for (auto& [key, value] : settings.items())
        if (value == kServerHost)
            value = m_server.hostAndPort();
    settings["ZFRootHostname"] = m_server.hostAndPort();
    settings["ZFRootHostIsHTTPS"] = false;
    kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR, kit::InfoDictionary(settings));
    ZFAPIManager::resetSharedForTesting();
    ZFAPIManager::setTimeoutIntervalForTesting(5.0);
    // The demo server's notice would cover the screen with its alert; these
    // tests are about the menu, so it counts as answered already.
    kit::UserDefaults::standard().setString("LAST_RESPONDED_QMB_NOTIFICATION", "zorvane-notice-2");
    m_delegate = delegate ? std::move(delegate) : std::make_shared<ZFAppDelegate>();
    m_harness->start(m_delegate, ZFApplication::make());
}

ZFMenuViewController& ShellTest::menu()
{
    return *app().menuController();
}

std::shared_ptr<kit::Button> ShellTest::menuButton(const ZFNavigationController& stack)
{
    const auto& root = stack.viewControllers().front();
    root->view();
    for (const auto& item : root->navigationItem()->leftBarButtonItems())
        if (auto button = std::dynamic_pointer_cast<kit::Button>(item->customView()))
            return button;
    return nullptr;
}

void ShellTest::openMenu()
{
    auto stack = std::dynamic_pointer_cast<ZFNavigationController>(
        app().sideMenuViewController()->contentViewController());
    ASSERT_TRUE(stack);
    auto button = menuButton(*stack);
    ASSERT_TRUE(button);
    ASSERT_TRUE(harness().tap(*button));
    settle();
}

void ShellTest::tapSettingsRow()
{
    auto table = menu().tableView();
    table->layoutIfNeeded();
    auto settingsRow = table->cellForRowAtIndexPath({ 1, 0 });
    ASSERT_TRUE(settingsRow);
    ASSERT_TRUE(harness().tap(*settingsRow));
    settle();
}

void ShellTest::serveNoNotices()
{
    server().setHandler(&ShellTest::noNotices);
}

std::optional<zorvane::ContentServer::Response> ShellTest::noNotices(const zorvane::ContentServer::Request& request)
{
    if (request.path != "/mobile-notifications.json")
        return std::nullopt;
    zorvane::ContentServer::Response response;
    response.contentType = "application/json";
    response.body = "[]";
    return response;
}

void ShellTest::settle(double seconds)
{
    harness().advance(seconds);
}

std::string ShellTest::artifactPath(const std::string& name)
{
    std::filesystem::create_directories(ZORVANE_ARTIFACTS_DIR);
    return (std::filesystem::path(ZORVANE_ARTIFACTS_DIR) / name).string();
}

void useRandomSequence(std::vector<uint32_t> values)
{
    auto state = std::make_shared<std::pair<std::mutex, std::vector<uint32_t>>>();
    state->second = std::move(values);
    auto next = std::make_shared<size_t>(0);
    kit::setRandomSourceForTesting([state, next]() -> uint32_t {
        std::lock_guard lock(state->first);
        const auto& v = state->second;
        if (v.empty())
            return 0;
        const size_t i = std::min(*next, v.size() - 1);
        ++*next;
        return v[i];
    });
}
