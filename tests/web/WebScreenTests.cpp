// The HTML page screen, the in-application browser and the movie player,
// on fake engine surfaces: what they ask the engine to load and how they
// answer its reports.

#include "ScreenFixture.h"

#include "app/screenbase/ZFWebViewController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationItem.h"
#include "kit/web/MoviePlayerController.h"
#include "kit/web/WebBrowserViewController.h"

#include <string>
#include <vector>

namespace {

// Returns null for a null view or for a surface that is not a FakeWebSurface, so tests can ASSERT
// on the result.
FakeWebSurface* surfaceOf(const std::shared_ptr<kit::WebView>& view)
{
    return view ? dynamic_cast<FakeWebSurface*>(view->surface()) : nullptr;
}

class WebPageScreenTest : public ScreenFixture {
protected:
    // Pushes a new page screen, animated, and settles the push. The block is set only when
    // non-empty, so {} leaves the screen without one.
    std::shared_ptr<ZFWebViewController> pushPage(std::function<std::string()> block)
    {
        auto page = kit::ViewController::make<ZFWebViewController>();
        if (block)
            page->setContentBlock(std::move(block));
        stack().pushViewController(page, true);
        settle();
        return page;
    }
};

TEST_F(WebPageScreenTest, AsksItsBlockOnEveryAppearanceAndLoadsTheTextWithoutBase)
{
    start(kit::ViewController::make());
    // Counts the calls, and each call's text carries its count, so the loaded HTML shows which
    // call produced it.
    int calls = 0;
    auto page = pushPage([&] { return "<p>page " + std::to_string(++calls) + "</p>"; });
    ASSERT_TRUE(page->webView());
    auto* surface = surfaceOf(page->webView());
    ASSERT_TRUE(surface);
    EXPECT_EQ(1, calls);
    ASSERT_EQ(1u, surface->loads.size());
    EXPECT_EQ("<p>page 1</p>", surface->loads[0].html);
    // No base URL is passed with the text.
    EXPECT_FALSE(surface->loads[0].url);
    EXPECT_EQ(kit::Color::black(), page->webView()->backgroundColor());
    // The players in these pages are scripts.
    EXPECT_TRUE(surface->javaScript);
    // The interface file's web view fills the screen.
    EXPECT_EQ(page->view()->bounds(), page->webView()->frame());

    // Popping and pushing the same controller again is a new appearance, so the block runs a
    // second time and the surface gets "<p>page 2</p>".
    stack().popViewController(true);
    settle();
    stack().pushViewController(page, true);
    settle();
    EXPECT_EQ(2, calls);
    EXPECT_EQ("<p>page 2</p>", surface->lastHTML());
}

TEST_F(WebPageScreenTest, WithoutBlockShowsBlackAndLoadsNothing)
{
    start(kit::ViewController::make());
    auto page = pushPage({});
    auto* surface = surfaceOf(page->webView());
    // Passes whether the view got no fake surface at all or got one with no loads.
    EXPECT_TRUE(!surface || surface->loads.empty());
    EXPECT_EQ(kit::Color::black(), page->webView()->backgroundColor());
}

TEST_F(WebPageScreenTest, FailuresShowTheErrorPageButACancelledLoadChangesNothing)
{
    start(kit::ViewController::make());
    auto page = pushPage([] { return std::string("<p>short</p>"); });
    auto* surface = surfaceOf(page->webView());
    ASSERT_TRUE(surface);

    // A cancelled failure leaves the single load as it is, with the block's text last.
    surface->fail(kit::WebView::kErrorCancelled);
    EXPECT_EQ(1u, surface->loads.size());
    EXPECT_EQ("<p>short</p>", surface->lastHTML());

    // Any other code loads the error page as a second load, again without a base URL; its expected
    // length of 176 pins the exact text.
    surface->fail(-1004);
    ASSERT_EQ(2u, surface->loads.size());
    EXPECT_EQ(std::string(ZFWebViewController::kErrorPageHTML), surface->lastHTML());
    EXPECT_EQ(176u, std::string(ZFWebViewController::kErrorPageHTML).size());
    EXPECT_FALSE(surface->loads.back().url);

    // Rotating keeps the page; the next appearance builds it again.
    page->willAnimateRotationToInterfaceOrientation(kit::InterfaceOrientation::LandscapeLeft, 0.3);
    EXPECT_EQ(2u, surface->loads.size());
}

class BrowserTest : public ScreenFixture {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because it makes the harness that start() and
        // application() use.
        ScreenFixture::SetUp();
        start(kit::ViewController::make());
        // URLs handed to the desktop are recorded in opened and reported as opened.
        harness().application()->setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    std::vector<std::string> opened;
};

TEST_F(BrowserTest, PushedBrowserLoadsItsURLTintsTheBarWhileShownAndGoesBackAndForth)
{
    auto bar = stack().navigationBar();
    // The bar's own tint is kept so the pop at the end can be checked against it.
    const auto before = bar->barTintColor();
    auto url = *kit::URL::parse("http://example.test/store?id=1");
    auto browser = kit::WebBrowserViewController::make(url, kit::WebBrowserViewController::Mode::Navigation);
    const auto orange = kit::Color::rgb255(240, 148, 37);
    browser->setBarStyle(kit::BarStyle::Default);
    browser->setBarTintColor(orange);
    stack().pushViewController(browser, true);
    settle();

    auto* surface = surfaceOf(browser->webView());
    ASSERT_TRUE(surface);
    ASSERT_EQ(1u, surface->loads.size());
    EXPECT_EQ(url, surface->loads[0].url);
    EXPECT_EQ(orange, bar->barTintColor());
    // Nothing has finished loading yet, so going back is not offered.
    EXPECT_FALSE(browser->backButton()->isEnabled());

    // The fake surface now claims a history and a title, and surfaceDidFinish makes the browser
    // read them into the back button and the navigation item.
    surface->backAvailable = true;
    surface->title = "The Store";
    browser->webView()->surfaceDidFinish();
    EXPECT_TRUE(browser->backButton()->isEnabled());
    EXPECT_EQ("The Store", browser->navigationItem()->title());
    ASSERT_TRUE(harness().tap(*browser->backButton()));
    // A tap on back calls the surface's go-back once, and a tap on reload reloads once.
    EXPECT_EQ(1, surface->backs);
    ASSERT_TRUE(harness().tap(*browser->reloadButton()));
    EXPECT_EQ(1, surface->reloads);

    // Opening outside hands the URL the browser was made with to the URL opener.
    ASSERT_TRUE(harness().tap(*browser->openOutsideButton()));
    EXPECT_EQ(std::vector<std::string> { url.absoluteString() }, opened);

    stack().popViewController(true);
    settle();
    // Once the browser is popped, the bar's tint is back to its value from before the push.
    EXPECT_EQ(before, bar->barTintColor());
}

TEST_F(BrowserTest, KeepsToWebPagesAndHandsOtherLinksToTheDesktop)
{
    auto browser = kit::WebBrowserViewController::make(*kit::URL::parse("https://example.test/"));
    stack().pushViewController(browser, true);
    settle();
    auto& web = *browser->webView();
    // Links on the https site are followed inside. The mailto and file URLs are refused here, and
    // only the mailto reaches the opener.
    EXPECT_TRUE(
        web.surfaceShouldStart(*kit::URL::parse("https://example.test/next"), kit::WebViewNavigationType::LinkClicked));
    EXPECT_FALSE(web.surfaceShouldStart(*kit::URL::parse("mailto:someone@example.test"),
                                        kit::WebViewNavigationType::LinkClicked));
    EXPECT_FALSE(
        web.surfaceShouldStart(*kit::URL::parse("file:///etc/passwd"), kit::WebViewNavigationType::LinkClicked));
    // Application::openURL itself refuses what is no web or mail address.
    EXPECT_EQ((std::vector<std::string> { "mailto:someone@example.test" }), opened);
}

TEST(MoviePlayerTest, PageFollowsTheSettingsAndKeepsTheAddressInsideItsAttribute)
{
    struct Case {
        const char* url;
        kit::MovieControlStyle controls;
        kit::MovieRepeatMode repeat;
        bool autoplay;
        const char* expectedVideo;
    };
    // The & in the query is written as &amp; inside the quoted src, and a file URL leaves src
    // empty. controls, loop and autoplay appear only for Embedded, One and autoplay true.
    const Case cases[] = {
        { "http://cdn.test/a.mp4", kit::MovieControlStyle::Embedded, kit::MovieRepeatMode::One, true,
          "<video playsinline preload='metadata' controls loop autoplay src=\"http://cdn.test/a.mp4\"></video>" },
        { "https://cdn.test/b.mp4", kit::MovieControlStyle::None, kit::MovieRepeatMode::None, false,
          "<video playsinline preload='metadata' src=\"https://cdn.test/b.mp4\"></video>" },
        { "http://cdn.test/c.mp4?a=1&b=2", kit::MovieControlStyle::None, kit::MovieRepeatMode::None, false,
          "<video playsinline preload='metadata' src=\"http://cdn.test/c.mp4?a=1&amp;b=2\"></video>" },
        { "file:///home/user/secret.mp4", kit::MovieControlStyle::Embedded, kit::MovieRepeatMode::None, false,
          "<video playsinline preload='metadata' controls src=\"\"></video>" },
    };
    for (const auto& c : cases) {
        auto url = kit::URL::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        auto player = kit::MoviePlayerController::make(*url);
        player->setControlStyle(c.controls);
        player->setRepeatMode(c.repeat);
        player->setShouldAutoplay(c.autoplay);
        player->setAllowsAirPlay(true);
        // The page is built with the player's own autoplay setting.
        const std::string page = player->pageHTML(player->shouldAutoplay());
        EXPECT_NE(std::string::npos, page.find(c.expectedVideo)) << c.url << "\n" << page;
    }
}

TEST(MoviePlayerTest, PreparesOnceAndAgainOnlyAfterItsSettingsChanged)
{
    // There is no fixture here, so fake surfaces are installed and removed by hand.
    FakeWebSurface::install();
    auto player = kit::MoviePlayerController::make(*kit::URL::parse("http://cdn.test/a.mp4"));
    auto web = std::dynamic_pointer_cast<kit::WebView>(player->view());
    ASSERT_TRUE(web);
    EXPECT_EQ(kit::Color::black(), web->backgroundColor());
    player->setShouldAutoplay(false);
    player->prepareToPlay();
    // A second prepare with unchanged settings loads nothing.
    player->prepareToPlay();
    auto* surface = surfaceOf(web);
    ASSERT_TRUE(surface);
    EXPECT_EQ(1u, surface->loads.size());
    EXPECT_EQ(std::string::npos, surface->lastHTML()->find("autoplay"));
    // Changing the repeat mode makes the next prepare reload, now with loop.
    player->setRepeatMode(kit::MovieRepeatMode::One);
    player->prepareToPlay();
    EXPECT_EQ(2u, surface->loads.size());
    EXPECT_NE(std::string::npos, surface->lastHTML()->find(" loop"));
    // play() loads the page again, this time with autoplay.
    player->play();
    EXPECT_NE(std::string::npos, surface->lastHTML()->find(" autoplay"));
    // stop() clears the prepared state and loads an empty page.
    player->stop();
    EXPECT_FALSE(player->isPreparedToPlay());
    EXPECT_EQ("", surface->lastHTML());
    FakeWebSurface::uninstall();
}

} // namespace
