// The reader's store at launch when it is not as it should be: damaged, or
// blocked so that it cannot be opened at all. What the reader is told, and
// what of their marks is kept.

#include "ShellTestSupport.h"

#include "app/model/ItemModel.h"
#include "app/model/MediaItem.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/ProcessState.h"
#include "kit/store/FetchRequest.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"
#include "kit/store/Predicate.h"
#include "kit/store/Store.h"
#include "kit/ui/Label.h"
#include "tests/support/SqliteFileShim.h"
#include "tests/support/TestSupport.h"

#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace fs = std::filesystem;

namespace {

using kit::testing::readFile;
using kit::testing::writeFile;

fs::path storeFile()
{
    return kit::paths::appDataDir() / "Zorvane.sqlite";
}

// A store of the reader's own: comics "c0".."c<n-1>" with a long title each
// (so they fill many pages), every third a favourite, every fifth read.
void writeReadersStore(int count)
{
    {
        auto context = kit::store::ObjectContext::makeMain(
            kit::store::PersistentStore::open(makeItemModel(), storeFile()));
        for (int i = 0; i < count; ++i) {
            auto item = std::dynamic_pointer_cast<MediaItem>(context->insertNewObject(MediaItem::entityName()));
            item->setItemID("c" + std::to_string(i));
            item->setTitle(std::string(400, char('a' + i % 26)));
            item->setCategory("comic");
            item->setCreated(kit::Date(1'700'000'000.0 + i * 86400.0));
            item->setSectionTitle("2023011");
            item->setFavorite(i % 3 == 0);
            item->setRead(i % 5 == 0);
        }
        ASSERT_TRUE(context->save());
    }
    // One file, as a store that was closed properly is.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The reader's store of `count` items with pages in the middle spoilt, left
// by a run that did not close it (so the launch reads it through); the
// bytes of the file.
std::string writeDamagedReadersStore(int count)
{
    writeReadersStore(count);
    std::string bytes = readFile(storeFile());
    if (bytes.size() < 120000u)
        return {};
    for (size_t i = 40960; i < 73728; ++i)
        bytes[i] = char(i * 13);
    writeFile(storeFile(), bytes);
    writeFile(kit::store::PersistentStore::openMarkerPath(storeFile()), "1\n");
    return bytes;
}

// How many favourites the store file holds, read straight from the file.
int favoritesInFile(const fs::path& path)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "SELECT count(*) FROM FeedItem WHERE favorite = 1",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = std::atoi(values[0]);
                return 0;
            },
            &count, nullptr);
    }
    sqlite3_close(db);
    return count;
}

// The marks of every item of the store in use, by identifier.
std::map<std::string, std::pair<bool, bool>> storedMarks()
{
    std::map<std::string, std::pair<bool, bool>> marks;
    auto context = kit::store::Store::defaultContext();
    for (const auto& object : context->execute(kit::store::FetchRequest(MediaItem::entityName())).toVector()) {
        auto item = std::dynamic_pointer_cast<MediaItem>(object);
        marks[item->itemID().value_or("")] = { item->favoriteValue(), item->readValue() };
    }
    return marks;
}

// Takes away, from the calling thread only, a superuser's right to write
// where permissions forbid it, so a read-only folder is read-only to a test
// run as root too; gives it back when it goes.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        ::syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, m_saved, sizeof reduced);
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        ::syscall(SYS_capset, &m_header, reduced);
    }
    ~WithoutPermissionOverride() { ::syscall(SYS_capset, &m_header, m_saved); }
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
};

// A disk that is full under one folder: SQLite's writes of files there fail
// as they do when no space is left. Everything else goes to the real files.
class FullDiskUnder {
public:
    explicit FullDiskUnder(const fs::path& folder)
        : m_shim({ .write = [prefix = folder.string() + "/"](
                                std::string_view file) { return file.starts_with(prefix) ? SQLITE_FULL : SQLITE_OK; },
                   .sync = {} })
    {
    }

private:
    kit::testing::SqliteFileShim m_shim;
};

class StoreTest : public ShellTest {
protected:
    // The texts of every label the window shows.
    std::vector<std::string> shownTexts()
    {
        std::vector<std::string> texts;
        for (const auto& view : harness().visibleViews())
            if (auto label = std::dynamic_pointer_cast<kit::Label>(view))
                texts.push_back(label->text());
        return texts;
    }
    bool shows(const std::string& text)
    {
        auto texts = shownTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The message of the alert shown under `title`.
    std::string alertMessage(const std::string& title)
    {
        auto texts = shownTexts();
        auto at = std::find(texts.begin(), texts.end(), title);
        return at == texts.end() || at + 1 == texts.end() ? std::string() : *(at + 1);
    }
};

} // namespace

TEST_F(StoreTest, ADamagedStoreIsKeptAsideAndTheReadersMarksThatCanBeReadComeIntoTheNewOne)
{
    constexpr int kItems = 300;
    const std::string bytes = writeDamagedReadersStore(kItems);
    ASSERT_FALSE(bytes.empty());

    serveNoNotices();
    launch();
    settle();

    // Told, with what was kept.
    ASSERT_TRUE(shows("Your Store Was Damaged"));
    const std::string message = alertMessage("Your Store Was Damaged");
    const auto aside = kit::store::Store::persistentStore()->movedAsidePath();
    ASSERT_TRUE(aside);
    EXPECT_NE(message.find(storeFile().string()), std::string::npos) << message;
    EXPECT_NE(message.find(aside->filename().string()), std::string::npos) << message;
    EXPECT_TRUE(readFile(*aside) == bytes) << "the damaged file is kept as it was";

    // Marked items that could be read are in the new store with their
    // marks; the alert counts exactly those.
    const auto marks = storedMarks();
    size_t favorites = 0, read = 0;
    for (int i = 0; i < kItems; ++i) {
        auto it = marks.find("c" + std::to_string(i));
        if (it == marks.end())
            continue;
        SCOPED_TRACE(it->first);
        const bool marked = i % 3 == 0 || i % 5 == 0;
        if (!marked)
            continue; // came from the feeds since
        EXPECT_EQ(it->second.first, i % 3 == 0);
        EXPECT_EQ(it->second.second, i % 5 == 0);
        favorites += it->second.first;
        read += it->second.second;
    }
    EXPECT_GT(favorites, 0u);
    EXPECT_LT(favorites, size_t(kItems / 3 + 1)) << "the spoilt pages held marks";
    EXPECT_TRUE(marks.count("c0")) << "a favourite on the first pages";
    EXPECT_TRUE(marks.count("c" + std::to_string(kItems - 3))) << "and one after the damage";
    EXPECT_NE(message.find("Kept from it: " + std::to_string(favorites) + " favourites and " + std::to_string(read)
                           + " read marks."),
              std::string::npos)
        << message;
}

TEST_F(StoreTest, AStoreThatCannotBeOpenedIsNamedWithTheReasonAndTheRunUsesATemporaryStore)
{
    struct Case {
        const char* name;
        std::function<void()> block;
        std::string reason;
        int favoritesKeptInFile; // -1: no store file
    };
    std::unique_ptr<FullDiskUnder> fullDisk;
    std::unique_ptr<WithoutPermissionOverride> noOverride;
    const std::vector<Case> cases {
        { "a folder in its place", [] { fs::create_directories(storeFile()); }, "a folder is in its place", -1 },
        { "a read-only folder",
          [&] {
              writeReadersStore(3); // one favourite
              fs::permissions(storeFile().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
              noOverride = std::make_unique<WithoutPermissionOverride>();
          },
          "its folder cannot be written to", 1 },
        { "a full disk", [&] { fullDisk = std::make_unique<FullDiskUnder>(storeFile().parent_path()); },
          "the disk is full", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.block();
        serveNoNotices();
        launch();
        noOverride.reset();
        settle();

        ASSERT_TRUE(shows("Your Marks Will Not Be Kept"));
        const std::string message = alertMessage("Your Marks Will Not Be Kept");
        EXPECT_NE(message.find("\u201c" + storeFile().string() + "\u201d: " + c.reason + "."), std::string::npos)
            << message;

        // The run goes on with a store elsewhere; the reader's file is as it was.
        auto store = kit::store::Store::persistentStore();
        ASSERT_TRUE(store && store->substitution());
        EXPECT_NE(store->path().parent_path(), storeFile().parent_path());
        const fs::path temporary = store->path().parent_path();
        EXPECT_TRUE(fs::exists(store->path()));
        if (c.favoritesKeptInFile >= 0) {
            EXPECT_EQ(favoritesInFile(storeFile()), c.favoritesKeptInFile);
        }
        store.reset();

        // The run ends; the temporary store goes with it.
        TearDown();
        fullDisk.reset();
        kit::testing::settleBackgroundWork();
        kit::resetProcessStateForTesting();
        EXPECT_FALSE(fs::exists(temporary));
        fs::permissions(storeFile().parent_path(), fs::perms::owner_all);
        fs::remove_all(storeFile());
        SetUp();
    }
}

TEST_F(StoreTest, ADamagedStoreThatCannotBeReplacedOnAFullDiskStaysInPlaceAndItsMarksComeOnceThereIsRoom)
{
    const std::string bytes = writeDamagedReadersStore(300);
    ASSERT_FALSE(bytes.empty());
    {
        FullDiskUnder fullDisk(storeFile().parent_path());
        serveNoNotices();
        launch();
        settle();
        ASSERT_TRUE(shows("Your Marks Will Not Be Kept"));
        const std::string message = alertMessage("Your Marks Will Not Be Kept");
        EXPECT_NE(message.find("\u201c" + storeFile().string() + "\u201d: the disk is full."), std::string::npos)
            << message;
        // Not left moved aside, where the next launch would not look for it.
        EXPECT_TRUE(readFile(storeFile()) == bytes);
        for (const auto& entry : fs::directory_iterator(storeFile().parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
        TearDown();
        kit::testing::settleBackgroundWork();
        kit::resetProcessStateForTesting();
    }

    // The next launch, with room on the disk, keeps what can be read.
    SetUp();
    serveNoNotices();
    launch();
    settle();
    ASSERT_TRUE(shows("Your Store Was Damaged"));
    EXPECT_NE(alertMessage("Your Store Was Damaged").find("Kept from it: "), std::string::npos);
    const auto marks = storedMarks();
    ASSERT_TRUE(marks.count("c0"));
    EXPECT_TRUE(marks.at("c0").first) << "a favourite";
}

TEST_F(StoreTest, AStoreCutShortOrEmptyIsMovedAsideAndTheMarksOnItsWholePagesAreKept)
{
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string told;
        bool marksKept;
    };
    const std::vector<Case> cases {
        // The second half holds the table's upper pages: SQLite alone reads
        // none of its rows.
        { "cut to half its length",
          [] {
              writeReadersStore(3000);
              fs::resize_file(storeFile(), fs::file_size(storeFile()) / 2);
          },
          "Kept from it: ", true },
        { "empty", [] { writeFile(storeFile(), ""); },
          "The file was empty (it may have been cut short), so your favourites and read marks could not be kept.",
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const std::string bytes = readFile(storeFile());
        serveNoNotices();
        launch();
        settle();

        ASSERT_TRUE(shows("Your Store Was Damaged"));
        const std::string message = alertMessage("Your Store Was Damaged");
        EXPECT_NE(message.find(c.told), std::string::npos) << message;
        const auto aside = kit::store::Store::persistentStore()->movedAsidePath();
        ASSERT_TRUE(aside);
        EXPECT_TRUE(readFile(*aside) == bytes) << "kept as it was";
        if (c.marksKept) {
            // What the alert counts is what the new store holds, and right.
            const auto stored = storedMarks();
            size_t favorites = 0, read = 0;
            for (int i = 0; i < 3000; ++i) {
                auto it = stored.find("c" + std::to_string(i));
                if (it == stored.end())
                    continue;
                SCOPED_TRACE(it->first);
                EXPECT_EQ(it->second.first, i % 3 == 0);
                EXPECT_EQ(it->second.second, i % 5 == 0);
                favorites += it->second.first;
                read += it->second.second;
            }
            EXPECT_GT(favorites, 300u) << "the rows of the first half";
            EXPECT_NE(message.find("Kept from it: " + std::to_string(favorites) + " favourites and "
                                   + std::to_string(read) + " read marks."),
                      std::string::npos)
                << message;
        }

        TearDown();
        kit::testing::settleBackgroundWork();
        kit::resetProcessStateForTesting();
        fs::remove_all(storeFile().parent_path());
        SetUp();
    }
}

TEST_F(StoreTest, DamageInTheMiddleOfAStoreClosedInOrderIsFoundAfterLaunchAndTheScreensFillAgain)
{
    writeReadersStore(3000);
    std::string bytes = readFile(storeFile());
    const size_t middle = bytes.size() / 2 / 4096 * 4096;
    for (size_t i = middle; i < middle + 65536; ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    writeFile(storeFile(), bytes);

    serveNoNotices();
    launch();
    // Opening looked at the edges only; the whole file is read soon after.
    ASSERT_TRUE(harness().runUntil([&] { return shows("Your Store Was Damaged"); }, 600));
    const std::string message = alertMessage("Your Store Was Damaged");
    EXPECT_NE(message.find("found damage in its store \u201c" + storeFile().string() + "\u201d"), std::string::npos)
        << message;
    auto store = kit::store::Store::persistentStore();
    ASSERT_TRUE(store->movedAsidePath());
    // The file that was moved aside is the damaged one (opening it wrote a
    // page or two of its own meanwhile).
    const std::string aside = readFile(*store->movedAsidePath());
    ASSERT_GE(aside.size(), middle + 65536);
    EXPECT_TRUE(aside.compare(middle, 65536, bytes, middle, 65536) == 0);
    EXPECT_EQ(store->path(), storeFile());

    // The marks that could be read came over, as the alert says.
    const auto stored = storedMarks();
    size_t favorites = 0;
    for (int i = 0; i < 3000; ++i)
        if (auto it = stored.find("c" + std::to_string(i)); it != stored.end()) {
            EXPECT_EQ(it->second.first, i % 3 == 0) << it->first;
            favorites += it->second.first;
        }
    EXPECT_GT(favorites, 500u);
    EXPECT_NE(message.find("Kept from it: " + std::to_string(favorites) + " favourites"), std::string::npos) << message;

    // The dashboard is filled from the new store, not left waiting.
    ASSERT_TRUE(harness().runUntil([&] { return !shows("Loading..."); }, 120));
}
