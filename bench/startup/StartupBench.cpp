// Start-up: from process start to the first drawn frame of the dashboard,
// with 10,000 and with 100,000 items in the store, against a floor measured
// in the same run: the same program, through the same entry point, showing
// an empty window of its own and exiting at that window's first frame. The
// difference is what the application adds (store, screen tree, menu,
// services); it may be at most 150 ms, at 10,000 items as at 100,000: what
// the launch reads of the store does not grow with it. The program links and sets up what the application's own does,
// the web engine included.
//
// Each figure is a fresh process (this program run again in a child mode),
// timed by the parent from the spawn to the child's exit; the child leaves
// with _exit() right after the frame, so teardown is not counted.

#include "bench/support/Machine.h"
#include "bench/support/SeedItems.h"

#include "app/shell/ZFAppDelegate.h"
#include "app/shell/ZFApplication.h"
#include "kit/foundation/Allocator.h"
#include "kit/foundation/RunLoop.h"
#include "kit/platform/Platform.h"
#include "kit/platform/WebSurfaces.h"
#include "kit/store/PersistentStore.h"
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
#include <map>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

std::string g_self;
// A prepared home per number of items.
std::map<int, std::string> g_homes;

void removeHomes()
{
    std::error_code ignored;
    for (auto& [items, home] : g_homes)
        std::filesystem::remove_all(home, ignored);
}

// Stops the run, leaving no home behind.
[[noreturn]] void fail()
{
    removeHomes();
    std::abort();
}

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
    if (mode == "application") {
        kit::platform::installWebSurfaces(); // as the application's main does
        return kit::platform::run(
            1, args,
            [] {
                watchFirstFrame();
                return ZFApplication::make();
            },
            [] { return std::make_shared<ZFAppDelegate>(); });
    }
    return kit::platform::run(
        1, args,
        [] {
            watchFirstFrame();
            return kit::Application::make();
        },
        [] { return std::make_shared<WindowOnly>(); });
}

void useHome(const std::string& home)
{
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    // Without one, the sound library's PulseAudio client makes a
    // /tmp/pulse-* folder that outlives the home.
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
}

// A home of its own whose store holds `items` comics, shorts and news posts.
void prepareHome(int items)
{
    char pattern[] = "/tmp/zorvane-startup-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    const std::string home = pattern;
    g_homes[items] = home;
    std::error_code failed;
    std::filesystem::create_directory(home + "/run", failed);
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all, failed);
    if (failed)
        fail();
    useHome(home);
    ::setenv("ZORVANE_RESOURCES_DIR", ZORVANE_RESOURCES_DIR, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    kit::RunLoop::main();
    bench::seedItems(items, 86400.0, [](FeedItem& item, int i, std::time_t) {
        item.setContent("<p>Content of item " + std::to_string(i) + "</p>");
        item.setSectionTitle(std::to_string(2026 * 1000 + (i % 12) + 1));
    });
    kit::UserDefaults::resetStandardForTesting(); // the next home has its own
}

double timeChild(const char* mode)
{
    // The child leaves without closing its store, which the next launch
    // would take for an unclean shutdown and check the whole file; a
    // launch follows a run that ended in order.
    std::error_code ignored;
    std::vector<std::filesystem::path> stores;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::getenv("XDG_DATA_HOME"), ignored))
        if (entry.path().filename() == "Zorvane.sqlite")
            stores.push_back(entry.path());
    for (const auto& store : stores)
        std::filesystem::remove(kit::store::PersistentStore::openMarkerPath(store), ignored);
    std::string flag = std::string("--child=") + mode;
    char* args[] = { g_self.data(), flag.data(), nullptr };
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, g_self.c_str(), nullptr, nullptr, args, environ) != 0)
        fail();
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the %s child failed\n", mode);
        fail();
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
struct Figures {
    double application, floor;
};
std::map<int, Figures> g_figures;

double allowanceMs(int)
{
    return 150;
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    const int items = int(state.range(0));
    useHome(g_homes.at(items));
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
    state.counters["target_above_floor_ms"] = allowanceMs(items);
    g_figures[items] = { median(application), median(floor) };
}
BENCHMARK(BM_StartupToFirstFrame)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    kit::configureAllocator(); // as the application's main does
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--child=", 8) == 0)
            return runChild(argv[i] + 8, argv[0]);
    bench::printMachine();

    g_self = std::filesystem::canonical("/proc/self/exe").string();
    for (int items : { 10'000, 100'000 })
        prepareHome(items);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool within = true;
    for (auto& [items, f] : g_figures) {
        // Against the floor plus what the application may add.
        const double ratio = f.application / (f.floor + allowanceMs(items));
        within = within && ratio <= 1.0;
        std::printf("StartupToFirstFrame at %d items: application %.0f ms, floor %.0f ms, above the floor %.0f ms; "
                    "ratio %.2f to the floor + %.0f ms (limit 1.0)\n",
                    items, f.application, f.floor, f.application - f.floor, ratio, allowanceMs(items));
    }
    removeHomes();
    return within ? 0 : 2;
}
