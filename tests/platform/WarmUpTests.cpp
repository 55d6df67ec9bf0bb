/*
 * Checks the warm-up hooks. Pieces registered with addWarmUp stay idle until a window handed to
 * warmUpAfterFirstFrame is shown and painted. They then run once, in registration order, each in
 * its own run loop turn, and are dropped after running. PaintLog writes "paint" into the same log
 * as the pieces, so the test can see that the first frame came before any piece.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/platform/GuiSetup.h"
#include "kit/platform/Platform.h"
#include "kit/platform/QtRunLoopPump.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kit;

namespace {

// Notes the widget's paints in the shared log.
class PaintLog : public QWidget {
public:
    // Holds a reference to the caller's log, which must outlive the widget; here the log is
    // declared before the block in which the widgets live and die.
    explicit PaintLog(std::vector<std::string>& log) : m_log(log) { }

protected:
    void paintEvent(QPaintEvent*) override { m_log.push_back("paint"); }

private:
    std::vector<std::string>& m_log;
};

} // namespace

TEST(WarmUp, RunsOnceInOrderAfterTheWindowsFirstFrameEachInATurnOfItsOwn)
{
    platform::ensureGuiApplication();
    RunLoop::main().setPump(std::make_unique<platform::QtRunLoopPump>());
    std::vector<std::string> log;
    platform::addWarmUp([&] {
        log.push_back("first");
        // Queued in the first piece's turn: runs before the second piece
        // unless both share one turn.
        QTimer::singleShot(0, QCoreApplication::instance(), [&] { log.push_back("between"); });
    });
    platform::addWarmUp([&] { log.push_back("second"); });
    {
        PaintLog window(log);
        window.resize(40, 30);
        platform::warmUpAfterFirstFrame(window);
        // Lets pending Qt events run, so a piece that started before show() would already have
        // written to the log.
        QCoreApplication::processEvents();
        EXPECT_TRUE(log.empty()) << "nothing runs before the window shows";
        window.show();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !log.empty() && log.back() == "second"; }, 60));
        EXPECT_EQ(log.front(), "paint");
        const auto first = std::find(log.begin(), log.end(), "first");
        // Needs "first" plus two more entries after it; without this check the two dereferences
        // below could run past the end.
        ASSERT_GE(log.end() - first, 3);
        EXPECT_EQ(*(first + 1), "between");
        EXPECT_EQ(*(first + 2), "second");

        // Once run, they are gone: a later window starts nothing.
        log.clear();
        PaintLog later(log);
        platform::warmUpAfterFirstFrame(later);
        later.show();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !log.empty(); }, 60));
        // Lets anything queued behind the second window's paint run before the log is counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(std::count(log.begin(), log.end(), "first"), 0);
    }
    RunLoop::main().setPump(nullptr);
}
