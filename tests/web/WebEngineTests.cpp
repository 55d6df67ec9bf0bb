// Web views on the real browser engine, offscreen: the delegate's view of
// loads from a loopback server, and the engine's native view kept over its
// kit view in the desktop window.

#include "kit/foundation/Bundle.h"
#include "kit/network/URLSession.h"
#include "kit/platform/WebCompositing.h"
#include "kit/platform/WebEngineSurface.h"
#include "kit/platform/WebEngineVideoSurface.h"
#include "kit/platform/WebSurfaces.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/ui/ApplicationDelegate.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "kit/web/WebVideoView.h"
#include "kit/web/WebView.h"
#include "tools/contentserver/ContentServer.h"

#include <QSurface>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using zorvane::ContentServer;

// Records each delegate call as a string, in order, so tests can compare whole sequences: "should
// <url> other" (" ?" for any other navigation type), "start", "finish" and "fail <code>".
class Recorder : public kit::WebViewDelegate {
public:
    bool shouldStartLoadWithRequest(kit::WebView&, const kit::URL& url, kit::WebViewNavigationType type) override
    {
        events.push_back("should " + url.absoluteString()
                         + (type == kit::WebViewNavigationType::Other ? " other" : " ?"));
        // Refuses only URLs whose path is /blocked; every other request may start.
        return url.path() != "/blocked";
    }
    void webViewDidStartLoad(kit::WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(kit::WebView&) override { events.push_back("finish"); }
    void didFailLoadWithError(kit::WebView&, const kit::Error& error) override
    {
        events.push_back("fail " + std::to_string(error.code));
    }
    std::vector<std::string> events;
};

// Launches one window the size of the main screen with a single plain screen as root. Tests add
// their views to that screen's view and pass the window to WindowPresenter.
class OneScreen : public kit::ApplicationDelegate {
public:
    bool didFinishLaunching(kit::Application&, const kit::LaunchOptions&) override
    {
        window = kit::Window::make(kit::Screen::main().bounds());
        screen = kit::ViewController::make();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::ViewController> screen;
};

class WebEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Real engine surfaces are installed before any WebView is made, so the view made below
        // gets one; TearDown sets an empty surface factory again.
        kit::platform::installWebSurfaces();
        m_harness = std::make_unique<kit::testing::ScreenHarness>();
        m_delegate = std::make_shared<OneScreen>();
        m_harness->start(m_delegate);
        m_server.setHandler(
            [slow = m_slow](const ContentServer::Request& request) -> std::optional<ContentServer::Response> {
                ContentServer::Response response;
                response.contentType = "text/html";
                if (request.path == "/page") {
                    response.body = "<html><head><title>Local page</title></head><body>Hello</body></html>";
                    return response;
                }
                if (request.path == "/slow") {
                    // The response waits on the gate, so /slow stays unanswered until
                    // m_slow->open().
                    response.heldBy = slow;
                    response.body = "<p>late</p>";
                    return response;
                }
                // Any other path, /blocked included, gets no response from the handler.
                return std::nullopt;
            });
        ASSERT_TRUE(m_server.start());
        // A 200×120 web view at (20, 30) in the screen's view, reporting to the recorder.
        m_web = kit::WebView::make(kit::Rect(20, 30, 200, 120));
        m_web->setDelegate(m_recorder);
        m_delegate->screen->view()->addSubview(m_web);
    }
    void TearDown() override
    {
        // The web view leaves its superview and is released before the harness goes; only then
        // does the server stop and the surface factory get cleared.
        m_web->removeFromSuperview();
        m_web.reset();
        m_harness.reset();
        m_server.stop();
        kit::WebView::setSurfaceFactory({});
    }

    // Qt's events (the engine's reports) and the kit run loop, in real time.
    bool pumpUntil(const std::function<bool()>& condition, double seconds = 20)
    {
        // Runs the harness in real time until the condition holds or the seconds pass, and returns
        // whether it held. Given a condition that never holds, it simply lets that much time pass.
        return m_harness->runInRealTimeUntil(condition, seconds);
    }
    bool lastEventIs(const std::string& prefix)
    {
        const auto& e = m_recorder->events;
        // rfind from position 0 can only match at the start, so this checks that the last event
        // begins with prefix; false when nothing has been recorded.
        return !e.empty() && e.back().rfind(prefix, 0) == 0;
    }
    std::string url(const std::string& path) { return "http://" + m_server.hostAndPort() + path; }

    // "/slow" is answered only once the test opens this.
    std::shared_ptr<ContentServer::Gate> m_slow = std::make_shared<ContentServer::Gate>();
    ContentServer m_server;
    std::unique_ptr<kit::testing::ScreenHarness> m_harness;
    std::shared_ptr<OneScreen> m_delegate;
    std::shared_ptr<Recorder> m_recorder = std::make_shared<Recorder>();
    std::shared_ptr<kit::WebView> m_web;
};

TEST_F(WebEngineTest, DelegateHearsEachLoadFromRequestToEnd)
{
    m_web->loadRequest(*kit::URL::parse(url("/page")));
    // Each load is awaited by its last event, finish or fail, so a failed load ends the wait
    // instead of running to the timeout.
    ASSERT_TRUE(pumpUntil([&] { return lastEventIs("finish") || lastEventIs("fail"); }));
    EXPECT_EQ((std::vector<std::string> { "should " + url("/page") + " other", "start", "finish" }),
              m_recorder->events);
    EXPECT_EQ(url("/page"), m_web->currentURL()->absoluteString());
    EXPECT_EQ("Local page", m_web->pageTitle());

    // An HTML text without base: reported as a blank page.
    m_recorder->events.clear();
    m_web->loadHTMLString("<p>text</p>", std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return lastEventIs("finish") || lastEventIs("fail"); }));
    // With no base URL, the delegate is asked about about:blank.
    EXPECT_EQ((std::vector<std::string> { "should about:blank other", "start", "finish" }), m_recorder->events);

    // Refused by the delegate: nothing starts.
    m_recorder->events.clear();
    m_web->loadRequest(*kit::URL::parse(url("/blocked")));
    // One second with no exit condition gives the engine time to report any further event.
    pumpUntil([] { return false; }, 1.0);
    EXPECT_EQ((std::vector<std::string> { "should " + url("/blocked") + " other" }), m_recorder->events);
}

TEST_F(WebEngineTest, ReplacedLoadIsCancelledAndAnUnreachableServerFails)
{
    m_web->loadRequest(*kit::URL::parse(url("/slow")));
    // Once the slow load has started, its answer is held by the gate, so the HTML load below
    // replaces a load still in progress.
    ASSERT_TRUE(pumpUntil([&] { return lastEventIs("start"); }));
    m_web->loadHTMLString("<p>instead</p>", std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return lastEventIs("finish"); }));
    const auto& e = m_recorder->events;
    // The replaced load fails with -999 after the new load is asked about and before the new one
    // starts.
    EXPECT_EQ((std::vector<std::string> { "should " + url("/slow") + " other", "start", "should about:blank other",
                                          "fail -999", "start", "finish" }),
              e);
    // The server's late answer changes nothing.
    m_slow->open();
    // A second after the gate opens, the list still holds exactly the six events above.
    pumpUntil([] { return false; }, 1.0);
    EXPECT_EQ(6u, e.size());

    m_recorder->events.clear();
    // The address is built while the server still listens; after stop() nothing answers it.
    const std::string closed = url("/page");
    m_server.stop();
    m_web->loadRequest(*kit::URL::parse(closed));
    ASSERT_TRUE(pumpUntil([&] { return lastEventIs("fail") || lastEventIs("finish"); }));
    // e refers to the recorder's events, so on failure the message prints the current list.
    EXPECT_EQ("fail " + std::to_string(-1004), m_recorder->events.back()) << ::testing::PrintToString(e);
}

TEST_F(WebEngineTest, AFrameThatGetsNoAnswerFailsThePageOnlyWhenAsked)
{
    // Nothing listens on port 1.
    const std::string page = "<iframe src='http://127.0.0.1:1/embed' width='100' height='50'></iframe>"
                             "<iframe src='"
        + url("/page") + "' width='100' height='50'></iframe>";
    // Counts the recorded events that begin with "fail".
    auto failures = [&] {
        return std::count_if(m_recorder->events.begin(), m_recorder->events.end(),
                             [](const std::string& e) { return e.rfind("fail", 0) == 0; });
    };
    m_web->loadHTMLString(page, std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return lastEventIs("finish"); }));
    // Two more seconds give the port-1 frame time to give up. With frame reports off, none of that
    // reaches the delegate.
    pumpUntil([] { return false; }, 2.0);
    EXPECT_EQ(failures(), 0) << "not watched: the engine's own error shows in the frame";

    // From here on, frame failures are reported to the delegate as well.
    m_web->setReportsFrameFailures(true);
    m_recorder->events.clear();
    m_web->loadHTMLString(page, std::nullopt);
    // The wait ends at the first failure, wherever it falls among the other events.
    ASSERT_TRUE(pumpUntil([&] { return failures() > 0; }));
    EXPECT_NE(std::find(m_recorder->events.begin(), m_recorder->events.end(),
                        "fail " + std::to_string(kit::kURLErrorCannotConnectToHost)),
              m_recorder->events.end());
    // The frame that loaded fails nothing.
    pumpUntil([] { return false; }, 1.0);
    // Exactly one failure, from the port-1 frame; the frame served from /page adds none.
    EXPECT_EQ(failures(), 1);
}

TEST_F(WebEngineTest, NativeViewCoversItsViewInTheDesktopWindow)
{
    // Shows the window in a desktop widget, which the engine view is expected to take as its
    // parent.
    kit::platform::WindowPresenter presenter(m_delegate->window);
    // One widget pixel per point, whatever size would fit the screen.
    const kit::Size points = m_delegate->window->bounds().size;
    presenter.resize(int(points.width), int(points.height));
    presenter.show();
    // The cast is null unless installWebSurfaces gave this view a real engine surface.
    auto* surface = dynamic_cast<kit::platform::WebEngineSurface*>(m_web->surface());
    ASSERT_TRUE(surface);
    QWidget* native = surface->engineView();
    // The web view's bounds in window coordinates, truncated to whole pixels, which at one pixel
    // per point is where the native view must sit. For example, a 150×90 frame at (40, 200) in a
    // view at the window's origin gives QRect(40, 200, 150, 90).
    const auto expected = [&] {
        const kit::Rect r = m_web->convertRectTo(m_web->bounds(), nullptr);
        return QRect(int(r.origin.x), int(r.origin.y), int(r.size.width), int(r.size.height));
    };
    // Each change is checked by waiting up to five seconds of real time, so the native view may
    // follow on a later turn of the loop.
    ASSERT_TRUE(pumpUntil([&] { return native->isVisible(); }, 5));
    EXPECT_EQ(&presenter, native->parentWidget());
    EXPECT_EQ(expected(), native->geometry());

    m_web->setFrame(kit::Rect(40, 200, 150, 90));
    ASSERT_TRUE(pumpUntil([&] { return native->geometry() == expected(); }, 5));

    // Hiding the screen's view, an ancestor of the web view, hides the native view too; showing it
    // again brings it back.
    m_delegate->screen->view()->setHidden(true);
    ASSERT_TRUE(pumpUntil([&] { return !native->isVisible(); }, 5));
    m_delegate->screen->view()->setHidden(false);
    ASSERT_TRUE(pumpUntil([&] { return native->isVisible(); }, 5));
    // Leaving the window hides the native view.
    m_web->removeFromSuperview();
    ASSERT_TRUE(pumpUntil([&] { return !native->isVisible(); }, 5));
    // Back in the window (a screen shown again), it follows once more.
    m_delegate->screen->view()->addSubview(m_web);
    ASSERT_TRUE(pumpUntil([&] { return native->isVisible(); }, 5));
    m_web->setFrame(kit::Rect(0, 100, 100, 100));
    ASSERT_TRUE(pumpUntil([&] { return native->geometry() == expected(); }, 5));
}

TEST(WebCompositingTest, SoftwareRasterizersAreToldFromGraphicsCards)
{
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        { "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "softpipe", true },
        { "Mesa X11 Software Rasterizer", true },
        { "Google SwiftShader", true },
        { "", true },
        { "  ", true },
        { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false },
        { "AMD Radeon RX 6600 (navi23, LLVM 15.0.7, DRM 3.49, 6.1.0)", false },
    };
    // Each failing case prints its renderer string.
    for (const auto& c : cases)
        EXPECT_EQ(c.software, kit::platform::isSoftwareRenderer(c.renderer)) << c.renderer;
}

// Without a graphics card (as here), a page shown in the desktop window
// leaves the window's own drawing on the raster path: it is not switched
// over to OpenGL, which would be software GL for every frame.
TEST_F(WebEngineTest, APageLeavesTheWindowOnTheRasterPathWithoutAGraphicsCard)
{
    kit::platform::WindowPresenter presenter(m_delegate->window);
    const kit::Size points = m_delegate->window->bounds().size;
    presenter.resize(int(points.width), int(points.height));
    presenter.show();
    // Waits until the presenter has a native window, so that its surface type can be read later.
    ASSERT_TRUE(pumpUntil([&] { return presenter.windowHandle() && presenter.windowHandle()->handle(); }, 5));
    m_web->loadRequest(*kit::URL::parse(url("/page")));
    ASSERT_TRUE(pumpUntil([&] { return lastEventIs("finish"); }));
    auto* surface = dynamic_cast<kit::platform::WebEngineSurface*>(m_web->surface());
    ASSERT_TRUE(surface);
    ASSERT_TRUE(pumpUntil([&] { return surface->engineView()->isVisible(); }, 5));
    // Half a second more after the page appears, so a change of surface type made after that point
    // would be visible to the check.
    m_harness->runInRealTimeUntil([] { return false; }, 0.5);
    // Where the chosen compositing is not Software, the check does not apply and the test is
    // skipped.
    if (kit::platform::chooseWebCompositing() != kit::platform::WebCompositing::Software)
        GTEST_SKIP() << "this machine composes web pages on its graphics card";
    ASSERT_TRUE(presenter.windowHandle());
    EXPECT_EQ(QSurface::RasterSurface, presenter.windowHandle()->surfaceType());
}

TEST_F(WebEngineTest, EmbeddedPlayerPlaysItsPageInAnEngineViewOfItsOwn)
{
    // An iframe attachment pointing at /page with no extra attributes.
    auto attachment = std::make_shared<kit::TextAttachment>(kit::TextAttachmentKind::Iframe,
                                                            kit::URL::parse(url("/page")),
                                                            std::map<std::string, std::string> {});
    auto player = kit::WebVideoView::make(kit::Rect(0, 0, 160, 90), attachment);
    m_delegate->screen->view()->addSubview(player);
    // The player must get the video variant of the engine surface, not a plain one.
    ASSERT_TRUE(dynamic_cast<kit::platform::WebEngineVideoSurface*>(player->surface()));
    // The test passes once the server has seen a request for /page.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& r : m_server.requests())
            if (r.path == "/page")
                return true;
        return false;
    }));
    player->removeFromSuperview();
}

} // namespace
