/*
 * Runs an application headless by driving it through a virtual clock. The constructor must come
 * first: it selects Qt's offscreen platform, installs the virtual clock and sets the main screen's
 * idiom, orientation and scale, and start() then installs and launches the application. Each input
 * helper calls the key window or the application directly and then runDue(), which drains what the
 * main run loop has due and lays out the key window. advance() and runUntil() are the only ways
 * virtual time moves. The destructor terminates the application and gives back the clock it found.
 */
#include "kit/platform/testing/ScreenHarness.h"

#include "kit/foundation/BackgroundWork.h"
#include "kit/foundation/RunLoop.h"
#include "kit/platform/GuiSetup.h"
#include "kit/platform/OffscreenPresenter.h"
#include "kit/ui/Screen.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kit::testing {

namespace {

// One display frame at 60 Hz: the step runUntil() moves the clock whenever it is not holding it
// for background work.
constexpr double kFrame = 1.0 / 60.0;
// How long (real time) runUntil() holds the clock for background work in
// which nothing ends or starts (a transfer that hangs), before time moves on
// regardless.
constexpr double kDefaultBackgroundPatience = 60.0;
// However the work goes on, one runUntil() holds the clock at most this
// many times as long.
constexpr double kLongestHoldInPatiences = 10;

// Walks up from the view through its superviews: a missing window, or any view on the way that is
// hidden or has alpha at or below 0.01, makes it invisible, so alpha 0.005 on a far ancestor hides
// the view.
bool visibleInWindow(const View& view)
{
    if (!view.window())
        return false;
    for (const View* v = &view; v;) {
        if (v->isHidden() || v->alpha() <= 0.01)
            return false;
        auto s = v->superview();
        v = s.get();
    }
    return true;
}

// Depth first, parent before children; a hidden or nearly transparent view prunes its whole
// subtree, so none of its subviews are listed even when they are visible themselves.
void collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out)
{
    if (view->isHidden() || view->alpha() <= 0.01)
        return;
    out.push_back(view);
    for (const auto& sub : view->subviews())
        collect(sub, out);
}

} // namespace

ScreenHarness::ScreenHarness(HarnessOptions options)
    : m_options(options)
    , m_background_patience(kDefaultBackgroundPatience)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The platform variable set just above must be in place before the GUI application exists,
    // since Qt picks its platform when that application is created; setenv's 0 keeps a value
    // already in the environment.
    platform::ensureGuiApplication();
    RunLoop::main();
    // Kept so the destructor can put the clock back once this harness ends.
    m_previous_clock = sharedClock();
    m_clock = std::make_shared<VirtualClock>();
    setClock(m_clock);
    Screen::main().setIdiom(options.idiom);
    Screen::main().setOrientation(options.orientation);
    Screen::main().setScale(options.scale);
}

ScreenHarness::~ScreenHarness()
{
    // The application is terminated while it is still the shared one, and runDue lets the work
    // that posts to the main loop run before the shared pointer is cleared.
    if (m_app) {
        m_app->terminate();
        RunLoop::main().runDue();
    }
    Application::setShared(nullptr);
    m_app.reset();
    setClock(m_previous_clock);
}

void ScreenHarness::start(std::shared_ptr<ApplicationDelegate> delegate, std::shared_ptr<Application> application)
{
    m_app = application ? std::move(application) : Application::make();
    Application::setShared(m_app);
    m_app->setDelegate(std::move(delegate));
    m_app->launch({});
    m_app->becomeActive();
    runDue();
}

std::shared_ptr<Window> ScreenHarness::window() const
{
    return m_app ? m_app->keyWindow() : nullptr;
}

// Each pass handles Qt events for up to 20 ms, then moves virtual time one frame, so virtual time
// advances a frame per pass however long the pass took in real time; realTimeout 2 is checked as
// 2000 ms.
bool ScreenHarness::runInRealTimeUntil(const std::function<bool()>& condition, double realTimeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > realTimeout * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        advance(1.0 / 60);
    }
    return true;
}

void ScreenHarness::runDue()
{
    // runDue of the run loop reports whether it ran anything; the 1000-pass cap ends the drain
    // should work keep falling due on every pass.
    for (int i = 0; i < 1000 && RunLoop::main().runDue(); ++i) {
    }
    if (auto w = window())
        w->layoutIfNeeded();
}

void ScreenHarness::tap(const Point& point)
{
    auto w = window();
    if (!w)
        return;
    runDue();
    w->mousePressed(point);
    // A tap lasts 0.05 virtual seconds between press and release, and timers due in that span run
    // during the press.
    advance(0.05);
    w->mouseReleased(point);
    runDue();
}

bool ScreenHarness::tap(const View& view)
{
    auto w = window();
    if (!w || view.window() != w || !visibleInWindow(view))
        return false;
    // The view's bounds in window coordinates, clipped to the window: a view spanning x from -100
    // to 100 in a window 320 wide becomes 0 to 100, and the tap lands at x 50.
    Rect r = view.convertRectTo(view.bounds(), nullptr).intersection(w->bounds());
    if (r.isEmpty())
        return false;
    tap(r.center());
    return true;
}

void ScreenHarness::drag(const Point& from, const Point& to, int steps, double seconds)
{
    auto w = window();
    if (!w)
        return;
    // At least one step, so the division below never sees zero. With the defaults, 10 steps over
    // 0.3 s move 0.03 s each and reach `to` exactly on the last step.
    steps = std::max(1, steps);
    runDue();
    w->mousePressed(from);
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        double t = double(i) / steps;
        w->mouseMoved(Point(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    }
    w->mouseReleased(to);
    runDue();
}

void ScreenHarness::wheel(const Point& at, const Point& delta)
{
    if (auto w = window())
        w->wheel(at, delta);
    runDue();
}

void ScreenHarness::shake()
{
    if (m_app)
        m_app->shake();
    runDue();
}

void ScreenHarness::rotate(InterfaceOrientation orientation)
{
    if (m_app)
        m_app->setStatusBarOrientation(orientation, 0.3);
    runDue();
}

void ScreenHarness::enterBackground()
{
    if (m_app)
        m_app->enterBackground();
    runDue();
}

void ScreenHarness::becomeActive()
{
    if (m_app)
        m_app->becomeActive();
    runDue();
}

void ScreenHarness::memoryWarning()
{
    if (m_app)
        m_app->receiveMemoryWarning();
    runDue();
}

void ScreenHarness::advance(double seconds)
{
    RunLoop::main().advance(seconds);
    if (auto w = window())
        w->layoutIfNeeded();
}

bool ScreenHarness::runUntil(const std::function<bool()>& condition, double virtualTimeout)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is on the virtual clock; real time limits only the holding done by `patient`.
    const double end = m_clock->monotonic() + virtualTimeout;
    const auto patience = std::chrono::duration<double>(m_background_patience);
    const auto realStart = Clock::now();
    // Progress means the count of finished background work changed; the count is compared, not its
    // size.
    long seenFinished = finishedBackgroundWork();
    auto lastProgress = realStart;
    // The clock waits for the work of other threads as long as it moves on
    // (a transfer or a merge ends): a busy machine takes longer over a run
    // of transfers, and their virtual time must not pass meanwhile.
    auto patient = [&] {
        const auto now = Clock::now();
        if (const long finished = finishedBackgroundWork(); finished != seenFinished) {
            seenFinished = finished;
            lastProgress = now;
        }
        // The clock is held while work is unfinished, something finished within the last patience
        // span, and the whole hold is under ten patiences: with the default 60 s that is at most
        // 600 s of real time per call.
        return unfinishedBackgroundWork() > 0 && now - lastProgress < patience
            && now - realStart < patience * kLongestHoldInPatiences;
    };
    for (;;) {
        runDue();
        if (condition())
            return true;
        if (m_clock->monotonic() >= end)
            return false;
        // Work of other threads posts to the main queue; give it a moment.
        RunLoop::main().runUntil(condition, 0.002);
        if (condition())
            return true;
        // That work takes no virtual time: the clock waits for it, so a slow
        // or busy machine sees the same order of events as a fast one.
        if (patient())
            continue;
        // Time moves only when the clock is not held, one frame at a time, so timers fire in the
        // order they would at 60 Hz.
        advance(kFrame);
    }
}

QImage ScreenHarness::snapshot()
{
    runDue();
    // runDue first so the picture shows the layout after all due work.
    return platform::OffscreenPresenter(window()).frame();
}

bool ScreenHarness::snapshotPNG(const std::string& path)
{
    runDue();
    return platform::OffscreenPresenter(window()).savePNG(path);
}

std::vector<std::shared_ptr<View>> ScreenHarness::visibleViews() const
{
    std::vector<std::shared_ptr<View>> out;
    // With no key window the list is empty, and findView returns null.
    if (auto w = window())
        collect(w, out);
    return out;
}

std::shared_ptr<View> ScreenHarness::findView(const std::function<bool(const View&)>& match) const
{
    // The first match in depth-first order, so an ancestor is found before any of its matching
    // descendants.
    for (const auto& v : visibleViews()) {
        if (match(*v))
            return v;
    }
    return nullptr;
}

} // namespace kit::testing
