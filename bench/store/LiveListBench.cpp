// Marking one comic read at 100,000 items while the comics list is live (a
// fetched-results controller with a delegate, as the comics screen keeps
// one), against the same save with no list watching, measured in the same
// run. The list may add at most twice the save's own cost (ratio <= 3):
// its work follows the one object that changed, not the 100,000 it shows.

#include "kit/store/FetchedResultsController.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"

#include "bench/support/BestTimeReporter.h"
#include "bench/support/FeedItemStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kit::store;

namespace {

constexpr int kObjects = 100000;
constexpr double kLimit = 3.0;
constexpr const char* kStoreName = "zorvane-bench-livelist";

bench::FeedItemStore& fixture()
{
    static bench::FeedItemStore store(kStoreName, kObjects,
                                      [](int i) { return i % 10 ? "MediaItem" : "NewsItem"; },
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

BENCHMARK(SaveAlone)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(MarkReadWithListLive)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BestTimeReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const bool ok = recorder.withinLimit("MarkReadWithListLive", "SaveAlone", kLimit,
                                         "MarkReadWithListLive at " + std::to_string(kObjects) + " items", "the save alone");
    benchmark::Shutdown();
    bench::FeedItemStore::removeFiles(kStoreName);
    return ok ? 0 : 1;
}
