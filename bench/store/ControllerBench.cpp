// A fetched-results controller over 10,000 objects in monthly sections,
// told of a save that changes one of them, against a floor measured in the
// same run: the store's own read of the same request's IDs and section keys,
// which any fresh look at the results must pay. The controller may take at
// most 3 times the floor (the rest is the diff and the reports).

#include "kit/store/FetchedResultsController.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"

#include "bench/support/Machine.h"
#include "bench/support/BestTimeReporter.h"
#include "bench/support/FeedItemStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace kit::store;

namespace {

constexpr int kObjects = 10000;
constexpr double kLimit = 3.0;
constexpr const char* kStoreName = "zorvane-bench-controller";

bench::FeedItemStore& fixture()
{
    static bench::FeedItemStore store(
        kStoreName, kObjects, [](int) { return "MediaItem"; },
        [](ManagedObject& o, int i) {
            o.setValueForKey("itemID", "item-" + std::to_string(i));
            o.setValueForKey("category", std::string(i % 5 ? "comic" : "video"));
            o.setValueForKey("created", kit::Date(i * 86400.0));
            o.setValueForKey("sectionTitle", std::to_string(1970000 + i / 30));
        });
    return store;
}

void Floor(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        // What a controller reads on every change it is told of.
        auto controller = FetchedResultsController::create(f.comics, f.context, "sectionTitle");
        controller->performFetch();
        benchmark::DoNotOptimize(controller->sections().size());
    }
}

void ControllerUpdate(benchmark::State& state)
{
    auto& f = fixture();
    auto controller = FetchedResultsController::create(f.comics, f.context, "sectionTitle");
    controller->performFetch();
    auto counter = std::make_shared<bench::ChangeCounter>();
    controller->setDelegate(counter);
    auto item = controller->objectAtIndexPath({ 3, 2 });
    static int serial = 0; // every run writes titles of its own
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        item->setValueForKey("title", "title " + std::to_string(serial++));
        state.ResumeTiming();
        f.context->save(); // one row written, then the controller's diff and reports
    }
    if (counter->changes != n)
        state.SkipWithError("the controller missed an update");
}

BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(ControllerUpdate)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    bench::printMachine();
    benchmark::Initialize(&argc, argv);
    BestTimeReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const bool ok = recorder.withinLimit("ControllerUpdate", "Floor", kLimit);
    benchmark::Shutdown();
    bench::FeedItemStore::removeFiles(kStoreName);
    return ok ? 0 : 1;
}
