// Damaged store files: what can still be read of them, and damage found
// while a store is in use (by a read, or by the whole-file check) moving
// the file aside for a fresh store.

#include "StoreTestSupport.h"

#include "kit/store/FetchedResultsController.h"
#include "kit/store/Store.h"
#include "kit/store/StoreSalvage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace kit::store;
namespace fs = std::filesystem;

namespace {

using kit::testing::readFile;
using kit::testing::runUntil;
using kit::testing::writeFile;

constexpr size_t kPage = 4096;

std::string titleOf(int i)
{
    return std::string(300, char('a' + i % 26));
}

// A store of `count` items "id<i>" (every third a favourite, long titles
// so they fill many pages), closed in order into one file.
void writeStore(const fs::path& path, int count)
{
    {
        auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), path));
        for (int i = 0; i < count; ++i) {
            auto item = storetest::makeItem(*context, i % 2 ? "MediaItem" : "NewsItem", "id" + std::to_string(i), i);
            item->setValueForKey("title", titleOf(i));
            item->setValueForKey("favorite", i % 3 == 0);
        }
        ASSERT_TRUE(context->save());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The table's leaf pages with the number of rows on each, and its root
// page, as SQLite sees them in the whole file.
struct TableLayout {
    std::vector<std::pair<int, int>> leaves; // page, rows
    int root { 0 };
};

TableLayout layoutOf(const fs::path& path)
{
    TableLayout layout;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(
        db, "SELECT pageno, ncell FROM dbstat WHERE name = 'FeedItem' AND pagetype = 'leaf'",
        [](void* out, int, char** values, char**) {
            static_cast<TableLayout*>(out)->leaves.emplace_back(std::atoi(values[0]), std::atoi(values[1]));
            return 0;
        },
        &layout, nullptr);
    sqlite3_exec(
        db, "SELECT rootpage FROM sqlite_schema WHERE name = 'FeedItem'",
        [](void* out, int, char** values, char**) {
            static_cast<TableLayout*>(out)->root = std::atoi(values[0]);
            return 0;
        },
        &layout, nullptr);
    sqlite3_close(db);
    return layout;
}

// Random bytes over [from, to) of the file's bytes.
void spoil(std::string& bytes, size_t from, size_t to)
{
    std::mt19937 random(7);
    for (size_t i = from; i < to && i < bytes.size(); ++i)
        bytes[i] = char(random());
}

// 64 KiB of random bytes in the middle of the file; the pages hit.
std::pair<size_t, size_t> spoilTheMiddle(const fs::path& path)
{
    std::string bytes = readFile(path);
    const size_t from = bytes.size() / 2 / kPage * kPage;
    spoil(bytes, from, from + 65536);
    writeFile(path, bytes);
    return { from / kPage + 1, (from + 65536) / kPage };
}

} // namespace

TEST(StoreDamage, EveryRowOnAWholeLeafPageIsRecoveredWhateverIsGoneAroundIt)
{
    constexpr int kItems = 6000;
    const auto model = storetest::feedModel();
    struct Case {
        const char* name;
        // Damages the file; gives the first and last page that are gone.
        std::function<std::pair<size_t, size_t>(const fs::path&, const TableLayout&)> damage;
    };
    const std::vector<Case> cases {
        { "cut to half its length",
          [](const fs::path& path, const TableLayout&) {
              const size_t pages = fs::file_size(path) / kPage;
              fs::resize_file(path, fs::file_size(path) / 2);
              return std::pair<size_t, size_t>(fs::file_size(path) / kPage + 1, pages);
          } },
        { "64 KiB of random bytes in the middle",
          [](const fs::path& path, const TableLayout&) { return spoilTheMiddle(path); } },
        { "the table's root page spoilt",
          [](const fs::path& path, const TableLayout& layout) {
              std::string bytes = readFile(path);
              spoil(bytes, size_t(layout.root - 1) * kPage, size_t(layout.root) * kPage);
              writeFile(path, bytes);
              return std::pair<size_t, size_t>(layout.root, layout.root);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = storetest::storePath("Recover.sqlite");
        writeStore(path, kItems);
        const TableLayout layout = layoutOf(path);
        ASSERT_GT(layout.leaves.size(), 100u);
        const auto [first, last] = c.damage(path, layout);
        const std::string damaged = readFile(path);

        // Exactly the rows of the leaf pages that are still there.
        size_t expected = 0;
        for (auto [page, rows] : layout.leaves)
            if (size_t(page) < first || size_t(page) > last)
                expected += size_t(rows);
        ASSERT_LT(expected, size_t(kItems) + 1);

        const auto rows = salvageObjects(path, *model->entity("FeedItem"));
        EXPECT_EQ(rows.size(), expected);
        std::set<std::string> seen;
        for (const auto& row : rows) {
            const auto id = asString(row.values.at("itemID"));
            ASSERT_TRUE(id);
            ASSERT_TRUE(seen.insert(*id).second) << *id << " twice";
            const int i = std::stoi(id->substr(2));
            SCOPED_TRACE(*id);
            EXPECT_EQ(row.entity, i % 2 ? "MediaItem" : "NewsItem");
            EXPECT_EQ(asString(row.values.at("title")), titleOf(i));
            EXPECT_EQ(asBool(row.values.at("favorite")), i % 3 == 0);
            EXPECT_EQ(asDate(row.values.at("created")), kit::Date(i));
            EXPECT_EQ(asString(row.values.at("sectionTitle")), "2024001");
        }
        EXPECT_TRUE(readFile(path) == damaged) << "the file is only read";
    }
}

TEST(StoreDamage, AnEmptyStoreFileIsTakenForANewStoreOnlyWhenThisProgramMadeIt)
{
    struct Case {
        const char* name;
        fs::path path;
        bool movedAside;
        size_t items;
    };
    const auto bare = storetest::storePath("Bare.sqlite");
    writeFile(bare, "");
    const auto ours = storetest::storePath("Ours.sqlite");
    writeFile(ours, "");
    writeFile(PersistentStore::newFileMarkerPath(ours), "1\n");
    for (const Case& c : std::vector<Case> {
             { "empty, nothing beside it: maybe cut short", bare, true, 0 },
             { "empty, made by this program", ours, false, 0 },
         }) {
        SCOPED_TRACE(c.name);
        kit::Error error;
        auto store = PersistentStore::open(storetest::feedModel(), c.path, &error);
        ASSERT_TRUE(store);
        EXPECT_FALSE(store->substitution());
        EXPECT_EQ(store->movedAsidePath().has_value(), c.movedAside);
        if (c.movedAside) {
            EXPECT_EQ(error.code, 1);
            EXPECT_EQ(fs::file_size(*store->movedAsidePath()), 0u) << "kept as it was";
        }
        EXPECT_FALSE(fs::exists(PersistentStore::newFileMarkerPath(c.path)));
        auto context = ObjectContext::makeMain(store);
        EXPECT_EQ(context->count(FetchRequest("FeedItem")), c.items);
    }
}

namespace {

// The process's store set up on a file whose middle is damaged but whose
// last run closed it in order, so that opening it looks only at its edges.
class RunTimeDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = storetest::storePath("Live.sqlite");
        writeStore(path, 3000);
        const TableLayout layout = layoutOf(path);
        const auto [first, last] = spoilTheMiddle(path);
        bool leafHit = false;
        for (auto [page, rows] : layout.leaves)
            leafHit = leafHit || (size_t(page) >= first && size_t(page) <= last);
        ASSERT_TRUE(leafHit) << "the damage must reach the table's rows";
        kit::Error error;
        ASSERT_TRUE(Store::setupStoreAtPath(storetest::feedModel(), path, &error));
        ASSERT_FALSE(Store::persistentStore()->movedAsidePath()) << "the edges are whole";
        Store::setReplacementHandler([this](const Store::Replacement& r) { replacement = r; });
    }
    void TearDown() override { Store::shutdownForTesting(); }

    fs::path path;
    std::string damaged; // the file as it was when the damage was found
    std::optional<Store::Replacement> replacement;
};

// Counts what a controller reports.
struct Reports : FetchedResultsControllerDelegate {
    int deleted { 0 };
    void didChangeObject(FetchedResultsController&, const ObjectID&, std::optional<IndexPath>, ChangeType type,
                         std::optional<IndexPath>) override
    {
        deleted += type == ChangeType::Delete;
    }
};

} // namespace

TEST_F(RunTimeDamage, AReadThatMeetsDamageHasTheFileMovedAsideAndAFreshStoreTakesItsPlace)
{
    auto main = Store::defaultContext();
    const auto damagedStore = Store::persistentStore();
    // A list on screen, a mark not saved yet, and a feed's context.
    // The oldest comic: the first rows of the file, which are whole.
    auto request = Store::requestAllSortedBy("MediaItem", "created", true);
    request.setFetchLimit(1);
    auto list = FetchedResultsController::create(std::move(request), main);
    auto reports = std::make_shared<Reports>();
    list->setDelegate(reports);
    kit::Error fetchError;
    ASSERT_TRUE(list->performFetch(&fetchError)) << fetchError.localizedDescription;
    ASSERT_EQ(list->fetchedObjects().size(), 1u);
    auto first = list->fetchedObjects().at(0);
    ASSERT_TRUE(first);
    first->setValueForKey("read", true);
    auto feed = ObjectContext::makeChild(main);
    // As the file is when the damage is met (opening it wrote to it).
    damaged = readFile(path);
    ASSERT_EQ(feed->execute(FetchRequest("FeedItem")).size(), 0u) << "every row read meets the damage";

    ASSERT_TRUE(runUntil([&] { return replacement.has_value(); }));
    // Moved aside as it was, with a fresh store in its place.
    ASSERT_TRUE(replacement->movedAside);
    EXPECT_TRUE(readFile(*replacement->movedAside) == damaged);
    EXPECT_EQ(Store::persistentStore(), replacement->store);
    EXPECT_EQ(replacement->store->path(), path);
    EXPECT_EQ(main->count(FetchRequest("FeedItem")), 0u);
    EXPECT_EQ(Store::defaultContext(), main) << "the same main context reads the new store";
    EXPECT_EQ(list->fetchedObjects().size(), 0u);
    EXPECT_GT(reports->deleted, 0) << "the list was told its rows are gone";
    ASSERT_EQ(replacement->unsaved.size(), 1u);
    EXPECT_EQ(replacement->unsaved[0]->valueForKey("read"), Value(true));
    EXPECT_EQ(replacement->unsaved[0]->valueForKey("itemID"), first->valueForKey("itemID"));

    // The new store works; the damaged one takes no more writes.
    storetest::makeItem(*main, "MediaItem", "new", 1);
    ASSERT_TRUE(main->save());
    storetest::makeItem(*feed, "MediaItem", "late", 2);
    EXPECT_FALSE(feed->save());
    feed.reset();
    EXPECT_TRUE(readFile(*replacement->movedAside) == damaged);
    EXPECT_EQ(main->count(FetchRequest("FeedItem")), 1u);
    EXPECT_TRUE(damagedStore->isRetired());
}

TEST_F(RunTimeDamage, TheWholeFileCheckFindsDamageThatNoScreenReads)
{
    damaged = readFile(path);
    Store::checkWholeStoreInBackground();
    ASSERT_TRUE(runUntil([&] { return replacement.has_value(); }));
    ASSERT_TRUE(replacement->movedAside);
    EXPECT_TRUE(readFile(*replacement->movedAside) == damaged);
    EXPECT_EQ(Store::persistentStore()->path(), path);

    // The fresh store is whole: its own check finds nothing.
    auto fresh = Store::persistentStore();
    fresh->startWholeFileCheck();
    ASSERT_TRUE(runUntil([&] { return fresh->wholeFileCheckState() != PersistentStore::CheckState::Running; }));
    EXPECT_EQ(fresh->wholeFileCheckState(), PersistentStore::CheckState::Whole);
    EXPECT_EQ(Store::persistentStore(), fresh);
}
