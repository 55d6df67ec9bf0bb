// Merging a comics document of 10,000 entries (ZORVANE_BENCH_ENTRIES sets
// another number), against floors measured in the same run:
// - into an empty store, and again into the store that holds those items
//   unchanged, against libxml2 reading the document and SQLite inserting
//   the same rows with one prepared statement in one transaction;
// - into a store where every entry changed since (title, content and
//   dates), against libxml2 reading the document and SQLite updating the
//   same rows by their identifier with one prepared statement in one
//   transaction.

#include "app/feeds/ZFFeedManager.h"
#include "app/model/ItemModel.h"
#include "kit/foundation/Allocator.h"
#include "kit/foundation/FeedDate.h"
#include "kit/foundation/RunLoop.h"
#include "kit/store/Store.h"

#include "bench/support/Machine.h"
#include "bench/support/BestTimeReporter.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

int g_entries = 10'000;
std::filesystem::path g_dir;

// Revision 0 is the document as first published; in revision 1 every
// entry has a new title, content and dates.
std::string makeDocument(int revision)
{
    std::string out = "<?xml version='1.0' encoding='UTF-8'?>\n<feed xmlns='http://www.w3.org/2005/Atom'>\n";
    for (int i = 0; i < g_entries; ++i) {
        std::string id = "comic-" + std::to_string(i);
        std::string date = kit::formatFeedDate(kit::Date(1'600'000'000.0 + i * 3600.0 + revision * 60.0));
        std::string mark = revision ? " (revised)" : "";
        out += "<entry><id>" + id + "</id><updated>" + date + "</updated><created>" + date + "</created><title>Strip "
            + std::to_string(i) + mark + "</title><category term='" + (i % 10 ? "comic" : "video")
            + "'/><link rel='enclosure' href='http://127.0.0.1:8642/images/" + id
            + ".png'/><link rel='alternate' href='https://zorvane.example/comics/" + id
            + "'/><content type='html'>&lt;p&gt;A strip about number " + std::to_string(i) + mark
            + "&lt;/p&gt;</content><author><name>Mira Quell</name></author></entry>\n";
    }
    return out + "</feed>\n";
}

const std::string& document(int revision = 0)
{
    static const std::string docs[] = { makeDocument(0), makeDocument(1) };
    return docs[revision];
}

long peakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The resident memory's high-water mark (VmHWM) in MiB since it was last
// reset, or since the process began.
double highWaterMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return -1;
}

// Peak memory per case: before a case runs, what earlier ones left free in
// the heap goes back to the system and the high-water mark starts again at
// what the process holds then (the documents, the store's pages); after it,
// the mark is the case's peak. Cases run one after another, so each has
// the process to itself.
std::map<std::string, double> g_peaks;

void startPeak()
{
    kit::releaseFreeMemory();
    std::ofstream("/proc/self/clear_refs") << "5";
}

void notePeak(benchmark::State& state, const char* name)
{
    g_peaks[name] = std::max(g_peaks[name], highWaterMiB());
    state.counters["peak_MiB"] = g_peaks[name];
}

void freshStore(const char* name)
{
    kit::store::Store::shutdownForTesting();
    auto path = g_dir / name;
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
    if (!kit::store::Store::setupStoreAtPath(makeItemModel(), path))
        std::abort();
}

double timedMerge(int revision = 0)
{
    auto manager = ZFFeedManager::sharedManager();
    auto start = std::chrono::steady_clock::now();
    manager->feedQueue()->sync([&] { manager->processComicsFromData(document(revision)); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The merged changes reach the main context on the main queue; untimed.
    while (kit::RunLoop::main().runDue()) {
    }
    return seconds;
}

void BM_MergeIntoEmptyStore(benchmark::State& state)
{
    startPeak();
    for (auto _ : state) {
        ZFFeedManager::resetSharedForTesting();
        freshStore("empty.sqlite");
        state.SetIterationTime(timedMerge());
    }
    notePeak(state, "BM_MergeIntoEmptyStore");
}

void BM_MergeIntoFullStore(benchmark::State& state)
{
    ZFFeedManager::resetSharedForTesting();
    freshStore("full.sqlite");
    timedMerge();
    startPeak();
    for (auto _ : state)
        state.SetIterationTime(timedMerge());
    notePeak(state, "BM_MergeIntoFullStore");
}

// Every iteration merges the other revision, so every entry changes.
void BM_MergeChangedIntoFullStore(benchmark::State& state)
{
    ZFFeedManager::resetSharedForTesting();
    freshStore("changed.sqlite");
    timedMerge(0);
    int revision = 0;
    startPeak();
    for (auto _ : state) {
        revision = 1 - revision;
        state.SetIterationTime(timedMerge(revision));
    }
    notePeak(state, "BM_MergeChangedIntoFullStore");
}

std::string textOf(xmlNode* entry, const char* name)
{
    for (xmlNode* child = entry->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && std::string_view(reinterpret_cast<const char*>(child->name)) == name) {
            xmlChar* content = xmlNodeGetContent(child);
            std::string text = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            return text;
        }
    }
    return {};
}

void BM_Floor(benchmark::State& state)
{
    const std::string& doc = document();
    startPeak();
    for (auto _ : state) {
        auto path = g_dir / "floor.sqlite";
        std::filesystem::remove(path);
        auto start = std::chrono::steady_clock::now();
        xmlDocPtr xml = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr,
                                      XML_PARSE_RECOVER | XML_PARSE_NONET);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(
            db,
            "CREATE TABLE item (itemID TEXT, title TEXT, content TEXT, authorName TEXT, category TEXT, thumb TEXT,"
            " created REAL, updated REAL, sectionTitle TEXT, destination TEXT)",
            nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO item VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
        for (xmlNode* entry = xmlDocGetRootElement(xml)->children; entry; entry = entry->next) {
            if (entry->type != XML_ELEMENT_NODE)
                continue;
            std::string fields[] = { textOf(entry, "id"),
                                     textOf(entry, "title"),
                                     textOf(entry, "content"),
                                     textOf(entry, "author"),
                                     "comic",
                                     "thumb",
                                     textOf(entry, "created"),
                                     textOf(entry, "updated"),
                                     "2020005",
                                     "destination" };
            for (int i = 0; i < 10; ++i)
                sqlite3_bind_text(insert, i + 1, fields[i].data(), static_cast<int>(fields[i].size()),
                                  SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        xmlFreeDoc(xml);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    notePeak(state, "BM_Floor");
}

// The floor of a merge of changed entries: the rows are there, indexed as
// the store indexes them (by identifier, and by creation date, which the
// lists are sorted by and which the changed entries move), and each entry
// updates its row.
void BM_UpdateFloor(benchmark::State& state)
{
    auto path = g_dir / "update-floor.sqlite";
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE item (itemID TEXT, title TEXT, content TEXT, authorName TEXT, category TEXT, thumb TEXT,"
                 " created REAL, updated REAL, sectionTitle TEXT, destination TEXT);"
                 "CREATE INDEX item_id ON item (itemID);"
                 "CREATE INDEX item_created ON item (created)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO item (itemID) VALUES (?)", -1, &insert, nullptr);
    for (int i = 0; i < g_entries; ++i) {
        std::string id = "comic-" + std::to_string(i);
        sqlite3_bind_text(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    int revision = 0;
    startPeak();
    for (auto _ : state) {
        revision = 1 - revision;
        const std::string& doc = document(revision);
        auto start = std::chrono::steady_clock::now();
        xmlDocPtr xml = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), nullptr, nullptr,
                                      XML_PARSE_RECOVER | XML_PARSE_NONET);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE item SET title = ?, content = ?, created = ?, updated = ? WHERE itemID = ?", -1,
                           &update, nullptr);
        for (xmlNode* entry = xmlDocGetRootElement(xml)->children; entry; entry = entry->next) {
            if (entry->type != XML_ELEMENT_NODE)
                continue;
            std::string fields[] = { textOf(entry, "title"), textOf(entry, "content"), textOf(entry, "created"),
                                     textOf(entry, "updated"), textOf(entry, "id") };
            for (int i = 0; i < 5; ++i)
                sqlite3_bind_text(update, i + 1, fields[i].data(), static_cast<int>(fields[i].size()),
                                  SQLITE_TRANSIENT);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        xmlFreeDoc(xml);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    sqlite3_close(db);
    notePeak(state, "BM_UpdateFloor");
}

// Repetitions, and the best of each kept: the machine is shared, and load
// that comes and goes must not decide a ratio.
BENCHMARK(BM_Floor)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(7);
BENCHMARK(BM_MergeIntoEmptyStore)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(7);
BENCHMARK(BM_MergeIntoFullStore)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(7);
BENCHMARK(BM_UpdateFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(7);
BENCHMARK(BM_MergeChangedIntoFullStore)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3)->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    kit::configureAllocator(); // as the application's main does
    bench::printMachine();
    std::string dir = (std::filesystem::temp_directory_path() / "zorvane-bench-XXXXXX").string();
    if (!mkdtemp(dir.data()))
        return 1;
    g_dir = dir;
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
    kit::RunLoop::main(); // this thread is the main thread
    kit::store::Store::setLoggingEnabled(false);
    if (const char* entries = std::getenv("ZORVANE_BENCH_ENTRIES"); entries && std::atoi(entries) > 0)
        g_entries = std::atoi(entries);
    document();

    benchmark::Initialize(&argc, argv);
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool within = true;
    const std::pair<const char*, const char*> cases[] = { { "BM_MergeIntoEmptyStore", "BM_Floor" },
                                                          { "BM_MergeIntoFullStore", "BM_Floor" },
                                                          { "BM_MergeChangedIntoFullStore", "BM_UpdateFloor" } };
    for (auto [name, floorName] : cases) {
        const double floor = reporter.times[floorName];
        if (floor <= 0 || !reporter.times.count(name))
            continue;
        double ratio = reporter.times[name] / floor;
        within = within && ratio <= 1.5;
        std::printf("%-30s %d entries: %.0f ms against %-14s %.0f ms, ratio %.2f (target: at most 1.5)\n", name,
                    g_entries, reporter.times[name], floorName, floor, ratio);
        if (g_peaks[floorName] > 0) {
            const double memoryRatio = g_peaks[name] / g_peaks[floorName];
            within = within && memoryRatio <= 1.5;
            std::printf("%-30s %d entries: peak memory %.0f MiB against %-14s %.0f MiB, ratio %.2f (target: at most "
                        "1.5)\n",
                        name, g_entries, g_peaks[name], floorName, g_peaks[floorName], memoryRatio);
        }
    }
    std::printf("peak resident memory of the whole run: %ld MiB\n", peakMiB());
    ZFFeedManager::resetSharedForTesting();
    kit::store::Store::shutdownForTesting();
    std::filesystem::remove_all(g_dir);
    return within ? 0 : 2;
}
