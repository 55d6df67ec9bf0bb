// A feed merge of 10,000 entries into the store, against a floor measured in
// the same run: libxml2 reading the same document plus one prepared INSERT
// per entry in one transaction, on a connection set up like the store's.
// The merge may take at most 1.5 times the floor.

#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"
#include "kit/xml/Document.h"

#include "bench/support/Machine.h"
#include "bench/support/BestTimeReporter.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <unordered_map>

namespace fs = std::filesystem;
using namespace kit::store;

namespace {

constexpr int kEntries = 10000;
constexpr double kLimit = 1.5;

const std::string& feed()
{
    static const std::string doc = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed>\n";
        for (int i = 0; i < kEntries; ++i) {
            std::string n = std::to_string(i);
            s += "<entry><id>item-" + n + "</id><title>Comic number " + n + "</title>"
                + "<created>2024-01-01T00:00:00Z</created><category term=\"comic\"/>"
                + "<link rel=\"enclosure\" href=\"http://example.org/c/" + n + ".png\"/>" + "<content>&lt;p&gt;Words "
                + n + "&lt;/p&gt;</content></entry>\n";
        }
        return s + "</feed>\n";
    }();
    return doc;
}

std::shared_ptr<Model> model()
{
    auto m = std::make_shared<Model>();
    m->addEntity("FeedItem",
                 { { "itemID", AttributeType::Text, true, true },
                   { "title", AttributeType::Text },
                   { "content", AttributeType::Text },
                   { "category", AttributeType::Text },
                   { "thumb", AttributeType::Text },
                   { "created", AttributeType::Date, true, true },
                   { "sectionTitle", AttributeType::Text },
                   { "favorite", AttributeType::Boolean } })
        .setAbstract(true);
    m->addEntity("MediaItem", { { "destination", AttributeType::Text } }, "FeedItem");
    return m;
}

fs::path freshPath(const char* name)
{
    fs::path p = fs::temp_directory_path() / name;
    for (const char* s : { "", "-wal", "-shm" })
        fs::remove(p.string() + s);
    return p;
}

std::string childText(xmlNode* entry, const char* name)
{
    for (xmlNode* c = entry->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST name) == 0) {
            xmlChar* t = xmlNodeGetContent(c);
            std::string s = t ? reinterpret_cast<const char*>(t) : "";
            xmlFree(t);
            return s;
        }
    }
    return {};
}

void Floor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto path = freshPath("zorvane-bench-floor.sqlite");
        {
            auto store = PersistentStore::open(model(), path); // the same table and indexes
        }
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        xmlDoc* doc = xmlReadMemory(feed().data(), int(feed().size()), nullptr, nullptr,
                                    XML_PARSE_RECOVER | XML_PARSE_NONET);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            db,
            "INSERT INTO FeedItem (_entity, itemID, title, content, category, created) VALUES ('MediaItem', ?, ?, ?, ?, ?)",
            -1, &insert, nullptr);
        for (xmlNode* e = xmlDocGetRootElement(doc)->children; e; e = e->next) {
            if (e->type != XML_ELEMENT_NODE)
                continue;
            std::string id = childText(e, "id"), title = childText(e, "title"), content = childText(e, "content");
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, "comic", -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 5, 1704067200.0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        xmlFreeDoc(doc);

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// What a feed merge asks of the store: one IN fetch over every identifier of
// the document, an update of each item found, a new item for each other
// entry, and one save.
void merge(ObjectContext& context)
{
    auto document = kit::xml::Document::parse(feed());
    std::unordered_map<std::string, kit::xml::Element> entries;
    std::vector<std::string> keys;
    for (auto& e : document->root()->children("entry")) {
        auto id = e.firstChild("id");
        if (!id)
            continue;
        keys.push_back(id->text());
        entries.insert_or_assign(keys.back(), e);
    }
    FetchRequest request("MediaItem");
    request.setPredicate(Predicate::format("(itemID IN %@)", { keys }));
    auto fill = [](ManagedObject& o, const kit::xml::Element& e) {
        o.setValueForKey("itemID", e.firstChild("id")->text());
        o.setValueForKey("title", e.firstChild("title")->text());
        o.setValueForKey("content", e.firstChild("content")->text());
        o.setValueForKey("category", std::string("comic"));
        o.setValueForKey("created", kit::Date(1704067200.0));
    };
    for (auto o : context.execute(request)) {
        auto it = entries.find(*o->stringForKey("itemID"));
        fill(*o, it->second);
        entries.erase(it);
    }
    for (auto& [key, e] : entries)
        fill(*context.insertNewObject("MediaItem"), e);
    context.save();
}

// Times one merge into `context` (paused on entry); closing the context
// after it is not counted.
void timeMerge(benchmark::State& state, std::shared_ptr<ObjectContext> context)
{
    state.ResumeTiming();
    merge(*context);
    state.PauseTiming();
    context.reset();
    state.ResumeTiming();
}

void MergeNew(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto path = freshPath("zorvane-bench-merge.sqlite");
        auto context = ObjectContext::makeMain(PersistentStore::open(model(), path));
        timeMerge(state, std::move(context));
    }
}

// Every entry is known already: the IN fetch finds them all and the save
// updates every row (the titles differ from the stored ones).
void MergeKnown(benchmark::State& state)
{
    auto path = freshPath("zorvane-bench-known.sqlite");
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto context = ObjectContext::makeMain(PersistentStore::open(model(), path));
            if (context->count(FetchRequest("MediaItem")) == 0)
                merge(*context);
            for (auto o : context->execute(FetchRequest("MediaItem")))
                o->setValueForKey("title", std::string("old"));
            context->save();
        }
        auto context = ObjectContext::makeMain(PersistentStore::open(model(), path));
        timeMerge(state, std::move(context));
    }
}

// Shared machines are noisy: each figure is the best of several runs.
BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(MergeNew)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);
BENCHMARK(MergeKnown)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    // Memory given back to the system between iterations would be paid for
    // again by whichever benchmark runs into it first; keep it for all alike.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    bench::printMachine();
    benchmark::Initialize(&argc, argv);
    BestTimeReporter recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    int failures = 0;
    for (const char* name : { "MergeNew", "MergeKnown" })
        failures += recorder.withinLimit(name, "Floor", kLimit) ? 0 : 1;
    benchmark::Shutdown();
    return failures ? 1 : 0;
}
