// Marking one comic read at 100,000 items while the comics list is live (a
// fetched-results controller with a delegate, as the comics screen keeps
// one), against the same save with no list watching, measured in the same
// run. The list may add at most twice the save's own cost (ratio <= 3):
// its work follows the one object that changed, not the 100,000 it shows.

#include "kit/store/FetchedResultsController.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"

#include "bench/support/BestTimeReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kit::store;

namespace {

constexpr int kObjects = 100000;
constexpr double kLimit = 3.0;

struct Fixture {
    std::shared_ptr<ObjectContext> context;
    FetchRequest request { "FeedItem" };

    Fixture()
    {
        auto model = std::make_shared<Model>();
        model->addEntity("FeedItem", { { "itemID", AttributeType::Text, true, true }, { "title", AttributeType::Text },
                                       { "category", AttributeType::Text }, { "created", AttributeType::Date, true, true },
                                       { "deletedDate", AttributeType::Date }, { "sectionTitle", AttributeType::Text },
                                       { "favorite", AttributeType::Boolean }, { "read", AttributeType::Boolean } })
            .setAbstract(true);
        model->addEntity("MediaItem", { { "destination", AttributeType::Text } }, "FeedItem");
        model->addEntity("NewsItem", {}, "FeedItem");
        fs::path path = fs::temp_directory_path() / ("zorvane-bench-livelist-" + std::to_string(::getpid()) + ".sqlite");
        for (const char* s : { "", "-wal", "-shm", "-open" })
            fs::remove(path.string() + s);
        context = ObjectContext::makeMain(PersistentStore::open(model, path));
        for (int i = 0; i < kObjects; ++i) {
            auto o = context->insertNewObject(i % 10 ? "MediaItem" : "NewsItem");
            o->setValueForKey("itemID", "item-" + std::to_string(i));
            o->setValueForKey("title", "Title " + std::to_string(i));
            o->setValueForKey("category", std::string(i % 10 == 5 ? "video" : "comic"));
            o->setValueForKey("created", kit::Date(i * 3600.0));
            o->setValueForKey("sectionTitle", std::to_string(1970000 + i / 720));
            o->setValueForKey("read", false);
        }
        context->save();
        request = FetchRequest("MediaItem");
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
    int updates { 0 };
    void didChangeObject(FetchedResultsController&, const std::shared_ptr<ManagedObject>&, std::optional<IndexPath>,
                         ChangeType type, std::optional<IndexPath>) override
    {
        updates += type == ChangeType::Update;
    }
};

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
    auto list = FetchedResultsController::create(f.request, f.context, "sectionTitle");
    list->performFetch();
    auto comic = list->objectAtIndexPath({ 2, 5 });
    list.reset(); // nobody watches
    markAndSave(state, *f.context, *comic);
}

void MarkReadWithListLive(benchmark::State& state)
{
    auto& f = fixture();
    auto list = FetchedResultsController::create(f.request, f.context, "sectionTitle");
    list->performFetch();
    auto counter = std::make_shared<Counter>();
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
    int failures = 0;
    if (recorder.times["SaveAlone"] > 0 && recorder.times.count("MarkReadWithListLive")) {
        double ratio = recorder.times["MarkReadWithListLive"] / recorder.times["SaveAlone"];
        bool ok = ratio <= kLimit;
        std::printf("MarkReadWithListLive at %d items: ratio %.2f to the save alone (limit %.1f) %s\n", kObjects, ratio, kLimit,
                    ok ? "ok" : "TOO SLOW");
        failures += ok ? 0 : 1;
    }
    fs::path path = fixture().context->persistentStore().path();
    benchmark::Shutdown();
    for (const char* s : { "", "-wal", "-shm", "-open" })
        fs::remove(path.string() + s);
    return failures ? 1 : 0;
}
