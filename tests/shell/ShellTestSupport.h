#pragma once

#include "app/shell/ZFAppDelegate.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "tools/contentserver/ContentServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZFMenuViewController;
class ZFNavigationController;
namespace kit {
class Button;
class View;
}

// The real application, headless on the virtual clock, talking to a
// loopback content server (the demo content unless a handler answers).
class ShellTest : public ::testing::Test {
protected:
    static constexpr const char* kServerHost = "<server>";

    void SetUp() override;
    void TearDown() override;

    // Starts the server and the application. `delegate` replaces the plain
    // ZFAppDelegate (to watch the launch); `settings` adds settings-file keys,
    // where the value kServerHost stands for the server's host and port.
    void launch(std::shared_ptr<ZFAppDelegate> delegate = nullptr, nlohmann::json settings = nlohmann::json::object());

    ZFAppDelegate& app() { return *m_delegate; }
    ZFMenuViewController& menu();
    kit::testing::ScreenHarness& harness() { return *m_harness; }
    zorvane::ContentServer& server() { return m_server; }
    // The server answers the notice list empty, so no notice alert lies
    // over the screens; everything else is the demo content.
    void serveNoNotices();
    // For a handler of the server's: the empty notice list when `request`
    // asks for the notices, else nothing.
    static std::optional<zorvane::ContentServer::Response> noNotices(const zorvane::ContentServer::Request& request);

    // The "⠺Menu" button of a stack's first screen, if it has one.
    std::shared_ptr<kit::Button> menuButton(const ZFNavigationController& stack);
    // Opens the menu with its button and lets the animation end.
    void openMenu();
    // Taps the open menu's Settings row and lets the presentation end.
    void tapSettingsRow();
    // Lets a show, hide or switch animation end.
    void settle(double seconds = 1.0);

    static std::string artifactPath(const std::string& name);

private:
    zorvane::ContentServer m_server { zorvane::demoDataDir() };
    std::unique_ptr<kit::testing::ScreenHarness> m_harness;
    std::shared_ptr<ZFAppDelegate> m_delegate;
};

// A random source answering `values` in turn, then the last one for ever.
void useRandomSequence(std::vector<uint32_t> values);
