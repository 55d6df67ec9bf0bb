/*
 * Checks the platform layer: the headless ScreenHarness with its taps, drags, virtual clock, view
 * search, snapshots and rotation; the desktop window presenter's mapping of focus and minimising
 * to application state; command-line parsing and screen setup; and platform::run ending when its
 * window is closed or destroyed in several ways. Small application delegates build a window and
 * record launches, activations and termination for the tests to check. Tests that change the
 * global screen configuration reset it with an empty configureScreen call at the end.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/network/URLSession.h"
#include "kit/platform/Platform.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/platform/testing/ScreenHarness.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "tools/contentserver/ContentServer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

using namespace kit;

namespace {

// A red view that counts ended touches, keeps the last one's location and adds up horizontal
// movement.
class Counter : public View {
public:
    static std::shared_ptr<Counter> make(const Rect& frame)
    {
        auto v = create<Counter>();
        v->initFrame(frame);
        v->setBackgroundColor(Color::red());
        return v;
    }
    void touchesEnded(const TouchSet& touches, const Event&) override
    {
        ++taps;
        // Held in the view's own coordinates: a tap at the centre of a 100 by 50 view reads (50,
        // 25).
        last = touches.front()->locationInView(this);
    }
    void touchesMoved(const TouchSet& touches, const Event&) override
    {
        // Adds each step's horizontal change, so a whole drag from x 30 to x 90 sums to 60.
        moved += touches.front()->locationInView(this).x - touches.front()->previousLocationInView(this).x;
    }
    int taps { 0 };
    double moved { 0 };
    Point last;
};

class Shell : public ApplicationDelegate {
public:
    bool didFinishLaunching(Application&, const LaunchOptions&) override
    {
        window = Window::make(Screen::main().bounds());
        window->setBackgroundColor(Color::white());
        // Covers x 20 to 120 and y 40 to 90 of the window; the tap at (300, 500) and the white
        // snapshot pixel both lie outside it.
        counter = Counter::make(Rect(20, 40, 100, 50));
        window->addSubview(counter);
        window->makeKeyAndVisible();
        // Something that only time brings about.
        std::weak_ptr<Counter> weak = counter;
        // One-shot, two seconds after launch; the weak pointer keeps the timer from holding the
        // view alive.
        Timer::scheduled(2.0, false, [weak](Timer&) {
            if (auto c = weak.lock())
                c->setTag(42);
        });
        return true;
    }
    void didBecomeActive(Application&) override { ++activations; }
    std::shared_ptr<Window> window;
    std::shared_ptr<Counter> counter;
    int activations { 0 };
};

} // namespace

TEST(ScreenHarness, LaunchesHeadlessAndDrivesTheWindowWithTapsDragsAndTime)
{
    kit::testing::ScreenHarness h;
    auto shell = std::make_shared<Shell>();
    h.start(shell);
    double launched = kit::clock().monotonic();
    ASSERT_EQ(h.window(), shell->window);
    EXPECT_EQ(shell->activations, 1);
    EXPECT_EQ(h.application()->applicationState(), ApplicationState::Active);

    ASSERT_TRUE(h.tap(*shell->counter));
    EXPECT_EQ(shell->counter->taps, 1);
    // Tapping a view lands at its centre.
    EXPECT_EQ(shell->counter->last, Point(50, 25));
    h.tap(Point(300, 500)); // the window's background
    EXPECT_EQ(shell->counter->taps, 1);

    h.drag(Point(30, 60), Point(90, 60), 6);
    EXPECT_NEAR(shell->counter->moved, 60, 1e-9);

    shell->counter->setHidden(true);
    // A hidden view cannot be hit, so tap reports false.
    EXPECT_FALSE(h.tap(*shell->counter));
    shell->counter->setHidden(false);

    // Virtual time: the timer fires two seconds after launch, to within a
    // frame, however long the test really takes.
    EXPECT_TRUE(h.runUntil([&] { return shell->counter->tag() == 42; }, 5));
    EXPECT_NEAR(kit::clock().monotonic() - launched, 2.0, 1.0 / 60);
    // A condition that never holds makes runUntil return false once its 0.5 s run out.
    EXPECT_FALSE(h.runUntil([] { return false; }, 0.5));

    EXPECT_EQ(h.findView<Counter>(), shell->counter);
    EXPECT_EQ(h.findView([](const View& v) { return v.tag() == 42; }), shell->counter);

    // Going to the background and back counts a second activation.
    h.enterBackground();
    h.becomeActive();
    EXPECT_EQ(shell->activations, 2);
}

// Becoming active fetches the feeds: the desktop window makes the
// application active when it comes back from being minimised, not each
// time the focus comes back from another window.
TEST(WindowPresenter, FocusMovingAwayAndBackIsNoActivationButComingBackFromMinimisedIs)
{
    kit::testing::ScreenHarness h;
    auto shell = std::make_shared<Shell>();
    h.start(shell);
    ASSERT_EQ(shell->activations, 1);
    platform::WindowPresenter presenter(h.window());
    presenter.show();
    QWidget other;
    other.show();
    // Three rounds of focus moving to another widget and back, each with an explicit
    // activation-change event, must not count as activations.
    for (int i = 0; i < 3; ++i) {
        other.activateWindow();
        QCoreApplication::processEvents();
        presenter.activateWindow();
        QCoreApplication::processEvents();
        QEvent change(QEvent::ActivationChange);
        QCoreApplication::sendEvent(&presenter, &change);
    }
    EXPECT_EQ(shell->activations, 1);
    EXPECT_EQ(h.application()->applicationState(), ApplicationState::Active);

    // Minimising puts the application in the background; restoring makes it active and counts one
    // more activation.
    presenter.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.application()->applicationState(), ApplicationState::Background);
    presenter.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.application()->applicationState(), ApplicationState::Active);
    EXPECT_EQ(shell->activations, 2);
}

TEST(ScreenHarness, SnapshotsAndRotationShowTheWindowAsDrawn)
{
    kit::testing::ScreenHarness h;
    auto shell = std::make_shared<Shell>();
    h.start(shell);
    auto path = kit::testing::temporaryHome() / "shots" / "screen.png";
    ASSERT_TRUE(h.snapshotPNG(path.string()));
    QImage png(QString::fromStdString(path.string()));
    // The 320 by 568 screen at two pixels per point, so (30, 50) in points is red inside the
    // counter and (300, 500) is the white background.
    ASSERT_EQ(png.size(), QSize(640, 1136));
    EXPECT_EQ(png.pixelColor(2 * 30, 2 * 50), QColor(Qt::red));
    EXPECT_EQ(png.pixelColor(2 * 300, 2 * 500), QColor(Qt::white));

    // Landscape swaps the snapshot's width and height.
    h.rotate(InterfaceOrientation::LandscapeRight);
    h.advance(0.3);
    EXPECT_EQ(h.snapshot().size(), QSize(1136, 640));
}

TEST(LaunchSettings, CommandLineChoosesTheDeviceAndRefusesWhatItDoesNotKnow)
{
    struct Case {
        std::vector<std::string> args;
        bool tablet, landscape;
        std::optional<double> scale;
        std::optional<int> exitStatus;
        std::string outputHas;
    };
    // An empty exit status means parsing went on and the settings are checked; status 2 marks
    // refused input and 0 marks help or version. A scale of 9 is refused with the same message as
    // a non-number.
    for (const auto& c : {
             Case { { "z" }, false, false, std::nullopt, std::nullopt, "" },
             Case { { "z", "--tablet", "--landscape" }, true, true, std::nullopt, std::nullopt, "" },
             Case { { "z", "--scale", "3" }, false, false, 3, std::nullopt, "" },
             Case { { "z", "--scale=1.5" }, false, false, 1.5, std::nullopt, "" },
             Case { { "z", "--scale", "lots" }, false, false, std::nullopt, 2, "--scale takes a number" },
             Case { { "z", "--scale", "9" }, false, false, std::nullopt, 2, "--scale takes a number" },
             Case { { "z", "--scale" }, false, false, std::nullopt, 2, "Missing value" },
             Case { { "z", "--tablte" }, false, false, std::nullopt, 2, "Unknown option 'tablte'" },
             Case { { "z", "comics" }, false, false, std::nullopt, 2, "unexpected argument 'comics'" },
             Case { { "z", "--help" }, false, false, std::nullopt, 0, "--landscape" },
             Case { { "z", "-h" }, false, false, std::nullopt, 0, "Ctrl+Z" },
             Case { { "z", "--version" }, false, false, std::nullopt, 0, "zorvane " },
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto line = platform::parseCommandLine(c.args);
        EXPECT_EQ(line.exitStatus, c.exitStatus);
        // The successful cases use an empty outputHas, which find locates at 0, so their output is
        // not checked.
        EXPECT_NE(line.output.find(c.outputHas), std::string::npos) << line.output;
        if (c.exitStatus)
            continue;
        EXPECT_EQ(line.settings.tablet, c.tablet);
        EXPECT_EQ(line.settings.landscape, c.landscape);
        EXPECT_EQ(line.settings.scale, c.scale);
    }
    // Tablet in landscape at scale 1 gives 1024 by 768; the empty settings with a scale of 1.5
    // give the 320 by 568 phone screen.
    platform::configureScreen({ .tablet = true, .landscape = true, .scale = 1 });
    EXPECT_EQ(Screen::main().bounds(), Rect(0, 0, 1024, 768));
    EXPECT_EQ(Screen::main().scale(), 1);
    platform::configureScreen({}, 1.5);
    EXPECT_EQ(Screen::main().bounds(), Rect(0, 0, 320, 568));
    EXPECT_EQ(Screen::main().scale(), 1.5);
    platform::configureScreen({});
}

namespace {

class QuickExit : public ApplicationDelegate {
public:
    bool didFinishLaunching(Application&, const LaunchOptions&) override
    {
        window = Window::make(Screen::main().bounds());
        window->makeKeyAndVisible();
        log.push_back("launched");
        return true;
    }
    void didBecomeActive(Application& app) override
    {
        log.push_back("active");
        // Close the desktop window shortly after, as a user would.
        Timer::scheduled(0.05, false, [&app, this](Timer&) {
            log.push_back(app.keyWindow() == window ? "shown" : "no window");
            RunLoop::main().stop();
        });
    }
    std::shared_ptr<Window> window;
    std::vector<std::string> log;
};

} // namespace

TEST(PlatformRun, LaunchesShowsTheKeyWindowAndReturnsWhenTheLoopStops)
{
    // Landscape at scale 2, which the window below reports as 568 by 320 points.
    std::vector<const char*> args { "zorvane", "--landscape", "--scale", "2" };
    auto delegate = std::make_shared<QuickExit>();
    int status = platform::run(int(args.size()), const_cast<char**>(args.data()), nullptr, [&] { return delegate; });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "launched", "active", "shown" }));
    EXPECT_EQ(delegate->window->bounds().size, Size(568, 320));
    // Once run returns the shared application is gone.
    EXPECT_EQ(Application::shared(), nullptr);
    platform::configureScreen({});
}

namespace {

// Ends the desktop window one way or another once the application is active.
class WindowEnder : public ApplicationDelegate {
public:
    explicit WindowEnder(std::function<void(QWidget&)> end) : m_end(std::move(end)) { }
    bool didFinishLaunching(Application&, const LaunchOptions&) override
    {
        window = Window::make(Screen::main().bounds());
        window->makeKeyAndVisible();
        return true;
    }
    void didBecomeActive(Application&) override
    {
        // 0.05 s after activation, applies the chosen ending to each top-level window presenter.
        Timer::scheduled(0.05, false, [this](Timer&) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (dynamic_cast<platform::WindowPresenter*>(w))
                    m_end(*w);
            }
        });
    }
    void willTerminate(Application&) override { terminated = true; }
    std::shared_ptr<Window> window;
    bool terminated { false };

private:
    std::function<void(QWidget&)> m_end;
};

} // namespace

TEST(PlatformRun, ClosingOrDestroyingTheWindowEndsTheApplication)
{
    std::shared_ptr<WindowEnder> delegate;
    // Whether the application had ended before the window was closed.
    std::optional<bool> endedEarly;
    // Each ending must make platform::run return 0 and must reach willTerminate.
    const std::vector<std::pair<std::string, std::function<void(QWidget&)>>> ways {
        { "closed", [](QWidget& w) { w.close(); } },
        // Gone without a window manager's close request.
        { "destroyed", [](QWidget& w) { w.windowHandle()->destroy(); } },
        // Destroyed by another program, as a desktop without a window
        // manager lets any program do: Qt hears of it only from the X
        // server. (Elsewhere the window is simply closed.)
        { "destroyed by another program",
          [](QWidget& w) {
              // The X11 native interface exists only on the xcb platform; elsewhere, or without a
              // connection, the window is just closed.
              auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
                  ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                  : nullptr;
              if (!x11 || !x11->connection()) {
                  w.close();
                  return;
              }
              // The window is destroyed through the X server, so Qt learns of it only from the X
              // events that follow.
              xcb_destroy_window(x11->connection(), xcb_window_t(w.winId()));
              xcb_flush(x11->connection());
          } },
        // Taken down and made again at once, as when the first web page
        // switches the window to GPU drawing: the application stays until
        // the window is closed.
        { "made again, then closed",
          [&](QWidget& w) {
              w.windowHandle()->destroy();
              w.windowHandle()->create();
              w.show();
              // Two nested zero-delay timers let the event loop handle the new window before the
              // test reads whether the application had already ended, and only then close it.
              QTimer::singleShot(0, &w, [&] {
                  QTimer::singleShot(0, &w, [&] {
                      endedEarly = delegate->terminated;
                      w.close();
                  });
              });
          } },
    };
    for (const auto& [name, end] : ways) {
        SCOPED_TRACE(name);
        std::vector<const char*> args { "zorvane", "--scale", "2" };
        delegate = std::make_shared<WindowEnder>(end);
        // Returns at all only when the run loop ended with the window.
        EXPECT_EQ(platform::run(int(args.size()), const_cast<char**>(args.data()), nullptr, [&] { return delegate; }),
                  0);
        EXPECT_TRUE(delegate->terminated);
    }
    // Only the fourth ending sets endedEarly, and it must be false.
    ASSERT_TRUE(endedEarly.has_value()) << "the application ended when its window was made again";
    EXPECT_FALSE(*endedEarly) << "the application ended when its window was made again";
    platform::configureScreen({});
}

// A run of transfers, one after the other, each slow on a busy machine: the
// virtual clock waits for each while it is in flight, however long the run
// takes in all, so a timer due after them never fires before they end. A
// transfer that hangs holds it only for the harness's patience.
TEST(ScreenHarness, TheClockWaitsForEveryTransferInFlightUntilOneHangs)
{
    kit::testing::ScreenHarness harness;
    harness.start(std::make_shared<Shell>());
    // The clock waits at most 0.4 s of real time for a background transfer before moving on.
    harness.setBackgroundPatience(0.4);
    zorvane::ContentServer server { std::filesystem::path() };
    ASSERT_TRUE(server.start());
    auto hang = std::make_shared<zorvane::ContentServer::Gate>();
    server.setHandler(
        [hang](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            zorvane::ContentServer::Response answer;
            answer.body = "slow";
            if (request.path == "/hang")
                answer.heldBy = hang;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return answer;
        });
    auto session = URLSession::make({});
    const std::string base = "http://" + server.hostAndPort();

    bool timerFired = false;
    // Due after one second of virtual time; it fires early only if the clock moves on while a
    // transfer is in flight.
    auto timer = Timer::scheduled(1.0, false, [&](Timer&) { timerFired = true; });
    // Six transfers of 150 ms: about twice the patience in all.
    int done = 0;
    // Each completion starts the next, so one transfer is in flight at a time; six of 150 ms take
    // about 0.9 s, over twice the patience.
    std::function<void()> next = [&] {
        session->dataTask(base + "/slow", [&](auto, auto, auto) {
            if (++done < 6)
                next();
        });
    };
    next();
    ASSERT_TRUE(harness.runUntil([&] { return done == 6 || timerFired; }, 30));
    EXPECT_EQ(done, 6);
    EXPECT_FALSE(timerFired) << "virtual time passed while transfers were in flight";

    bool answered = false;
    // Held by the gate, so the clock waits only its patience and then moves on, and the timer
    // fires while no answer has come.
    session->dataTask(base + "/hang", [&](auto, auto, auto) { answered = true; });
    EXPECT_TRUE(harness.runUntil([&] { return timerFired; }, 5)) << "a hanging transfer held the clock for good";
    EXPECT_FALSE(answered);
    // Opening the gate lets the held answer through to its handler.
    hang->open();
    EXPECT_TRUE(harness.runUntil([&] { return answered; }, 30));
    server.stop();
}
