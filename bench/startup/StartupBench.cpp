// Start-up: from process start to the first drawn frame of the dashboard,
// with 10,000 items in the store, against a floor measured in the same run:
// the same program, through the same entry point, showing an empty window
// of its own and exiting at that window's first frame. The difference is
// what the application adds (store, screen tree, menu, services).
//
// Each figure is a fresh process (this program run again in a child mode),
// timed by the parent from the spawn to the child's exit; the child leaves
// with _exit() right after the frame, so teardown is not counted.

#include "bench/support/SeedItems.h"

#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "kit/foundation/Allocator.h"
#include "kit/foundation/RunLoop.h"
#include "kit/platform/Platform.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kItems = 10'000;
std::string g_self;
std::string g_home;

// Leaves the process once a top-level window has painted its first frame.
class FirstFrameExit : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            // After this paint has been handled, on the next turn.
            kit::RunLoop::main().post([] { std::_Exit(0); });
        return false;
    }
};

void watchFirstFrame()
{
    static FirstFrameExit filter;
    qApp->installEventFilter(&filter);
}

// The floor's delegate: the window alone.
class WindowOnly : public kit::ApplicationDelegate {
public:
    bool didFinishLaunching(kit::Application&, const kit::LaunchOptions&) override
    {
        m_window = kit::Window::make(kit::Screen::main().bounds());
        m_window->setBackgroundColor(kit::Color::white());
        m_window->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<kit::Window> m_window;
};

int runChild(const std::string& mode, char* argv0)
{
    char* args[] = { argv0, nullptr };
    if (mode == "application")
        return kit::platform::run(1, args, [] { watchFirstFrame(); return ZFApplication::make(); },
                                  [] { return std::make_shared<ZFAppDelegate>(); });
    return kit::platform::run(1, args, [] { watchFirstFrame(); return kit::Application::make(); },
                              [] { return std::make_shared<WindowOnly>(); });
}

// A home of its own whose store holds kItems comics, shorts and news posts.
void prepareHome()
{
    char pattern[] = "/tmp/zorvane-startup-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    const std::string home = pattern;
    g_home = home;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("ZORVANE_RESOURCES_DIR", ZORVANE_RESOURCES_DIR, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    kit::RunLoop::main();
    bench::seedItems(kItems, 86400.0, [](FeedItem& item, int i, std::time_t) {
        item.setContent("<p>Content of item " + std::to_string(i) + "</p>");
        item.setSectionTitle(std::to_string(2026 * 1000 + (i % 12) + 1));
    });
}

double timeChild(const char* mode)
{
    std::string flag = std::string("--child=") + mode;
    char* args[] = { g_self.data(), flag.data(), nullptr };
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, args, environ) != 0)
        std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s child failed\n", mode);
        std::abort();
    }
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Floor and application alternate, so both see the same load on a shared
// machine; the medians keep one slow spawn from deciding the figure.
void BM_StartupToFirstFrame(benchmark::State& state)
{
    std::vector<double> application, floor, above;
    for (auto _ : state) {
        const double f = timeChild("floor");
        const double a = timeChild("application");
        floor.push_back(f * 1000);
        application.push_back(a * 1000);
        above.push_back((a - f) * 1000);
        state.SetIterationTime(a);
    }
    state.counters["application_ms"] = median(application);
    state.counters["floor_ms"] = median(floor);
    state.counters["above_floor_ms"] = median(above);
    state.counters["target_above_floor_ms"] = 150;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    kit::configureAllocator(); // as the application's main does
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            return runChild(argv[i] + 8, argv[0]);

    g_self = std::filesystem::canonical("/proc/self/exe").string();
    prepareHome();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(g_home, ignored);
    return 0;
}
