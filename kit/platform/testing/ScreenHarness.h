#pragma once

#include "kit/foundation/Clock.h"
#include "kit/graphics/Rect.h"
#include "kit/ui/Application.h"
#include "kit/ui/Orientation.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class View;
class Window;
}

namespace kit::testing {

struct HarnessOptions {
    UserInterfaceIdiom idiom { UserInterfaceIdiom::Phone };
    InterfaceOrientation orientation { InterfaceOrientation::Portrait };
    double scale { 2 };
};

// Runs an application headless for screen tests: Qt offscreen, the virtual
// clock in place of the real one (given back when the harness goes), the
// application object installed as the shared one. Time moves only through
// advance() and runUntil(); both run what falls due on the way, so timers
// and animations behave exactly as they would in real time.
class ScreenHarness {
public:
    explicit ScreenHarness(HarnessOptions options = {});
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    // Installs `application` (a plain one when null) with `delegate`,
    // launches it, makes it active and runs what is due.
    void start(std::shared_ptr<ApplicationDelegate> delegate, std::shared_ptr<Application> application = nullptr);
    std::shared_ptr<Application> application() const { return m_app; }
    // The key window (null before the delegate made one).
    std::shared_ptr<Window> window() const;

    // Input, in window points; each runs what falls due afterwards.
    void tap(const Point& point);
    // The centre of the view's visible rectangle. Returns false (and taps
    // nothing) when the view is not in the window or is hidden.
    bool tap(const View& view);
    void drag(const Point& from, const Point& to, int steps = 10, double seconds = 0.3);
    void wheel(const Point& at, const Point& delta);
    void shake();
    void rotate(InterfaceOrientation orientation);
    void enterBackground();
    void becomeActive();
    void memoryWarning();

    // Virtual time.
    void advance(double seconds);
    // Runs and advances time in display-frame steps until `condition` holds
    // or `virtualTimeout` seconds passed. Work of other threads (queued
    // blocks, transfers in flight) takes no virtual time: while some is
    // unfinished the clock waits for it, however long a run of it takes on
    // a busy machine, unless none of it ends or starts for
    // backgroundPatience() seconds of real time (a transfer that hangs).
    // Returns the condition.
    bool runUntil(const std::function<bool()>& condition, double virtualTimeout = 10.0);
    double backgroundPatience() const { return m_background_patience; }
    void setBackgroundPatience(double realSeconds) { m_background_patience = realSeconds; }
    // Real time, for what only Qt's events report (a browser engine, a real
    // window): handles them as they come and moves the clock a display frame
    // per pass, until `condition` holds or `realTimeout` seconds passed.
    // Returns the condition.
    bool runInRealTimeUntil(const std::function<bool()>& condition, double realTimeout);
    void runDue();

    // The window as shown now, and a PNG of it.
    QImage snapshot();
    bool snapshotPNG(const std::string& path);

    // The view tree: every visible view depth first, and the first one
    // `match` accepts.
    std::vector<std::shared_ptr<View>> visibleViews() const;
    std::shared_ptr<View> findView(const std::function<bool(const View&)>& match) const;
    template<typename T>
    std::shared_ptr<T> findView(const std::function<bool(const T&)>& match = {}) const
    {
        auto v = findView([&](const View& view) {
            auto* t = dynamic_cast<const T*>(&view);
            return t && (!match || match(*t));
        });
        return std::dynamic_pointer_cast<T>(v);
    }

private:
    HarnessOptions m_options;
    double m_background_patience;
    std::shared_ptr<VirtualClock> m_clock;
    std::shared_ptr<Clock> m_previous_clock;
    std::shared_ptr<Application> m_app;
};

} // namespace kit::testing
