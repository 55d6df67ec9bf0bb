/*
 * Exercises how PersistentStore opens files across model versions and failures. A store written
 * under the older feed model must open under the newer one, and the reverse, without losing
 * columns. Unreadable files are moved aside with their log and replaced by a fresh store, a
 * blocked path falls back to a private temporary store, and folders left by killed runs are swept
 * on the next open. salvageObjects must read rows past damaged pages without writing the file, and
 * an open marker decides whether the whole file is checked after an unclean shutdown.
 */
#include "StoreTestSupport.h"

#include "kit/foundation/Paths.h"
#include "kit/store/Store.h"
#include "kit/store/StoreSalvage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace kit::store;
namespace fs = std::filesystem;

namespace {

using kit::testing::readFile;
using kit::testing::writeFile;

// Fetches through FeedItem, which in these tests also returns NewsItem and MediaItem rows, so the
// result is the store's total item count.
size_t countItems(ObjectContext& context)
{
    return context.count(FetchRequest("FeedItem"));
}

} // namespace

TEST(StoreMigration, StoreOfAnOlderModelOpensUnderANewerOneWithItsDataAndTakesTheNewAttributes)
{
    auto path = storetest::storePath();
    {
        // feedModel(false) is the older model. The block closes this store before the same file is
        // reopened under the newer one.
        auto old = PersistentStore::open(storetest::feedModel(false), path);
        ASSERT_TRUE(old);
        auto context = ObjectContext::makeMain(old);
        auto item = storetest::makeItem(*context, "MediaItem", "a", 100);
        item->setValueForKey("favorite", true);
        item->setValueForKey("destination", "http://example.org/a");
        ASSERT_TRUE(context->save());
    }
    kit::Error error;
    // The newer model must migrate in place: no error code and no moved-aside file.
    auto store = PersistentStore::open(storetest::feedModel(true), path, &error);
    ASSERT_TRUE(store);
    EXPECT_EQ(error.code, 0) << error.localizedDescription;
    EXPECT_FALSE(store->movedAsidePath());
    auto context = ObjectContext::makeMain(store);
    auto items = context->execute(FetchRequest("MediaItem")).toVector();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->stringForKey("title"), "Title a");
    EXPECT_EQ(items[0]->boolForKey("favorite"), true);
    EXPECT_EQ(items[0]->stringForKey("destination"), "http://example.org/a");
    // summary is an attribute only the newer model has, so the migrated row reads null for it
    // until it is set.
    EXPECT_TRUE(isNull(items[0]->valueForKey("summary")));
    items[0]->setValueForKey("summary", std::string("new"));
    items[0]->setValueForKey("rank", int64_t(3));
    ASSERT_TRUE(context->save());

    // A second open of the same path proves the new attributes reached the file, not just the
    // first context.
    auto again = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(true), path));
    auto reread = again->execute(FetchRequest("MediaItem")).toVector();
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(reread[0]->stringForKey("summary"), "new");
    EXPECT_EQ(std::get<int64_t>(reread[0]->valueForKey("rank")), 3);
}

TEST(StoreMigration, AnOlderModelWritingToANewerStoreLeavesTheColumnsItDoesNotKnow)
{
    auto path = storetest::storePath();
    {
        auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(true), path));
        storetest::makeItem(*context, "NewsItem", "n", 1)->setValueForKey("summary", std::string("kept"));
        ASSERT_TRUE(context->save());
    }
    {
        // The older model loads and saves a row whose summary column it has no attribute for.
        auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(false), path));
        auto items = context->execute(FetchRequest("NewsItem")).toVector();
        ASSERT_EQ(items.size(), 1u);
        items[0]->setValueForKey("title", std::string("changed"));
        ASSERT_TRUE(context->save());
    }
    auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(true), path));
    auto items = context->execute(FetchRequest("NewsItem")).toVector();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->stringForKey("title"), "changed");
    // summary survives because the older model's save left the unknown column untouched.
    EXPECT_EQ(items[0]->stringForKey("summary"), "kept");
}

TEST(StoreMigration, AnUnreadableStoreIsMovedAsideWithItsLogAndAFreshStoreStarted)
{
    // Each case names a way to spoil the file at the given path before the store opens it.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
    };
    const std::vector<Case> cases {
        { "not a database", [](const fs::path& p) { writeFile(p, std::string(8192, 'x')); } },
        { "damaged pages",
          [](const fs::path& p) {
              {
                  auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), p));
                  for (int i = 0; i < 400; ++i)
                      storetest::makeItem(*context, "MediaItem", "id" + std::to_string(i), i)
                          ->setValueForKey("title", std::string(200, 'a' + i % 26));
                  ASSERT_TRUE(context->save());
              }
              // The log and shared-memory files are removed so no log can supply good copies of
              // the pages spoilt below.
              fs::remove(p.string() + "-wal");
              fs::remove(p.string() + "-shm");
              std::string bytes = readFile(p);
              // The file must extend past the whole overwritten range, or the loop below would
              // write out of bounds.
              ASSERT_GT(bytes.size(), 40000u);
              // The first 8192 bytes, including the database header, stay intact, so the file
              // still looks like SQLite but later pages do not parse.
              for (size_t i = 8192; i < 40000; ++i)
                  bytes[i] = char(i * 7);
              writeFile(p, bytes);
          } },
        { "someone else's database",
          [](const fs::path& p) {
              // This is a valid SQLite file whose FeedItem table has a foreign shape, so the store
              // must treat it as unreadable rather than adopt it.
              sqlite3* db = nullptr;
              sqlite3_open(p.c_str(), &db);
              sqlite3_exec(db, "CREATE TABLE FeedItem (x TEXT); INSERT INTO FeedItem VALUES ('theirs')", nullptr,
                           nullptr, nullptr);
              sqlite3_close(db);
          } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case index, taken from the element's offset in the vector, gives each case its own
        // file; the third case uses Spoilt-2.sqlite.
        auto path = storetest::storePath(std::string("Spoilt-") + std::to_string(&c - cases.data()) + ".sqlite");
        c.spoil(path);
        // An empty log is placed beside every spoilt store so the test can check that it moves
        // aside together with the file.
        writeFile(path.string() + "-wal", "");
        // This snapshot is taken before opening, so it can show the moved-aside copy is byte for
        // byte the spoilt file.
        std::string original = readFile(path);

        kit::Error error;
        auto store = PersistentStore::open(storetest::feedModel(), path, &error);
        ASSERT_TRUE(store);
        EXPECT_EQ(error.domain, kit::kStoreErrorDomain);
        ASSERT_TRUE(store->movedAsidePath());
        auto aside = *store->movedAsidePath();
        EXPECT_EQ(aside.parent_path(), path.parent_path());
        // rfind at position 0 is a prefix test: the aside name must begin with the store's
        // filename followed by .damaged-.
        EXPECT_EQ(aside.filename().string().rfind(path.filename().string() + ".damaged-", 0), 0u) << aside;
        EXPECT_TRUE(readFile(aside) == original) << "the damaged file is kept as it was";
        EXPECT_TRUE(fs::exists(aside.string() + "-wal")) << "and its log beside it";

        auto context = ObjectContext::makeMain(store);
        EXPECT_EQ(countItems(*context), 0u);
        storetest::makeItem(*context, "NewsItem", "fresh", 1);
        ASSERT_TRUE(context->save());
        // Reopening the original path shows the fresh store, not the moved-aside file, now lives
        // there.
        EXPECT_EQ(countItems(*ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), path))), 1u);
    }
}

TEST(StoreMigration, AStoreThatCannotBeOpenedIsLeftAloneAndTheRunGoesOnWithATemporaryStoreThatGoesWithIt)
{
    auto path = storetest::storePath("Blocked.sqlite");
    fs::create_directories(path); // a folder where the file should be
    kit::Error error;
    auto store = PersistentStore::open(storetest::feedModel(), path, &error);
    ASSERT_TRUE(store);
    // The store runs from another path while the directory stays in place, and the reason is
    // reported through error and substitution().
    EXPECT_NE(store->path(), path);
    EXPECT_FALSE(error.localizedDescription.empty());
    EXPECT_TRUE(fs::is_directory(path));
    ASSERT_TRUE(store->substitution());
    EXPECT_EQ(store->substitution()->wanted, path);
    EXPECT_EQ(store->substitution()->reason, "a folder is in its place");
    EXPECT_FALSE(store->movedAsidePath());

    // In a folder of its own that nobody else may enter.
    const fs::path folder = store->path().parent_path();
    // Masking with perms::all compares only permission bits: full access for the owner and none
    // for group or others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    auto context = ObjectContext::makeMain(store);
    storetest::makeItem(*context, "NewsItem", "n", 1);
    EXPECT_TRUE(context->save());

    // Gone with the store...
    context.reset();
    // Both the context and the store are released, and the folder is expected to go once nothing
    // holds the store.
    store.reset();
    EXPECT_FALSE(fs::exists(folder));

    // ...and at the latest with the process, even while something holds it.
    const fs::path note = path.parent_path() / "temporary-folder.txt";
    // The child allocates its shared_ptr with new and never deletes it, so the store's destructor
    // never runs. Its folder must still be gone after std::exit, so cleanup cannot rest on the
    // destructor alone.
    EXPECT_EXIT(
        {
            auto held = new std::shared_ptr<PersistentStore>(PersistentStore::open(storetest::feedModel(), path));
            writeFile(note, (*held)->path().parent_path().string());
            std::exit(fs::exists((*held)->path()) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's folder path comes back through the note file, since the parent cannot see the
    // child's memory.
    const std::string childFolder = readFile(note);
    ASSERT_FALSE(childFolder.empty());
    EXPECT_FALSE(fs::exists(childFolder));
}

TEST(StoreMigration, TemporaryStoresOfRunsThatWereKilledGoWhenAStoreIsNextOpened)
{
    // A temporary folder of this test's own, so no other program's folders are met.
    const fs::path temporary = fs::path(std::getenv("XDG_DATA_HOME")).parent_path() / "tmp";
    // TMPDIR is pointed here for the open below. Restore puts back the old value, or unsets it
    // when it was empty, on any exit, including a failed assertion.
    fs::create_directories(temporary);
    const std::string previous = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temporary.c_str(), 1);
    struct Restore {
        std::string value;
        ~Restore() { value.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", value.c_str(), 1); }
    } restore { previous };

    // A process that has ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);

    // Folder names carry an owner between a fixed prefix and suffix. killed uses the ended pid,
    // running this process's pid, and unnamed a non-numeric owner.
    const auto folderOf = [&](const std::string& owner) { return temporary / ("zorvane-store-" + owner + "-a1B2c3"); };
    const fs::path killed = folderOf(std::to_string(ended));
    const fs::path running = folderOf(std::to_string(::getpid()));
    const fs::path unnamed = folderOf("x");
    // kept lacks the prefix, so the sweep must never remove it.
    const fs::path kept = temporary / "someone-elses";
    for (const auto& folder : { killed, running, unnamed, kept }) {
        fs::create_directories(folder);
        writeFile(folder / "Zorvane.sqlite", "stored");
    }
    // A link under a killed run's name: the link may go, never what it points to.
    const fs::path link = folderOf(std::to_string(ended)) += "-link";
    fs::create_directory_symlink(kept, link);

    // Opening a store at an unrelated path is what triggers the sweep.
    ASSERT_TRUE(PersistentStore::open(storetest::feedModel(), storetest::storePath("Next.sqlite")));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(running / "Zorvane.sqlite")) << "a running process's store stays";
    EXPECT_TRUE(fs::exists(unnamed / "Zorvane.sqlite"));
    EXPECT_TRUE(fs::exists(kept / "Zorvane.sqlite"));
}

TEST(StoreMigration, WhatCanStillBeReadOfADamagedStoreIsSalvagedRowByRowPastTheDamage)
{
    auto path = storetest::storePath("Salvage.sqlite");
    constexpr int kItems = 600;
    {
        auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), path));
        for (int i = 0; i < kItems; ++i) {
            // Odd i gives MediaItem and even i NewsItem. 300-character titles spread the 600 rows
            // over many pages.
            auto item = storetest::makeItem(*context, i % 2 ? "MediaItem" : "NewsItem", "id" + std::to_string(i), i);
            item->setValueForKey("title", std::string(300, char('a' + i % 26)));
            item->setValueForKey("favorite", i % 3 == 0);
        }
        ASSERT_TRUE(context->save());
    }
    // Into one file, then pages in the middle spoilt.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // Checkpointing the log into the main file and leaving WAL mode makes the file alone hold
        // every row, so the bytes spoilt below are the only copy.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 160000u);
    // With SQLite's default 4096-byte pages, bytes 40960 to 81919 are pages 11 through 20, in the
    // middle of the table.
    for (size_t i = 40960; i < 81920; ++i)
        bytes[i] = char(i * 13);
    writeFile(path, bytes);

    const auto model = storetest::feedModel();
    const auto rows = salvageObjects(path, *model->entity("FeedItem"));
    ASSERT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), size_t(kItems)) << "the spoilt pages held rows";
    int highest = -1;
    for (const auto& row : rows) {
        const auto id = asString(row.values.at("itemID"));
        ASSERT_TRUE(id);
        // Each id is "id" followed by the number, so substr(2) recovers i (id37 gives 37). That
        // number predicts the entity, title, favorite flag and created date.
        const int i = std::stoi(id->substr(2));
        highest = std::max(highest, i);
        SCOPED_TRACE(*id);
        EXPECT_EQ(row.entity, i % 2 ? "MediaItem" : "NewsItem");
        EXPECT_EQ(asString(row.values.at("title")), std::string(300, char('a' + i % 26)));
        EXPECT_EQ(asBool(row.values.at("favorite")), i % 3 == 0);
        EXPECT_EQ(asDate(row.values.at("created")), kit::Date(i));
    }
    // Reaching id599 shows salvage skipped the damaged pages instead of stopping at them.
    EXPECT_EQ(highest, kItems - 1) << "reading went on after the damage";
    EXPECT_TRUE(readFile(path) == bytes) << "the file is only read";

    // The table's last page spoilt, and the file's key counter a vast
    // number: what reads is given, and reading ends.
    {
        auto tail = storetest::storePath("SalvageTail.sqlite");
        {
            auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), tail));
            for (int i = 0; i < kItems; ++i)
                storetest::makeItem(*context, "MediaItem", "id" + std::to_string(i), i)
                    ->setValueForKey("title", std::string(300, 't'));
            ASSERT_TRUE(context->save());
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(tail.c_str(), &db), SQLITE_OK);
        // A huge sqlite_sequence value is stored and the file is returned to a single file. The
        // callback keeps the FeedItem leaf page with the greatest dbstat path, which is the last
        // leaf in the table's b-tree.
        sqlite3_exec(db,
                     "UPDATE sqlite_sequence SET seq = 4000000000000000000; PRAGMA wal_checkpoint(TRUNCATE); "
                     "PRAGMA journal_mode=DELETE",
                     nullptr, nullptr, nullptr);
        int lastLeaf = 0;
        sqlite3_exec(
            db, "SELECT pageno FROM dbstat WHERE name = 'FeedItem' AND pagetype = 'leaf' ORDER BY path DESC LIMIT 1",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = std::atoi(values[0]);
                return 0;
            },
            &lastLeaf, nullptr);
        sqlite3_close(db);
        // The page must lie past the first, so the header survives and the file still opens.
        ASSERT_GT(lastLeaf, 1);
        std::string spoilt = readFile(tail);
        // Page N covers bytes (N-1)*4096 up to N*4096; page 40 would be bytes 159744 to 163839.
        for (size_t i = size_t(lastLeaf - 1) * 4096; i < size_t(lastLeaf) * 4096; ++i)
            spoilt[i] = char(i * 13);
        writeFile(tail, spoilt);
        const auto salvaged = salvageObjects(tail, *model->entity("FeedItem"));
        // Most rows sit before the last leaf and must still come back, but not those stored on it.
        EXPECT_GT(salvaged.size(), size_t(kItems) / 2);
        EXPECT_LT(salvaged.size(), size_t(kItems));
    }

    // A missing file yields no rows rather than a failure.
    EXPECT_TRUE(salvageObjects(storetest::storePath("Missing.sqlite"), *model->entity("FeedItem")).empty());
    // A file that is not a database at all also yields no rows.
    writeFile(path, std::string(8192, 'x'));
    EXPECT_TRUE(salvageObjects(path, *model->entity("FeedItem")).empty());
}

TEST(StoreMigration, TheConvenienceLayerKeepsTheStoreUnderTheUsersDataFolder)
{
    ASSERT_TRUE(Store::setupAutoMigratingStore(storetest::feedModel(), "Zorvane.sqlite"));
    EXPECT_EQ(Store::persistentStore()->path(), kit::paths::appDataDir() / "Zorvane.sqlite");
    EXPECT_TRUE(fs::exists(kit::paths::appDataDir() / "Zorvane.sqlite"));
    // This is called last so the store set up through Store does not outlive this test.
    Store::shutdownForTesting();
}

TEST(StoreMigration, TheWholeFileIsCheckedOnlyAfterARunThatDidNotCloseTheStore)
{
    auto path = storetest::storePath("Marker.sqlite");
    auto marker = PersistentStore::openMarkerPath(path);
    auto reopen = [&] { return PersistentStore::open(storetest::feedModel(), path); };
    {
        auto store = reopen();
        ASSERT_TRUE(store);
        EXPECT_TRUE(fs::exists(marker)) << "an open store is marked";
        auto context = ObjectContext::makeMain(store);
        storetest::makeItem(*context, "NewsItem", "kept", 1);
        ASSERT_TRUE(context->save());
    }
    EXPECT_FALSE(fs::exists(marker)) << "a closed store is not";
    {
        // The marker is absent here, so this open skips the whole-file check.
        auto first = reopen();
        EXPECT_FALSE(first->wasCheckedAfterUncleanShutdown());
        auto second = reopen(); // the same file twice in one process
        // Two opens of one file share the marker: releasing the first leaves it, and closeCleanly
        // on the second removes it.
        first.reset();
        EXPECT_TRUE(fs::exists(marker)) << "still open through the second";
        second->closeCleanly();
        EXPECT_FALSE(fs::exists(marker));
    }

    // A run that ends without closing the store (killed, crashed).
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto store = PersistentStore::open(storetest::feedModel(), path);
        ::_exit(store && fs::exists(PersistentStore::openMarkerPath(path)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(marker));

    auto store = reopen();
    // The leftover marker makes this open check the whole file; the intact store passes without
    // being moved aside and keeps its row.
    EXPECT_TRUE(store->wasCheckedAfterUncleanShutdown());
    EXPECT_FALSE(store->movedAsidePath());
    EXPECT_EQ(countItems(*ObjectContext::makeMain(store)), 1u);
    // Releasing the store closes it in order and removes the marker, so the next open skips the
    // check.
    store.reset();
    EXPECT_FALSE(reopen()->wasCheckedAfterUncleanShutdown()) << "once closed in order, the next open is quick again";
}
