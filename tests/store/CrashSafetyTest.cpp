/*
 * Forks a child for each attempt; in one save, the child retitles the 200 seeded items and inserts
 * a batch of 20000 new ones. The parent kills it with SIGKILL after a growing delay, counted from
 * the child's report that the save is starting. After each kill the parent opens the file with
 * plain SQLite and checks integrity, that the seeded rows survive, that no itemID appears twice,
 * that each attempt's batch is there whole or not at all, and that the seeded titles changed
 * together or not at all. A pipe carries one byte before the save and one after it, so the parent
 * knows whether a killed save had already returned.
 */
#include "StoreTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kit::store;

namespace {

constexpr int kEarlier = 200;
// The batch is large so that a save lasts long enough for kills to land during it.
constexpr int kBatch = 20000;

// Joins the first column of every result row with ";". A statement that fails to prepare gives an
// empty string.
std::string sqlText(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out += (out.empty() ? "" : ";") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return out;
}

// The child: a merge of a large batch that also touches every earlier item,
// all in one save. It says 'S' just before the save and 'D' once it returned.
[[noreturn]] void mergeAndSave(const std::filesystem::path& path, int attempt, int signal)
{
    // The child opens its own connection after the fork, since the parent closed its connection
    // before forking.
    auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), path));
    std::vector<std::string> earlier;
    for (int i = 0; i < kEarlier; ++i)
        earlier.push_back("earlier" + std::to_string(i));
    FetchRequest request("FeedItem");
    // This selects all 200 seeded items, so one save both rewrites every one of them and inserts
    // the new batch.
    request.setPredicate(Predicate::format("(itemID IN %@)", { earlier }));
    for (auto o : context->execute(request))
        o->setValueForKey("title", "touched by " + std::to_string(attempt));
    for (int i = 0; i < kBatch; ++i) {
        auto o = storetest::makeItem(*context, "MediaItem", "batch" + std::to_string(attempt) + "-" + std::to_string(i),
                                     i);
        o->setValueForKey("category", std::string("comic"));
    }
    // The 'S' byte lets the parent start its delay only once the whole change set is built and the
    // save is about to begin.
    char c = 'S';
    (void)!::write(signal, &c, 1);
    bool saved = context->save();
    // 'F' reports a save that returned a failure. _exit then ends the forked child without running
    // the parent's test framework or cleanup.
    c = saved ? 'D' : 'F';
    (void)!::write(signal, &c, 1);
    ::_exit(saved ? 0 : 1);
}

} // namespace

TEST(StoreCrashSafety, AMergeKilledAtAnyMomentLeavesAllOfItsSaveOrNoneAndNothingEarlier)
{
    // The seeded rows are written and their context closed before any fork.
    auto path = storetest::storePath("Crash.sqlite");
    {
        auto context = ObjectContext::makeMain(PersistentStore::open(storetest::feedModel(), path));
        for (int i = 0; i < kEarlier; ++i)
            storetest::makeItem(*context, "NewsItem", "earlier" + std::to_string(i), i);
        ASSERT_TRUE(context->save());
    } // no connection may cross the fork

    // The last child is killed only once its save has returned.
    const int delaysMs[] = { 0, 1, 3, 10, 25, 50, 100, 200, 400, -1 };
    // Maps each attempt to whether its save had returned before the child died.
    std::map<int, bool> committed;
    for (int attempt = 0; attempt < int(std::size(delaysMs)); ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child branch never comes back, since mergeAndSave is noreturn.
        if (child == 0) {
            ::close(fds[0]);
            mergeAndSave(path, attempt, fds[1]);
        }
        ::close(fds[1]);
        char c = 0;
        // This blocks until the child is at the save.
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
        ASSERT_EQ(c, 'S');
        // A negative delay means waiting for the second byte, so the kill comes only after the
        // save has returned.
        if (delaysMs[attempt] >= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delaysMs[attempt]));
        else
            ASSERT_EQ(::read(fds[0], &c, 1), 1);
        ::kill(child, SIGKILL);
        // Once the child is reaped, its end of the pipe is closed, so any byte it wrote before
        // dying can still be read.
        int status = 0;
        ::waitpid(child, &status, 0);
        // What the child said before it died: 'D' means its save had returned.
        pollfd p { fds[0], POLLIN, 0 };
        // For timed kills, a zero-timeout poll reads the 'D' only if it was already written,
        // without blocking. For the last attempt, c already holds the second byte.
        if (delaysMs[attempt] >= 0)
            committed[attempt] = ::poll(&p, 1, 0) == 1 && ::read(fds[0], &c, 1) == 1 && c == 'D';
        else
            committed[attempt] = c == 'D';
        ::close(fds[0]);

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlText(db, "PRAGMA integrity_check"), "ok");
        // Every seeded row must survive, whatever the kill interrupted.
        EXPECT_EQ(sqlText(db, "SELECT count(*) FROM FeedItem WHERE itemID LIKE 'earlier%' AND created IS NOT NULL"),
                  std::to_string(kEarlier));
        EXPECT_EQ(sqlText(db, "SELECT itemID FROM FeedItem GROUP BY itemID HAVING count(*) > 1"), "");
        // AND binds before OR, so every row needs a title and a created date, but only media rows
        // need a category.
        EXPECT_EQ(sqlText(db,
                          "SELECT count(*) FROM FeedItem WHERE title IS NULL OR created IS NULL OR category IS NULL "
                          "AND _entity = 'MediaItem'"),
                  "0")
            << "every row whole";
        // Every attempt so far is checked again, so a later kill must not undo or half-remove an
        // earlier batch.
        for (int a = 0; a <= attempt; ++a) {
            std::string like = "SELECT count(*) FROM FeedItem WHERE itemID LIKE 'batch" + std::to_string(a) + "-%'";
            std::string rows = sqlText(db, like.c_str());
            EXPECT_TRUE(rows == "0" || rows == std::to_string(kBatch))
                << "attempt " << a << " left " << rows << " rows";
            if (committed[a]) {
                EXPECT_EQ(rows, std::to_string(kBatch)) << "a save that returned is kept";
            }
        }
        // The earlier items were all touched by one save, or none of them.
        std::string touched = sqlText(
            db, "SELECT count(*) FROM FeedItem WHERE itemID LIKE 'earlier%' AND title LIKE 'touched by %'");
        // Untouched, the 200 seeded rows keep 200 distinct titles; touched, all of them share the
        // one "touched by N" title of a single attempt.
        EXPECT_TRUE(touched == "0" || touched == std::to_string(kEarlier)) << touched;
        EXPECT_TRUE(sqlText(db, "SELECT count(DISTINCT title) FROM FeedItem WHERE itemID LIKE 'earlier%'")
                    == (touched == "0" ? std::to_string(kEarlier) : "1"));
        sqlite3_close(db);
    }
    // The last attempt waited for its second byte before the kill, so its save must count as
    // returned.
    EXPECT_TRUE(committed[int(std::size(delaysMs)) - 1]);
    int killedMidway = 0;
    for (auto& [a, done] : committed)
        killedMidway += done ? 0 : 1;
    // The number of kills that came before a return is recorded, not asserted, since it depends on
    // timing.
    RecordProperty("killed_before_commit", killedMidway);
}
