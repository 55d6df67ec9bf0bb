#pragma once

// The application on the real clock, offscreen at scale 2, for the effects
// benchmarks: shown by the desktop window (on Qt's offscreen platform, or
// the platform QT_QPA_PLATFORM names), with the run loop's pump wrapped to
// time every stretch the main thread spends working between two waits, and
// the window's paints counted and timed.

#include "bench/support/Machine.h"

#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/InfoDictionary.h"
#include "kit/foundation/RunLoop.h"
#include "kit/platform/GuiSetup.h"
#include "kit/platform/Platform.h"
#include "kit/platform/QtRunLoopPump.h"
#include "kit/platform/WindowPresenter.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <time.h>
#include <unistd.h>

namespace bench {

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double threadCpu()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double processCpu()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Times the main thread's busy stretches: from the end of one wait to the
// start of the next.
class TimingPump final : public kit::RunLoopPump {
public:
    void waitUntil(std::optional<double> deadline) override
    {
        const double t = now();
        if (m_busy_since > 0 && m_recording)
            busy.push_back(t - m_busy_since);
        m_inner.waitUntil(deadline);
        m_busy_since = now();
    }
    void wake() override { m_inner.wake(); }
    void record(bool on) { m_recording = on; }

    std::vector<double> busy;

private:
    kit::platform::QtRunLoopPump m_inner;
    double m_busy_since { 0 };
    bool m_recording { false };
};

inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

class PaintCounter : public QObject {
public:
    long paints { 0 };

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Times each paint of one widget (the desktop window's frame: the window's
// composite and the presenter's drawing of it) while recording.
class FrameTimingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    QObject* timed { nullptr };
    bool recording { false };
    std::vector<double> paintMs;
    std::vector<double> paintAt; // when each began, bench::now()

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!recording || receiver != timed || event->type() != QEvent::Paint)
            return QApplication::notify(receiver, event);
        const double start = now();
        const bool handled = QApplication::notify(receiver, event);
        paintAt.push_back(start);
        paintMs.push_back((now() - start) * 1000);
        return handled;
    }
};

// A fresh home for one run, removed with all the run put there when the run
// ends, also when it fails; its runtime folder keeps the sound library's
// PulseAudio client from making a /tmp/pulse-* folder that would outlive it.
struct Home {
    std::filesystem::path path;

    explicit Home(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path / "run");
        std::filesystem::permissions(path / "run", std::filesystem::perms::owner_all);
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path / "cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (path / "run").c_str(), 1);
    }
    ~Home()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
};

// Launches the application (no content server: the feeds fail quietly)
// with a fresh home; `frames` counts the frames drawn.
struct App {
    Home home; // first, so it goes last
    // Qt's application keeps a reference to the argument count for its
    // whole life (the web engine reads the arguments).
    int argCount { 0 };
    std::unique_ptr<FrameTimingApplication> qt;
    TimingPump* pump { nullptr };
    std::shared_ptr<ZFAppDelegate> delegate;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::platform::WindowPresenter> presenter;
    PaintCounter counter;

    long frames() const { return counter.paints; }

    // `prepare` runs with the fresh home set, before the launch (to fill
    // the store); without a presenter nothing paints but the caller.
    // `beforeQt` runs before Qt's application is made (to install the web
    // views' engine, as the application's main does).
    App(int argc, char** argv, const std::string& name, const std::function<void()>& prepare = {},
        bool withPresenter = true, const std::function<void()>& beforeQt = {})
        : home(name)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (beforeQt)
            beforeQt();
        argCount = argc;
        qt = std::make_unique<FrameTimingApplication>(argCount, argv);
        kit::platform::configureDrawingThreads(); // as the application's launch does
        auto owned = std::make_unique<TimingPump>();
        pump = owned.get();
        kit::RunLoop::main().setPump(std::move(owned));
        if (prepare)
            prepare();
        kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR,
                                       kit::InfoDictionary(
                                           { { "ZFRootHostname", "127.0.0.1:9" }, { "ZFRootHostIsHTTPS", false } }));
        kit::platform::configureScreen({ .scale = 2 });
        auto app = ZFApplication::make();
        kit::Application::setShared(app);
        delegate = std::make_shared<ZFAppDelegate>();
        app->setDelegate(delegate);
        app->launch({});
        window = app->keyWindow();
        if (withPresenter) {
            presenter = std::make_unique<kit::platform::WindowPresenter>(window);
            // One widget pixel per point, whatever size would fit the screen,
            // so runs on any screen draw as much.
            const kit::Size points = window->bounds().size;
            presenter->resize(int(points.width), int(points.height));
            presenter->installEventFilter(&counter);
            qt->timed = presenter.get();
            presenter->show();
        }
        app->becomeActive();
    }

    // Runs the main run loop until `done` holds or `seconds` pass.
    bool runUntil(const std::function<bool()>& done, double seconds)
    {
        return kit::RunLoop::main().runUntil(done, seconds);
    }
};

} // namespace bench
