/*
 * Checks that, with a Qt-backed pump installed on the main run loop, one runUntil call services
 * three things: a Qt single-shot timer, a kit timer and a block posted from another thread. It
 * also checks that stop() called from a kit timer ends run().
 */
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "kit/platform/GuiSetup.h"
#include "kit/platform/QtRunLoopPump.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace kit;

TEST(QtRunLoopPump, RunsKitWorkQtEventsAndPostsFromOtherThreads)
{
    platform::ensureGuiApplication();
    RunLoop::main().setPump(std::make_unique<platform::QtRunLoopPump>());

    bool qt_fired = false;
    QTimer::singleShot(20, [&] { qt_fired = true; });
    bool kit_fired = false;
    Timer::scheduled(0.03, false, [&](Timer&) { kit_fired = true; });
    std::atomic<bool> posted { false };
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RunLoop::main().post([&] { posted = true; });
    });

    EXPECT_TRUE(RunLoop::main().runUntil([&] { return qt_fired && kit_fired && posted; }, 60));
    // Joined only after the wait, because the thread's block writes to posted, which lives in this
    // test's frame.
    other.join();

    // stop() from a posted block ends run().
    Timer::scheduled(0.01, false, [](Timer&) { RunLoop::main().stop(); });
    RunLoop::main().run();
    RunLoop::main().setPump(nullptr);
}
