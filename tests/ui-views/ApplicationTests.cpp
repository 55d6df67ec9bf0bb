/*
 * Tests of the application object. They cover the order of delegate calls through launch,
 * activation, background, termination and memory warnings, and a shake travelling up the responder
 * chain to an Application subclass. They also cover which URLs reach the injected opener, and how
 * rotating or changing the main screen resizes windows and informs the root view controller. The
 * shared application and Screen::main outlive each test, so AppScope clears the former when it
 * ends. PortraitPhone resets the screen to a phone in portrait on both entry and exit.
 */
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Application.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "tests/support/HostileLinks.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kit;

namespace {

// Logs each delegate callback by name. didFinishLaunching also makes a screen-sized key window,
// which the lifecycle test expects the application to report as its key window.
class RecordingDelegate : public ApplicationDelegate {
public:
    bool willFinishLaunching(Application&, const LaunchOptions&) override { return note("willFinishLaunching"); }
    bool didFinishLaunching(Application& app, const LaunchOptions&) override
    {
        window = Window::make(Screen::main().bounds());
        window->makeKeyAndVisible();
        (void)app;
        return note("didFinishLaunching");
    }
    void didBecomeActive(Application&) override { note("didBecomeActive"); }
    void willResignActive(Application&) override { note("willResignActive"); }
    void didEnterBackground(Application&) override { note("didEnterBackground"); }
    void willEnterForeground(Application&) override { note("willEnterForeground"); }
    void willTerminate(Application&) override { note("willTerminate"); }
    void didReceiveMemoryWarning(Application&) override { note("didReceiveMemoryWarning"); }
    void didFailToRegisterForRemoteNotifications(Application&, const Error&) override { note("didFailToRegister"); }

    // Returns true so that both launch hooks let launching go on.
    bool note(const std::string& s)
    {
        log.push_back(s);
        return true;
    }
    std::vector<std::string> log;
    std::shared_ptr<Window> window;
};

// The application subclass takes the shake at the end of the chain.
class ShakeApp : public Application {
public:
    static std::shared_ptr<ShakeApp> make() { return std::shared_ptr<ShakeApp>(new ShakeApp()); }
    void motionEnded(EventSubtype motion, const Event&) override
    {
        if (motion == EventSubtype::MotionShake)
            ++shakes;
    }
    int shakes { 0 };
};

class FirstResponderView : public View {
public:
    static std::shared_ptr<FirstResponderView> make()
    {
        auto v = create<FirstResponderView>();
        return v;
    }
    bool canBecomeFirstResponder() const override { return true; }
    // Counts the call, then passes it on as a shake whatever subtype arrived, so the event keeps
    // moving up the chain.
    void motionBegan(EventSubtype, const Event& e) override
    {
        ++began;
        View::motionBegan(EventSubtype::MotionShake, e);
    }
    int began { 0 };
};

struct AppScope {
    // Installs app as the shared application for the scope's lifetime; the destructor sets it back
    // to null.
    explicit AppScope(std::shared_ptr<Application> app) { Application::setShared(std::move(app)); }
    ~AppScope() { Application::setShared(nullptr); }
};

// The main screen a phone in portrait, as every test starts, for as long as
// it lives and again afterwards.
struct PortraitPhone {
    PortraitPhone() { reset(); }
    ~PortraitPhone() { reset(); }
    static void reset()
    {
        Screen::main().setIdiom(UserInterfaceIdiom::Phone);
        Screen::main().setOrientation(InterfaceOrientation::Portrait);
    }
};

// An application on the virtual clock on a phone in portrait, with a window
// of the screen's size.
struct PhoneApp {
    // Members are built in order: clock, screen reset, application, shared scope, then the window
    // from the portrait bounds of 320 by 568. Destruction runs in reverse, so the screen is reset
    // after the shared application is cleared.
    kit::testing::VirtualClockScope clock;
    PortraitPhone screen;
    std::shared_ptr<Application> app = Application::make();
    AppScope scope { app };
    std::shared_ptr<Window> window = Window::make(Screen::main().bounds());
};

} // namespace

TEST(ApplicationLifeCycle, CallsTheDelegateInThePlatformsOrder)
{
    auto clock = kit::testing::useVirtualClock();
    auto app = Application::make();
    AppScope scope(app);
    auto delegate = std::make_shared<RecordingDelegate>();
    app->setDelegate(delegate);

    EXPECT_TRUE(app->launch());
    // Launching leaves the application inactive until becomeActive.
    EXPECT_EQ(app->applicationState(), ApplicationState::Inactive);
    EXPECT_EQ(app->keyWindow(), delegate->window);
    app->becomeActive();
    app->becomeActive(); // already active: nothing new
    // From active, entering the background first resigns active, giving willResignActive and then
    // didEnterBackground.
    app->enterBackground();
    EXPECT_EQ(app->applicationState(), ApplicationState::Background);
    // From the background, becomeActive emits willEnterForeground before didBecomeActive.
    app->becomeActive(); // back from the background: foreground first
    app->receiveMemoryWarning();
    // terminate resigns active first. The becomeActive after it adds nothing, since the expected
    // log ends with willTerminate.
    app->terminate();
    app->becomeActive();
    EXPECT_EQ(delegate->log,
              (std::vector<std::string> { "willFinishLaunching", "didFinishLaunching", "didBecomeActive",
                                          "willResignActive", "didEnterBackground", "willEnterForeground",
                                          "didBecomeActive", "didReceiveMemoryWarning", "willResignActive",
                                          "willTerminate" }));

    // No push service here: registration fails, told later.
    delegate->log.clear();
    // The failure is delivered on a later turn, which advance(0) runs.
    app->registerForRemoteNotifications();
    EXPECT_TRUE(delegate->log.empty());
    clock.advance(0);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "didFailToRegister" }));
}

TEST(ApplicationLifeCycle, MemoryWarningReachesObserversOfTheNotification)
{
    auto app = Application::make();
    AppScope scope(app);
    int seen = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(kMemoryWarningNotification,
                                                                    [&](const Notification&) { ++seen; });
    // seen is checked straight after the call, so the notification is posted synchronously.
    app->receiveMemoryWarning();
    EXPECT_EQ(seen, 1);
}

TEST(ApplicationEvents, AShakeTravelsFromTheFirstResponderToTheApplication)
{
    auto app = ShakeApp::make();
    AppScope scope(app);
    auto window = Window::make(Rect(0, 0, 320, 568));
    window->makeKeyAndVisible();

    // With no first responder, the shake starts at the key window and ends in
    // ShakeApp::motionEnded.
    app->shake();
    EXPECT_EQ(app->shakes, 1); // from the key window up

    auto view = FirstResponderView::make();
    window->addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    // Now the view begins the motion and the application still receives its end, so the count
    // rises to 2.
    app->shake();
    EXPECT_EQ(view->began, 1);
    EXPECT_EQ(app->shakes, 2);
    view->resignFirstResponder();
}

TEST(ApplicationEvents, OpensOnlyWebAndMailURLsOutside)
{
    auto app = Application::make();
    std::vector<std::string> opened;
    app->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    struct Case {
        const char* url;
        bool openable;
    };
    for (auto c : { Case { "https://example.com/a?b=c", true }, Case { "http://example.com", true },
                    Case { "mailto:someone@example.com", true }, Case { "file:///etc/passwd", false },
                    Case { "zorvane://support", false }, Case { "javascript:alert(1)", false }, Case { "", false },
                    Case { "not a url", false } }) {
        // canOpenURL and openURL must agree in each case. Only the http, https and mailto cases
        // reach the opener, 3 of the 8.
        EXPECT_EQ(app->canOpenURL(c.url), c.openable) << c.url;
        EXPECT_EQ(app->openURL(c.url), c.openable) << c.url;
    }
    EXPECT_EQ(opened.size(), 3u);

    // The scheme is the one a browser reads; what goes out is what it would open.
    opened.clear();
    // Each link must be accepted exactly when link.web says. The expected list shows the opener
    // receiving the URLs in the form given there, with one mixed-case scheme kept as written.
    for (const auto& link : kit::testing::hostileLinks())
        EXPECT_EQ(app->openURL(link.text), link.web) << link.markup;
    EXPECT_EQ(opened,
              (std::vector<std::string> { "http://video.test/embed/plain", "HtTpS://video.test/embed/mixed-case",
                                          "https://video.test/embed/leading-spaces",
                                          "http://video.test/embed/tab-in-scheme" }));
}

TEST(ApplicationScreen, RotationSwapsTheScreenAndResizesTheWindow)
{
    PhoneApp phone;
    auto& clock = phone.clock;
    auto& app = phone.app;
    auto& window = phone.window;
    window->makeKeyAndVisible();
    auto content = View::make(window->bounds());
    content->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    window->addSubview(content);

    // The rotation applies at once: the screen bounds swap from 320 by 568 to 568 by 320, and the
    // window and its flexible content follow.
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeLeft, 0.3);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(Screen::main().bounds(), Rect(0, 0, 568, 320));
    EXPECT_EQ(window->frame(), Rect(0, 0, 568, 320));
    EXPECT_EQ(content->frame(), Rect(0, 0, 568, 320));
    // Lets the 0.3-second rotation finish before the idiom changes.
    clock.advance(0.3);

    Screen::main().setIdiom(UserInterfaceIdiom::Pad);
    // Still landscape, so the pad screen reads 1024 by 768, and the application's idiom follows
    // the screen.
    EXPECT_EQ(Screen::main().bounds(), Rect(0, 0, 1024, 768));
    EXPECT_EQ(app->userInterfaceIdiom(), UserInterfaceIdiom::Pad);
}

namespace {

class Turning : public ViewController {
public:
    bool shouldAutorotate() const override { return allow; }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { log.push_back("will"); }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double d) override
    {
        // Logs the view's width and the duration. std::to_string prints a double with six
        // decimals, hence "0.300000" in the expected log.
        log.push_back("willAnimate " + std::to_string(int(view()->bounds().width())) + " " + std::to_string(d));
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override
    {
        log.push_back(from == InterfaceOrientation::Portrait ? "did from portrait" : "did");
    }
    bool allow { true };
    std::vector<std::string> log;
};

} // namespace

TEST(ApplicationScreen, TheRootControllerMayRefuseARotationAndOtherwiseHearsItInOrder)
{
    PhoneApp phone;
    auto& clock = phone.clock;
    auto& app = phone.app;
    auto& window = phone.window;
    auto root = ViewController::make<Turning>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 568));

    root->allow = false;
    // With autorotation refused, the orientation, the screen bounds and the log all stay as they
    // were.
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeRight, 0.3);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(Screen::main().bounds(), Rect(0, 0, 320, 568));
    EXPECT_TRUE(root->log.empty());

    root->allow = true;
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeRight, 0.3);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 568, 320));
    // By willAnimate the view already has the landscape width 568, and didRotate has not yet been
    // logged.
    EXPECT_EQ(root->log, (std::vector<std::string> { "will", "willAnimate 568 0.300000" }));
    // 0.29 is inside the 0.3 rotation. The 0.02 step passes its end and brings didRotate, called
    // with the old portrait orientation.
    clock.advance(0.29);
    EXPECT_EQ(root->log.size(), 2u);
    clock.advance(0.02);
    EXPECT_EQ(root->log.back(), "did from portrait");
}
