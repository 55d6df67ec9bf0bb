// The side-menu container on its own: plain controllers in a plain
// application, driven through the screen harness.

#include "kit/platform/testing/ScreenHarness.h"
#include "kit/ui/Screen.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewRaster.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

namespace {

using kit::SideMenuViewController;
using kit::ViewController;

class Screen : public ViewController {
public:
    std::vector<std::string>* log { nullptr };
    std::string name;

protected:
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }

private:
    void note(const std::string& what)
    {
        if (log)
            log->push_back(name + "." + what);
    }
};

class Recorder : public kit::SideMenuViewControllerDelegate {
public:
    std::vector<std::string> calls;
    void willShowMenuViewController(SideMenuViewController&, ViewController&) override { calls.push_back("willShow"); }
    void didShowMenuViewController(SideMenuViewController&, ViewController&) override { calls.push_back("didShow"); }
    void willHideMenuViewController(SideMenuViewController&, ViewController&) override { calls.push_back("willHide"); }
    void didHideMenuViewController(SideMenuViewController&, ViewController&) override { calls.push_back("didHide"); }
};

// Shows a container with one content screen and a menu as the window's root.
class Launcher : public kit::ApplicationDelegate {
public:
    std::shared_ptr<SideMenuViewController> container;
    std::shared_ptr<kit::Window> window;
    bool didFinishLaunching(kit::Application&, const kit::LaunchOptions&) override
    {
        window = kit::Window::make(kit::Screen::main().bounds());
        window->setRootViewController(container);
        window->makeKeyAndVisible();
        return true;
    }
};

class SideMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = makeScreen("content");
        menu = makeScreen("menu");
        container = SideMenuViewController::make(content, menu);
        container->setDelegate(recorder);
        auto launcher = std::make_shared<Launcher>();
        launcher->container = container;
        harness.start(launcher);
        log.clear();
    }

    std::shared_ptr<Screen> makeScreen(const std::string& name)
    {
        auto s = ViewController::make<Screen>();
        s->log = &log;
        s->name = name;
        return s;
    }

    bool menuInWindow() const { return menu->viewIfLoaded() && menu->viewIfLoaded()->window() != nullptr; }

    kit::testing::ScreenHarness harness;
    std::vector<std::string> log;
    std::shared_ptr<Screen> content;
    std::shared_ptr<Screen> menu;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<SideMenuViewController> container;
};

TEST_F(SideMenuTest, ShowingAndHidingTellTheDelegateAndTheMenuInOrder)
{
    EXPECT_FALSE(menuInWindow());
    container->presentLeftMenuViewController();
    EXPECT_EQ(recorder->calls, std::vector<std::string> { "willShow" });
    EXPECT_TRUE(menuInWindow()); // sized and in place before the delegate hears of it
    EXPECT_EQ(menu->view()->bounds().size, container->view()->bounds().size);
    harness.advance(1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "willShow", "didShow" }));
    EXPECT_EQ(log, (std::vector<std::string> { "menu.willAppear", "menu.didAppear" }));
    // The content shrinks and moves right; the menu is fully there.
    const kit::Rect shown = container->contentContainerView()->presentationFrame();
    EXPECT_GT(shown.minX(), container->view()->bounds().width() / 2);
    EXPECT_LT(shown.width(), container->view()->bounds().width());
    EXPECT_DOUBLE_EQ(container->menuContainerView()->presentationAlpha(), 1);
    container->presentLeftMenuViewController(); // already shown: nothing
    EXPECT_EQ(recorder->calls.size(), 2u);

    container->hideMenuViewController(true);
    EXPECT_EQ(recorder->calls.back(), "willHide");
    EXPECT_TRUE(menuInWindow());
    harness.advance(1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "willShow", "didShow", "willHide", "didHide" }));
    EXPECT_FALSE(menuInWindow());
    EXPECT_EQ(container->contentContainerView()->presentationFrame(), container->view()->bounds());
    EXPECT_EQ(log.back(), "menu.didDisappear");

    recorder->calls.clear();
    container->presentLeftMenuViewController();
    container->hideMenuViewController(false);
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "willShow", "willHide", "didHide" }));
    EXPECT_FALSE(menuInWindow());
}

TEST_F(SideMenuTest, TheContentShrinksFromAPictureMadeBeforeTheMenuStartsToShow)
{
    auto window = harness.window();
    auto layer = container->contentContainerView();
    content->view()->setBackgroundColor(kit::Color::white());
    window->setNeedsRedraw();
    window->render();
    // Changed in the last frame before the tap (a list still scrolling):
    // that frame drew the content directly.
    content->view()->setBackgroundColor(kit::Color::red());
    window->setNeedsRedraw();
    window->render();
    ASSERT_TRUE(layer->raster());
    ASSERT_FALSE(layer->raster()->valid);

    container->presentLeftMenuViewController();
    ASSERT_TRUE(layer->raster()->valid) << "made before the motion's clock starts";
    const qint64 made = layer->raster()->image.cacheKey();
    harness.advance(1.0 / 60);
    window->setNeedsRedraw();
    window->render();
    EXPECT_EQ(layer->raster()->image.cacheKey(), made) << "the first frame of the motion draws from it";
}

TEST_F(SideMenuTest, ReplacingTheContentWithOrWithoutAnimation)
{
    auto second = makeScreen("second");
    container->setContentViewController(second, false);
    EXPECT_EQ(container->contentViewController(), second);
    EXPECT_EQ(log,
              (std::vector<std::string> { "content.willDisappear", "second.willAppear", "content.didDisappear",
                                          "second.didAppear" }));
    EXPECT_EQ(content->parentViewController(), nullptr);
    EXPECT_EQ(content->view()->window(), nullptr);
    EXPECT_EQ(second->parentViewController(), container);

    log.clear();
    container->setContentViewController(content, true);
    EXPECT_EQ(log, (std::vector<std::string> { "second.willDisappear", "content.willAppear" }));
    harness.advance(0.1);
    EXPECT_GT(content->view()->presentationAlpha(), 0);
    EXPECT_LT(content->view()->presentationAlpha(), 1);
    EXPECT_TRUE(second->view()->window()); // still under the new one while it fades in
    harness.advance(1);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(second->view()->window(), nullptr);
    EXPECT_DOUBLE_EQ(content->view()->presentationAlpha(), 1);

    log.clear();
    container->setContentViewController(content, true); // the same again: nothing
    EXPECT_TRUE(log.empty());
}

TEST_F(SideMenuTest, TheContentShadowFollowsItsSettingsAndIsOffByDefault)
{
    auto layer = container->contentContainerView();
    EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 0);
    container->setContentViewShadowColor(kit::Color::black());
    container->setContentViewShadowOffset({ 0, 0 });
    container->setContentViewShadowOpacity(0.6);
    container->setContentViewShadowRadius(12);
    EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 0);
    container->setContentViewShadowEnabled(true);
    EXPECT_DOUBLE_EQ(layer->shadowOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(layer->shadowRadius(), 12);
    EXPECT_EQ(layer->shadowOffset(), kit::Size(0, 0));
    EXPECT_EQ(layer->shadowColor(), kit::Color::black());
}

TEST_F(SideMenuTest, ASidewaysDragOpensAndClosesTheMenuAndATapOnTheContentClosesIt)
{
    harness.drag({ 20, 300 }, { 220, 300 });
    harness.advance(1);
    EXPECT_TRUE(container->isMenuVisible());
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "willShow", "didShow" }));

    // An upward drag over the menu is no pan.
    harness.drag({ 100, 400 }, { 100, 200 });
    harness.advance(1);
    EXPECT_TRUE(container->isMenuVisible());

    harness.drag({ 300, 300 }, { 150, 300 });
    harness.advance(1);
    EXPECT_FALSE(container->isMenuVisible());
    EXPECT_EQ(recorder->calls.back(), "didHide");

    container->presentLeftMenuViewController();
    harness.advance(1);
    harness.tap({ 300, 300 });
    harness.advance(1);
    EXPECT_FALSE(container->isMenuVisible());

    // A drag that opens part way and goes back is announced as a hide.
    recorder->calls.clear();
    auto window = harness.window();
    window->mousePressed({ 20, 300 });
    for (double x : { 40.0, 80.0, 120.0, 100.0 }) {
        harness.advance(0.05);
        window->mouseMoved({ x, 300 });
    }
    window->mouseReleased({ 90, 300 });
    harness.advance(1);
    EXPECT_FALSE(container->isMenuVisible());
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "willShow", "willHide", "didHide" }));
    EXPECT_FALSE(menuInWindow());
    container->setPanGestureEnabled(false);
    harness.drag({ 20, 300 }, { 220, 300 });
    harness.advance(1);
    EXPECT_FALSE(container->isMenuVisible());
}

} // namespace
