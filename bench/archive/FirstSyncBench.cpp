// The first sync of a large archive, in the real application on the real
// clock (offscreen at scale 2, a fresh store), with its comics feed served
// by the demo server on loopback: 10,000 and then 100,000 entries (comics
// and shorts), each in a process of its own.
//
// For each it notes, from the window's first frame to the end of the sync,
// the worst main-thread stall (a heartbeat on the run loop every 5 ms: the
// longest gap between two beats, less the 5 ms) and the most CPU time the
// main thread spent between two beats (its longest stretch of work, which a
// busy machine does not lengthen), and the resident memory
// after the sync and after a walk through every screen (dashboard, menu,
// comic grid scrolled, a month, the viewer paged, shorts, news, a post,
// settings, About, the dashboard again). It prints, each against its
// limit:
// - the stall of the first sync at 100,000 entries against 100 ms, and
//   its longest stretch of main-thread work against the same 100 ms (the
//   verdict: on a loaded machine the wall clock also counts the time the
//   scheduler kept the thread waiting);
// - the memory after the walk at 100,000 against the same walk at 10,000
//   plus 60 MiB (what the larger archive may keep: its lists' IDs and the
//   store's pages, not its objects).
// ZORVANE_BENCH_RUNS runs each size that many times (medians; default 1).

#include "bench/effects/SceneRun.h"
#include "bench/support/DemoPictures.h"
#include "bench/support/Machine.h"

#include "app/comics/ZFComicsViewController.h"
#include "app/comics/ZFPhotoBrowser.h"
#include "app/feeds/ZFFeedManager.h"
#include "app/model/FeedItem.h"
#include "app/news/ZFNewsViewController.h"
#include "app/screenbase/ZFNavigationController.h"
#include "app/shell/ZFMenuViewController.h"
#include "app/shorts/ZFShortsViewController.h"
#include "kit/foundation/Allocator.h"
#include "kit/foundation/FeedDate.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Timer.h"
#include "kit/platform/WebSurfaces.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/SideMenuViewController.h"
#include "kit/ui/TableView.h"
#include "tools/contentserver/ContentServer.h"
#include "tools/demodata/DemoEntry.h"
#include "tools/demodata/FeedWriter.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

extern char** environ;

namespace {

constexpr double kStallLimitMs = 100;
constexpr double kMemoryAllowanceMiB = 60;
constexpr double kBeatSeconds = 0.005;

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// `count` entries, one every six hours up to a day ago: every tenth a
// short, the others comics, each with one of the demo server's strips.
std::string archiveFeed(int count, const std::string& host)
{
    const std::vector<std::string> pictures = bench::demoComicPictures();
    const long long newest = std::time(nullptr) - 86400;
    std::vector<zorvane::demo::DemoEntry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& e = entries[size_t(i)];
        const std::string id = "archive-" + std::to_string(i);
        e.id = id;
        e.title = "Strip " + std::to_string(i);
        e.created = e.updated = newest - (long long)(count - 1 - i) * 6 * 3600;
        e.category = i % 10 == 9 ? "video" : "comic";
        e.links = { { "enclosure", "http://{{HOST}}/images/comics/" + pictures[size_t(i) % pictures.size()] },
                    { "alternate", "https://zorvane.example/comics/" + id } };
        e.content = "<p>A strip about number " + std::to_string(i) + ".</p>";
        e.authors = { "Mira Quell" };
    }
    return entries.empty() ? std::string() : zorvane::demo::FeedWriter::write(entries, host);
}

// --- the child: one launch, sync and walk ------------------------------------

// The longest gap between two beats of a repeating timer on the main run
// loop while it records: as long as the main thread's longest stretch away
// from its loop, plus one beat.
class Heartbeat {
public:
    Heartbeat()
    {
        m_timer = kit::Timer::scheduled(kBeatSeconds, true, [this](kit::Timer&) { beat(); });
    }
    ~Heartbeat() { m_timer->invalidate(); }
    void record(bool on)
    {
        m_recording = on;
        m_last = bench::now();
        m_last_cpu = bench::threadCpu();
    }
    double worstMs() const { return std::max(0.0, m_worst - kBeatSeconds) * 1000; }
    double worstCpuMs() const { return m_worst_cpu * 1000; }
    // The most CPU time the main thread spent between two beats.
    double busiestCpuMs() const { return m_busiest_cpu * 1000; }

private:
    void beat()
    {
        const double t = bench::now(), cpu = bench::threadCpu();
        if (m_recording && t - m_last > m_worst) {
            m_worst = t - m_last;
            m_worst_cpu = cpu - m_last_cpu;
        }
        if (m_recording)
            m_busiest_cpu = std::max(m_busiest_cpu, cpu - m_last_cpu);
        m_last = t;
        m_last_cpu = cpu;
    }

    std::shared_ptr<kit::Timer> m_timer;
    bool m_recording { false };
    double m_last { 0 }, m_last_cpu { 0 };
    double m_worst { 0 }, m_worst_cpu { 0 }, m_busiest_cpu { 0 };
};

struct Walk {
    std::shared_ptr<ZFAppDelegate> delegate;
    void run(double seconds)
    {
        kit::RunLoop::main().runUntil([] { return false; }, seconds);
    }
    void menuRow(long section, long row)
    {
        auto menu = delegate->menuController();
        menu->didSelectRowAtIndexPath(*menu->tableView(), kit::IndexPath(section, row));
    }
    void fromMenu(long section, long row)
    {
        delegate->sideMenuViewController()->presentLeftMenuViewController();
        run(0.8);
        menuRow(section, row);
        run(1.0);
    }
    template<typename T>
    std::shared_ptr<T> top(const std::shared_ptr<ZFNavigationController>& stack)
    {
        return stack ? std::dynamic_pointer_cast<T>(stack->topViewController()) : nullptr;
    }
};

int runChild(int items, const std::string& host, const std::string& resultPath, int argc, char** argv)
{
    bench::Home home("zorvane-bench-firstsync-" + std::to_string(items));
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kit::platform::installWebSurfaces(); // as the application's main does
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kit::Bundle::setMainForTesting(ZORVANE_RESOURCES_DIR,
                                   kit::InfoDictionary({ { "ZFRootHostname", host }, { "ZFRootHostIsHTTPS", false } }));
    int reloads = 0;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(kComicsDidReloadNotification,
                                                                         [&](const kit::Notification&) { ++reloads; });

    kit::platform::configureScreen({ .scale = 2 });
    auto app = ZFApplication::make();
    kit::Application::setShared(app);
    Walk walk { std::make_shared<ZFAppDelegate>() };
    app->setDelegate(walk.delegate);
    const double start = bench::now();
    app->launch({});
    auto window = app->keyWindow();
    kit::platform::WindowPresenter presenter(window);
    presenter.resize(int(window->bounds().width()), int(window->bounds().height()));
    presenter.show();
    app->becomeActive();

    // From the first frame (drawn here, whole) to the end of the sync: the
    // snapshot's merge, then the served feed's (the second announcement).
    Heartbeat heartbeat;
    presenter.repaint();
    heartbeat.record(true);
    const bool synced = kit::RunLoop::main().runUntil([&] { return reloads >= 2; }, 600);
    const double syncSeconds = bench::now() - start;
    walk.run(2.0); // what the announcement sets off
    heartbeat.record(false);
    const long afterSync = residentKiB();
    if (!synced) {
        std::fprintf(stderr, "the first sync of %d entries did not end\n", items);
        std::_Exit(1);
    }

    auto& d = *walk.delegate;
    d.switchToControllerForItem(ZFMenuItemDashboard, true);
    walk.run(1.0);
    walk.fromMenu(0, ZFMenuItemComics);
    auto comics = walk.top<ZFComicsViewController>(d.comicsController());
    if (!comics || !comics->collectionView())
        std::_Exit(1);
    auto grid = comics->collectionView();
    for (int i = 0; i < 60; ++i) {
        grid->setContentOffset({ 0, grid->contentOffset().y + 40 });
        walk.run(0.016);
    }
    grid->setContentOffset({ 0, 0 });
    walk.run(0.5);
    comics->didSelectItemAtIndexPath(*grid, kit::IndexPath(1, 0));
    walk.run(1.5);
    auto month = walk.top<ZFComicsViewController>(d.comicsController());
    if (month && month != comics && month->collectionView()) {
        month->collectionView()->layoutIfNeeded();
        month->didSelectItemAtIndexPath(*month->collectionView(), kit::IndexPath(0, 0));
        walk.run(1.5);
        if (auto viewer = walk.top<ZFPhotoBrowser>(d.comicsController())) {
            for (int i = 0; i < 5; ++i) {
                viewer->showNextPhotoAnimated(true);
                walk.run(0.3);
            }
            viewer->randomPressed();
            walk.run(1.0);
            viewer->doneButtonPressed();
            walk.run(1.0);
        }
    }
    walk.fromMenu(0, ZFMenuItemShorts);
    if (auto shorts = walk.top<ZFShortsViewController>(d.shortsController()))
        if (auto table = shorts->tableView())
            for (int i = 0; i < 30; ++i) {
                table->setContentOffset({ 0, table->contentOffset().y + 60 });
                walk.run(0.016);
            }
    walk.fromMenu(0, ZFMenuItemNews);
    if (auto news = walk.top<ZFNewsViewController>(d.newsController())) {
        // A post without a player, so no browser engine is started.
        auto list = news->fetchedResultsController();
        for (size_t s = 0; list && s < list->sections().size(); ++s) {
            auto item = std::dynamic_pointer_cast<FeedItem>(list->objectAtIndexPath(kit::store::IndexPath { s, 0 }));
            if (item && item->content().value_or("").find("<iframe") == std::string::npos) {
                news->didSelectRowAtIndexPath(*news->tableView(), kit::IndexPath(long(s), 0));
                walk.run(2.0);
                d.newsController()->popViewController(true);
                walk.run(1.0);
                break;
            }
        }
    }
    walk.fromMenu(1, 0); // settings
    d.menuController()->dismissViewController(true);
    walk.run(1.0);
    walk.fromMenu(0, ZFMenuItemAbout);
    walk.fromMenu(0, ZFMenuItemDashboard);
    walk.run(2.0);
    const long afterWalk = residentKiB();

    std::ofstream out(resultPath);
    out << heartbeat.worstMs() << ' ' << heartbeat.worstCpuMs() << ' ' << heartbeat.busiestCpuMs() << ' '
        << afterSync / 1024.0 << ' ' << afterWalk / 1024.0 << ' ' << syncSeconds << '\n';
    out.close();
    std::fflush(stdout);
    // The web engine's processes and threads end with the process.
    std::_Exit(0);
}

// --- the parent: the server, the feeds and the figures ----------------------

struct Figures {
    double stallMs { 0 }, stallCpuMs { 0 }, busiestCpuMs { 0 }, syncMiB { 0 }, walkMiB { 0 }, syncSeconds { 0 };
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::optional<Figures> runOnce(int items, const std::string& host)
{
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string result = (std::filesystem::temp_directory_path()
                                / ("zorvane-firstsync-" + std::to_string(::getpid()) + ".txt"))
                                   .string();
    std::filesystem::remove(result);
    std::string a1 = "--child=" + std::to_string(items), a2 = "--host=" + host, a3 = "--result=" + result;
    char* args[] = { const_cast<char*>(self.c_str()), a1.data(), a2.data(), a3.data(), nullptr };
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream in(result);
    Figures f;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0
        || !(in >> f.stallMs >> f.stallCpuMs >> f.busiestCpuMs >> f.syncMiB >> f.walkMiB >> f.syncSeconds))
        return std::nullopt;
    std::filesystem::remove(result);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    kit::configureAllocator(); // as the application's main does
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i)
        if (const char* eq = std::strchr(argv[i], '='); eq && std::strncmp(argv[i], "--", 2) == 0)
            options[std::string(argv[i] + 2, size_t(eq - argv[i] - 2))] = eq + 1;
    if (options.count("child"))
        return runChild(std::atoi(options["child"].c_str()), options["host"], options["result"], 1, argv);

    bench::printMachine("at the start");
    int runs = 1;
    if (const char* r = std::getenv("ZORVANE_BENCH_RUNS"); r && std::atoi(r) > 0)
        runs = std::atoi(r);

    zorvane::ContentServer server(zorvane::demoDataDir());
    std::mutex feedMutex;
    auto feed = std::make_shared<const std::string>();
    server.setHandler(
        [&](const zorvane::ContentServer::Request& request) -> std::optional<zorvane::ContentServer::Response> {
            if (request.path != "/mobile-xml-comics.php")
                return std::nullopt;
            std::lock_guard lock(feedMutex);
            zorvane::ContentServer::Response response;
            response.contentType = "application/xml";
            response.body = *feed;
            return response;
        });
    if (!server.start())
        return 1;
    std::string served;

    std::map<int, Figures> figures;
    for (int items : { 10'000, 100'000 }) {
        {
            std::string text = archiveFeed(items, server.hostAndPort());
            std::lock_guard lock(feedMutex);
            feed = std::make_shared<const std::string>(std::move(text));
        }
        std::vector<double> stall, cpu, busiest, sync, walk, seconds;
        for (int run = 0; run < runs; ++run) {
            auto f = runOnce(items, server.hostAndPort());
            if (!f) {
                std::fprintf(stderr, "the run with %d entries failed\n", items);
                return 1;
            }
            std::printf("%6d entries: first sync %.1f s; worst main-thread stall %.1f ms (%.1f ms of its CPU), most "
                        "main-thread CPU in one stretch %.1f ms; resident after the sync %.0f MiB, after the walk %.0f "
                        "MiB\n",
                        items, f->syncSeconds, f->stallMs, f->stallCpuMs, f->busiestCpuMs, f->syncMiB, f->walkMiB);
            std::fflush(stdout);
            stall.push_back(f->stallMs);
            cpu.push_back(f->stallCpuMs);
            busiest.push_back(f->busiestCpuMs);
            sync.push_back(f->syncMiB);
            walk.push_back(f->walkMiB);
            seconds.push_back(f->syncSeconds);
        }
        figures[items] = { median(stall), median(cpu), median(busiest), median(sync), median(walk), median(seconds) };
    }
    server.stop();

    const Figures& small = figures[10'000];
    const Figures& large = figures[100'000];
    const double stallRatio = large.stallMs / kStallLimitMs;
    const double workRatio = large.busiestCpuMs / kStallLimitMs;
    const double memoryRatio = large.walkMiB / (small.walkMiB + kMemoryAllowanceMiB);
    std::printf("first sync of 100000 entries: worst main-thread stall %.1f ms (%.1f ms of its CPU): ratio %.2f to the "
                "%.0f-ms limit (limit 1.0) %s\n",
                large.stallMs, large.stallCpuMs, stallRatio, kStallLimitMs, stallRatio <= 1 ? "ok" : "TOO SLOW");
    std::printf("first sync of 100000 entries: most main-thread CPU in one stretch %.1f ms: ratio %.2f to the %.0f-ms "
                "limit (limit 1.0) %s\n",
                large.busiestCpuMs, workRatio, kStallLimitMs, workRatio <= 1 ? "ok" : "TOO SLOW");
    std::printf("memory after the first sync and a walk through every screen: %.0f MiB at 100000 entries, %.0f MiB at "
                "10000: ratio %.2f to 10000's + %.0f MiB (limit 1.0) %s\n",
                large.walkMiB, small.walkMiB, memoryRatio, kMemoryAllowanceMiB, memoryRatio <= 1 ? "ok" : "TOO MUCH");
    bench::printMachine("at the end");
    // The wall-clock stall includes the time the scheduler kept the main
    // thread waiting, which a busy machine decides, not the application:
    // the verdict goes by the work done in one stretch.
    return workRatio <= 1 && memoryRatio <= 1 ? 0 : 2;
}
