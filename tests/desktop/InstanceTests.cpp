// One program per data folder: a second start on the same folder brings the
// running window to the front and ends with a line on standard error, while
// programs with data folders of their own run side by side.

#include "kit/platform/GuiSetup.h"
#include "kit/platform/InstanceGuard.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using kit::platform::InstanceGuard;

namespace {

// The real program with `home` as its home and data folders, offline.
void startProgram(QProcess& program, const fs::path& home)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    environment.insert(QStringLiteral("ZORVANE_RESOURCES_DIR"), QStringLiteral(ZORVANE_RESOURCES_DIR));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    for (const char* name : { "DATA", "CONFIG", "CACHE" })
        environment.insert(QStringLiteral("XDG_%1_HOME").arg(QLatin1String(name)),
                           QString::fromStdString((home / name).string()));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZORVANE_PROGRAM), { QStringLiteral("--scale"), QStringLiteral("1") });
    ASSERT_TRUE(program.waitForStarted(120'000));
}

// Runs Qt's events (the guard of this process answers through them) until
// the program ends; its exit status, or -1 when it still runs.
int waitForEnd(QProcess& program, double seconds = 300)
{
    const QDeadlineTimer deadline(qint64(seconds * 1000));
    while (program.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        program.waitForFinished(20);
    }
    if (program.state() != QProcess::NotRunning)
        return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

} // namespace

TEST(InstanceGuard, ASecondStartOnOneDataFolderShowsTheFirstAndEndsWhileAnotherFolderRunsBesideIt)
{
    kit::platform::ensureGuiApplication();
    const fs::path homes = kit::testing::temporaryHome() / "instances";
    fs::remove_all(homes);
    const fs::path first = homes / "first", second = homes / "second";

    // This process holds the first folder, as a running program does.
    auto held = InstanceGuard::acquire(first / "DATA" / "zorvane");
    ASSERT_EQ(held.outcome, InstanceGuard::Outcome::First);
    ASSERT_TRUE(held.guard && held.guard->listen());
    int shown = 0;
    held.guard->setShowHandler([&] { ++shown; });

    QProcess again;
    startProgram(again, first);
    EXPECT_EQ(waitForEnd(again), 0);
    const std::string said = again.readAllStandardError().toStdString();
    EXPECT_NE(said.find("already running with the data folder " + (first / "DATA" / "zorvane").string()
                        + "; its window was brought to the front"),
              std::string::npos)
        << said;
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(fs::exists(first / "DATA" / "zorvane" / "Zorvane.sqlite")) << "the store was not touched";

    // Another folder: the real program runs; a start after it on that
    // folder shows it and ends.
    QProcess other;
    startProgram(other, second);
    const fs::path lock = InstanceGuard::lockFilePath(second / "DATA" / "zorvane");
    ASSERT_TRUE(kit::testing::runUntil(
        [&] { return other.state() == QProcess::Running && fs::exists(lock) && fs::file_size(lock) > 0; }, 300))
        << other.readAllStandardError().toStdString();
    QProcess third;
    startProgram(third, second);
    EXPECT_EQ(waitForEnd(third), 0);
    EXPECT_NE(third.readAllStandardError().toStdString().find("its window was brought to the front"),
              std::string::npos);
    EXPECT_EQ(other.state(), QProcess::Running) << "the running one goes on";
    EXPECT_EQ(shown, 1);

    ::kill(pid_t(other.processId()), SIGTERM);
    EXPECT_EQ(waitForEnd(other), 0);
    // Its lock went with it: the folder is free again.
    EXPECT_EQ(InstanceGuard::acquire(second / "DATA" / "zorvane").outcome, InstanceGuard::Outcome::First);
    fs::remove_all(homes);
}
