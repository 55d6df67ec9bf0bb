// A fetched-results controller over 10,000 objects in monthly sections,
// told of a save that changes one of them, against a floor measured in the
// same run: the store's own read of the same request's IDs and section keys,
// which any fresh look at the results must pay. The controller may take at
// most 3 times the floor (the rest is the diff and the reports).

#include "kit/store/FetchedResultsController.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"

#include "bench/support/BestTimeReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace kit::store;

namespace {

constexpr int kObjects = 10000;
constexpr double kLimit = 3.0;

struct Fixture {
    std::shared_ptr<ObjectContext> context;
    FetchRequest request { "MediaItem" };

    Fixture()
    {
        auto model = std::make_shared<Model>();
        model->addEntity("MediaItem", { { "itemID", AttributeType::Text, true, true }, { "title", AttributeType::Text },
                                        { "category", AttributeType::Text }, { "created", AttributeType::Date, true, true },
                                        { "deletedDate", AttributeType::Date }, { "sectionTitle", AttributeType::Text } });
        fs::path path = fs::temp_directory_path() / "zorvane-bench-controller.sqlite";
        for (const char* s : { "", "-wal", "-shm" })
            fs::remove(path.string() + s);
        context = ObjectContext::makeMain(PersistentStore::open(model, path));
        for (int i = 0; i < kObjects; ++i) {
            auto o = context->insertNewObject("MediaItem");
            o->setValueForKey("itemID", "item-" + std::to_string(i));
            o->setValueForKey("category", std::string(i % 5 ? "comic" : "video"));
            o->setValueForKey("created", kit::Date(i * 86400.0));
            o->setValueForKey("sectionTitle", std::to_string(1970000 + i / 30));
        }
        context->save();
        request.setPredicate(Predicate::format("deletedDate == NULL AND category == %@", { "comic" }));
        request.setSortDescriptors({ { "created", false } });
        request.setFetchBatchSize(20);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

class Counter : public FetchedResultsControllerDelegate {
public:
    int changes { 0 };
    void didChangeObject(FetchedResultsController&, const std::shared_ptr<ManagedObject>&, std::optional<IndexPath>, ChangeType,
                         std::optional<IndexPath>) override
    {
        ++changes;
    }
};

void Floor(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        // What a controller reads on every change it is told of.
        auto controller = FetchedResultsController::create(f.request, f.context, "sectionTitle");
        controller->performFetch();
        benchmark::DoNotOptimize(controller->sections().size());
    }
}

void ControllerUpdate(benchmark::State& state)
{
    auto& f = fixture();
    auto controller = FetchedResultsController::create(f.request, f.context, "sectionTitle");
    controller->performFetch();
    auto counter = std::make_shared<Counter>();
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
    benchmark::Initialize(&argc, argv);
    BestTimeReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    int failures = 0;
    if (recorder.times["Floor"] > 0 && recorder.times.count("ControllerUpdate")) {
        double ratio = recorder.times["ControllerUpdate"] / recorder.times["Floor"];
        bool ok = ratio <= kLimit;
        std::printf("ControllerUpdate: %.2f x the floor (limit %.1f) %s\n", ratio, kLimit, ok ? "ok" : "TOO SLOW");
        failures += ok ? 0 : 1;
    }
    benchmark::Shutdown();
    return failures ? 1 : 0;
}
