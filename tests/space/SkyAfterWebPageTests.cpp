// The space scene after the browser engine has shown a page in the window.
// The engine draws with OpenGL on the main thread and leaves its own context
// current there; the particle view's sky must draw all the same.
//
// CTest runs this once offscreen and once in a private X server (where the
// window and the engine draw through the display's OpenGL, as on a desktop).

#include "ShellTestSupport.h"

#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFWebViewController.h"
#include "app/shell/ZFApplication.h"
#include "app/shorts/ZFShortsViewController.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/platform/WebSurfaces.h"
#include "kit/ui/Application.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "kit/web/WebView.h"

#include <QImage>

#include <functional>
#include <memory>

namespace {

// The application delegate, noting whether the application ended.
class WatchedAppDelegate : public ZFAppDelegate {
public:
    void willTerminate(kit::Application& application) override
    {
        terminated = true;
        ZFAppDelegate::willTerminate(application);
    }
    bool terminated { false };
};

class SkyAfterWebPageTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        kit::platform::installWebSurfaces();
    }
    void TearDown() override
    {
        m_presenter.reset();
        ShellTest::TearDown();
        kit::WebView::setSurfaceFactory({});
    }

    // The engine's reports come through Qt's events in real time; the
    // application's own time moves with them, a frame at a time.
    bool pumpUntil(const std::function<bool()>& condition, double seconds = 60)
    {
        return harness().runInRealTimeUntil(condition, seconds);
    }

    std::unique_ptr<kit::platform::WindowPresenter> m_presenter;
};

TEST_F(SkyAfterWebPageTest, AShakeAfterAShortsPageWasShownPlaysTheSceneInItsSky)
{
    serveNoNotices();
    auto delegate = std::make_shared<WatchedAppDelegate>();
    ASSERT_NO_FATAL_FAILURE(launch(delegate));
    // The window on the desktop, as the application shows it, at one pixel
    // per point.
    m_presenter = std::make_unique<kit::platform::WindowPresenter>(app().window());
    const kit::Size points = app().window()->bounds().size;
    m_presenter->resize(int(points.width), int(points.height));
    m_presenter->show();

    // A short played in its page, drawn by the engine in the window.
    app().switchToControllerForItem(ZFMenuItemShorts, false);
    settle();
    auto list = std::dynamic_pointer_cast<ZFShortsViewController>(app().shortsController()->viewControllers().front());
    ASSERT_TRUE(list);
    ASSERT_TRUE(harness().runUntil([&] { return list->tableView() && list->tableView()->numberOfSections() > 0; }));
    auto table = list->tableView();
    table->layoutIfNeeded();
    auto row = table->cellForRowAtIndexPath({ 0, 0 });
    ASSERT_TRUE(row);
    ASSERT_TRUE(harness().tap(*row));
    settle();
    auto page = std::dynamic_pointer_cast<ZFWebViewController>(app().shortsController()->topViewController());
    ASSERT_TRUE(page);
    auto web = page->webView();
    ASSERT_TRUE(web);
    ASSERT_TRUE(pumpUntil([&] { return web->isLoading(); }));
    ASSERT_TRUE(pumpUntil([&] { return !web->isLoading(); }));
    // The page stays a moment, as a reader would look at it.
    int frames = 0;
    pumpUntil([&] { return ++frames > 60; });
    // In a desktop window the page's engine makes the window draw with the
    // GPU from then on, which takes its native window down and makes it
    // again: the application goes on.
    EXPECT_FALSE(delegate->terminated) << "the application ended when the page was shown";

    // Back to the list, then the dramatic random comic.
    app().shortsController()->popViewController(false);
    settle();
    kit::UserDefaults::standard().setBool("DRAMATIC_RANDOM_COMIC", true);
    harness().shake();
    ASSERT_TRUE(app().galacticModeActive());
    ASSERT_TRUE(app().eaglView()) << "the particle view could not be made";

    // Nearly at the end of the spin the shield is a speck: the screen is the
    // night sky, dark with its stars lit.
    harness().advance(9.8);
    const QImage screen = harness().snapshot();
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("space-scene-after-web-page.png")));
    int dark = 0;
    int lit = 0;
    int all = 0;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2) {
            const int grey = qGray(screen.pixel(x, y));
            dark += grey < 60;
            lit += grey > 120;
            ++all;
        }
    EXPECT_GT(dark, all * 8 / 10) << "the sky is missing: the screen is not dark";
    EXPECT_GT(lit, 20) << "the sky has no stars";
}

} // namespace
