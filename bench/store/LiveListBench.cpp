// Marking one comic read at 100,000 items while the comics list is live (a
// fetched-results controller with a delegate, as the comics screen keeps
// one), against the same save with no list watching, measured in the same
// run. The list may add at most twice the save's own cost (ratio <= 3):
// its work follows the one object that changed, not the 100,000 it shows.
//
// And one new comic merged by a feed thread into the same store while the
// list is live: the worst stall of the main thread (taking the merged
// change set in, and the fetch the reload announcement then asks for)
// against one display refresh of 16 ms.

#include "kit/store/FetchedResultsController.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"

#include "bench/support/Machine.h"
#include "bench/support/BestTimeReporter.h"
#include "bench/support/FeedItemStore.h"

#include <benchmark/benchmark.h>

#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace kit::store;

namespace {

constexpr int kObjects = 100000;
constexpr double kLimit = 3.0;
constexpr const char* kStoreName = "zorvane-bench-livelist";

bench::FeedItemStore& fixture()
{
    static bench::FeedItemStore store(
        kStoreName, kObjects, [](int i) { return i % 10 ? "MediaItem" : "NewsItem"; },
        [](ManagedObject& o, int i) {
            o.setValueForKey("itemID", "item-" + std::to_string(i));
            o.setValueForKey("title", "Title " + std::to_string(i));
            o.setValueForKey("category", std::string(i % 10 == 5 ? "video" : "comic"));
            o.setValueForKey("created", kit::Date(i * 3600.0));
            o.setValueForKey("sectionTitle", std::to_string(1970000 + i / 720));
            o.setValueForKey("read", false);
        });
    return store;
}

// Toggles the mark of one comic on screen and saves it.
void markAndSave(benchmark::State& state, ObjectContext& context, ManagedObject& comic)
{
    for (auto _ : state) {
        state.PauseTiming();
        comic.setValueForKey("read", !comic.boolForKey("read").value_or(false));
        state.ResumeTiming();
        context.save();
    }
}

void SaveAlone(benchmark::State& state)
{
    auto& f = fixture();
    auto list = FetchedResultsController::create(f.comics, f.context, "sectionTitle");
    list->performFetch();
    auto comic = list->objectAtIndexPath({ 2, 5 });
    list.reset(); // nobody watches
    markAndSave(state, *f.context, *comic);
}

void MarkReadWithListLive(benchmark::State& state)
{
    auto& f = fixture();
    auto list = FetchedResultsController::create(f.comics, f.context, "sectionTitle");
    list->performFetch();
    auto counter = std::make_shared<bench::ChangeCounter>();
    list->setDelegate(counter);
    auto comic = list->objectAtIndexPath({ 2, 5 });
    markAndSave(state, *f.context, *comic);
    if (counter->updates != int(state.iterations()))
        state.SkipWithError("the list missed an update");
}

constexpr double kFrameMs = 16.0;
double g_worst_stall_ms = 0;

// A feed thread of its own, with its child context, merging one new comic
// at a time, as the feed queue does.
class FeedThread {
public:
    explicit FeedThread(std::shared_ptr<ObjectContext> main) : m_thread([this, main] { run(main); }) { }
    ~FeedThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void mergeOne()
    {
        std::lock_guard lock(m_mutex);
        ++m_asked;
        m_wake.notify_all();
    }

private:
    void run(std::shared_ptr<ObjectContext> main)
    {
        auto context = ObjectContext::makeChild(main);
        int done = 0;
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_asked > done; });
            if (m_stop)
                return;
            lock.unlock();
            const int n = kObjects + done++;
            auto o = context->insertNewObject("MediaItem");
            o->setValueForKey("itemID", "item-" + std::to_string(n));
            o->setValueForKey("title", "Title " + std::to_string(n));
            o->setValueForKey("category", std::string("comic"));
            o->setValueForKey("created", kit::Date(n * 3600.0));
            o->setValueForKey("sectionTitle", std::to_string(1970000 + n / 720));
            o->setValueForKey("read", false);
            context->save();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_asked { 0 };
    bool m_stop { false };
    std::thread m_thread;
};

void NewComicMergedWithListLive(benchmark::State& state)
{
    auto& f = fixture();
    auto request = f.comics;
    request.setFetchBatchSize(90); // as the comic grid reads
    auto list = FetchedResultsController::create(request, f.context, "sectionTitle");
    list->performFetch();
    auto counter = std::make_shared<bench::ChangeCounter>();
    list->setDelegate(counter);
    for (auto& object : list->sections().front().objects()) // the cells on screen
        (void)object;
    FeedThread feed(f.context);
    auto& loop = kit::RunLoop::main();
    double worst = 0;
    for (auto _ : state) {
        const int before = counter->inserts;
        feed.mergeOne();
        // Every turn of the main loop is a stall of the screen: the one that
        // takes the change set in is timed, and then the fetch the reload
        // announcement asks for.
        double taken = 0;
        while (counter->inserts == before) {
            auto start = std::chrono::steady_clock::now();
            bool ran = loop.runDue();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ran)
                taken = std::max(taken, ms);
            else
                std::this_thread::yield();
        }
        auto start = std::chrono::steady_clock::now();
        list->performFetch();
        for (auto& object : list->sections().front().objects())
            (void)object;
        double fetch = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst = std::max({ worst, taken, fetch });
        state.SetIterationTime(std::max(taken, fetch) / 1000);
    }
    if (counter->inserts != int(state.iterations()))
        state.SkipWithError("the list missed a new comic");
    state.counters["worst_stall_ms"] = worst;
    g_worst_stall_ms = std::max(g_worst_stall_ms, worst);
}

BENCHMARK(SaveAlone)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(MarkReadWithListLive)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(NewComicMergedWithListLive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    kit::RunLoop::main(); // this thread is the main thread
    bench::printMachine();
    benchmark::Initialize(&argc, argv);
    BestTimeReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    bool ok = recorder.withinLimit("MarkReadWithListLive", "SaveAlone", kLimit,
                                   "MarkReadWithListLive at " + std::to_string(kObjects) + " items", "the save alone");
    if (recorder.times.count("NewComicMergedWithListLive")) {
        const double ratio = g_worst_stall_ms / kFrameMs;
        const bool within = ratio <= 1.0;
        std::printf(
            "NewComicMergedWithListLive at %d items: worst main-thread stall %.1f ms, ratio %.2f to one frame of "
            "%.0f ms (limit 1.0) %s\n",
            kObjects, g_worst_stall_ms, ratio, kFrameMs, within ? "ok" : "TOO SLOW");
        ok = ok && within;
    }
    benchmark::Shutdown();
    bench::FeedItemStore::removeFiles(kStoreName);
    return ok ? 0 : 1;
}
