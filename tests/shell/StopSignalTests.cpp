// The application stopped from outside (a kill, a logout, Ctrl+C in the
// terminal) ends its run as when the reader quits: a mark still waiting for
// the store is written, and a temporary store goes.

#include "kit/foundation/Paths.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The harness launched with a mark waiting for the store: the store file it
// printed, or empty when it did not get that far.
std::string startWithPendingMark(QProcess& harness)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    harness.setProcessEnvironment(environment);
    harness.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    harness.start(QStringLiteral(ZORVANE_STOP_SIGNAL_HARNESS), {});
    if (!harness.waitForStarted(120'000))
        return {};
    // Generous for a busy machine; a harness that works answers at once.
    const QDeadlineTimer deadline(120'000);
    while (!harness.canReadLine() && harness.state() == QProcess::Running && !deadline.hasExpired())
        harness.waitForReadyRead(int(deadline.remainingTime()));
    const std::string line = harness.readLine().trimmed().toStdString();
    EXPECT_TRUE(line.starts_with("pending ")) << line;
    return line.starts_with("pending ") ? line.substr(8) : std::string();
}

// Whether the store file says item "c1" is a favourite and read.
std::optional<std::pair<bool, bool>> marksOfC1(const fs::path& store)
{
    std::optional<std::pair<bool, bool>> marks;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "SELECT favorite, read FROM FeedItem WHERE itemID = 'c1'",
            [](void* out, int, char** values, char**) {
                *static_cast<std::optional<std::pair<bool, bool>>*>(
                    out) = std::pair { values[0] && std::atoi(values[0]) == 1, values[1] && std::atoi(values[1]) == 1 };
                return 0;
            },
            &marks, nullptr);
    }
    sqlite3_close(db);
    return marks;
}

void expectEndedInOrder(QProcess& harness)
{
    ASSERT_TRUE(harness.waitForFinished(120'000)) << "still running";
    EXPECT_EQ(harness.exitStatus(), QProcess::NormalExit) << "ended by the signal";
    EXPECT_EQ(harness.exitCode(), 0);
}

} // namespace

TEST(StopSignal, EndsTheRunAsQuittingDoesAndTheMarkWaitingForTheStoreIsWritten)
{
    const fs::path folder = kit::paths::appDataDir();
    for (const auto& [name, signal] :
         { std::pair { "SIGTERM", SIGTERM }, { "SIGINT", SIGINT }, { "SIGHUP", SIGHUP } }) {
        SCOPED_TRACE(name);
        fs::remove_all(folder);
        QProcess harness;
        const fs::path store = startWithPendingMark(harness);
        ASSERT_FALSE(store.empty());
        ASSERT_EQ(store, folder / "Zorvane.sqlite");
        EXPECT_EQ(marksOfC1(store), std::nullopt) << "written before the stop";

        ASSERT_EQ(::kill(pid_t(harness.processId()), signal), 0);
        expectEndedInOrder(harness);
        EXPECT_EQ(marksOfC1(store), std::pair(true, true));
        // Closed in order: the next launch need not read the file through.
        EXPECT_FALSE(fs::exists(store.string() + "-open"));
    }
    fs::remove_all(folder);
}

TEST(StopSignal, ATemporaryStoreGoesWithTheRun)
{
    const fs::path folder = kit::paths::appDataDir();
    fs::remove_all(folder);
    // A folder in the store's place: the run uses a temporary store.
    fs::create_directories(folder / "Zorvane.sqlite");
    QProcess harness;
    const fs::path store = startWithPendingMark(harness);
    ASSERT_FALSE(store.empty());
    const fs::path temporary = store.parent_path();
    ASSERT_NE(temporary, folder);
    ASSERT_TRUE(fs::exists(store));

    ASSERT_EQ(::kill(pid_t(harness.processId()), SIGTERM), 0);
    expectEndedInOrder(harness);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::is_directory(folder / "Zorvane.sqlite")) << "the reader's own place is left alone";
    fs::remove_all(folder);
}
