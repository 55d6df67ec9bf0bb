/*
 * Tests the main run loop with timers, delayed blocks, a display link and posted work. Most tests
 * use a virtual clock, where clock.advance steps time deadline by deadline and runs what is due,
 * while clock->advanceBy only moves time. Common timers fire in any mode; other timers fire only
 * while the loop's current mode matches their own. The last tests use real time: runUntil drives
 * the loop until a predicate holds or a real timeout passes, and run sleeps in a replaceable pump
 * until stopped.
 */
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Timer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>
#include <vector>

using kit::RunLoop;
using kit::RunLoopMode;
using kit::Timer;

TEST(RunLoop, TimersAndDelayedBlocksFireInDeadlineOrderNeverInsideTheSchedulingCall)
{
    auto clock = kit::testing::useVirtualClock();
    std::vector<std::string> fired;
    auto t3 = Timer::scheduled(3.0, false, [&](Timer&) { fired.push_back("timer 3s"); });
    kit::performOnMainThreadAfterDelay(1.0, [&] { fired.push_back("delay 1s"); });
    auto t2 = Timer::scheduled(2.0, false, [&](Timer&) { fired.push_back("timer 2s"); });
    kit::performOnMainThreadAfterDelay(0, [&] { fired.push_back("delay 0s"); });
    // Equal deadlines keep the order they were scheduled in.
    auto t2b = Timer::scheduled(2.0, false, [&](Timer&) { fired.push_back("timer 2s, second"); });
    // Nothing runs inside the scheduling calls, not even the zero-delay block; work waits for the
    // clock to move.
    EXPECT_TRUE(fired.empty());

    clock.advance(2.0);
    // Ordered by deadline 0, 1, 2, 2; the two 2-second timers keep their scheduling order.
    EXPECT_EQ(fired, (std::vector<std::string> { "delay 0s", "delay 1s", "timer 2s", "timer 2s, second" }));
    clock.advance(5.0);
    EXPECT_EQ(fired.back(), "timer 3s");
    EXPECT_EQ(fired.size(), 5u);
    EXPECT_FALSE(t3->isValid()) << "a one-shot timer ends after firing";
}

TEST(RunLoop, AdvanceStopsAtEachDeadlineWithTheClockAtThatDeadline)
{
    auto clock = kit::testing::useVirtualClock();
    const double start = clock->monotonic();
    std::vector<double> seenAt;
    // A block that schedules another: the new one runs on a later step of
    // the same advance, at its own deadline.
    auto outer = Timer::scheduled(1.0, false, [&](Timer&) {
        seenAt.push_back(clock->monotonic() - start);
        // Scheduled at virtual time 1.0, so its deadline of 1.5 lies inside the same 10-second
        // advance and fires there.
        Timer::scheduled(0.5, false, [&](Timer&) { seenAt.push_back(clock->monotonic() - start); });
    });
    clock.advance(10.0);
    EXPECT_EQ(seenAt, (std::vector<double> { 1.0, 1.5 }));
    // Once no deadlines remain, the advance still ends at the full requested amount.
    EXPECT_DOUBLE_EQ(clock->monotonic() - start, 10.0);
}

TEST(RunLoop, PostedWorkRunsOnALaterTurnInOrder)
{
    std::vector<int> order;
    RunLoop::main().post([&] {
        order.push_back(1);
        // Posted during the first turn, so it queues behind item 2 and waits for the next runDue.
        RunLoop::main().post([&] { order.push_back(3); });
    });
    RunLoop::main().post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    RunLoop::main().runDue();
    EXPECT_EQ(order, (std::vector<int> { 1, 2 })) << "work posted by work waits for the next turn";
    RunLoop::main().runDue();
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
}

TEST(RunLoop, RepeatingTimerKeepsItsCadenceAndSkipsMissedIntervals)
{
    auto clock = kit::testing::useVirtualClock();
    const double start = clock->monotonic();
    std::vector<double> ticks;
    // fireTime is the scheduled deadline, not the moment of running, so the ticks read exactly 8,
    // 16, 24.
    auto timer = Timer::scheduled(8.0, true, [&](Timer& t) { ticks.push_back(t.fireTime() - start); });
    clock.advance(8.0 * 3);
    EXPECT_EQ(ticks, (std::vector<double> { 8, 16, 24 }));

    // The loop was busy (here: the clock jumped without stepping) for more
    // than two intervals: one late firing for 32, then back on the 8-second
    // grid, skipping 40.
    ticks.clear();
    // Jumps 19 seconds from 24 to 43 without running anything, missing both 32 and 40.
    clock->advanceBy(8.0 * 2 + 3);
    // Fires once for the overdue 32; the next deadline becomes 48, the first grid point after 43.
    // Advancing 16 more to 59 then fires 48 and 56.
    RunLoop::main().runDue();
    clock.advance(8.0 * 2);
    EXPECT_EQ(ticks, (std::vector<double> { 32, 48, 56 }));
    timer->invalidate();
}

TEST(RunLoop, TimerInvalidatedInsideItsBlockStopsAndIsReleased)
{
    auto clock = kit::testing::useVirtualClock();
    int count = 0;
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> watch = owner;
    std::weak_ptr<Timer> weakTimer;
    {
        auto timer = Timer::scheduled(
            0.01, true,
            [&count, owner](Timer& t) {
                if (++count == 3)
                    t.invalidate();
            },
            RunLoopMode::Common);
        weakTimer = timer;
    }
    // Only the block's copy of owner remains now, so watch expiring later shows the block itself
    // was freed.
    owner.reset();
    EXPECT_FALSE(weakTimer.expired()) << "the run loop holds a scheduled timer";
    // With a 0.01 interval the block runs three times, then invalidates itself; the rest of the
    // second fires nothing.
    clock.advance(1.0);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(weakTimer.expired());
    EXPECT_TRUE(watch.expired()) << "the block and what it captured are released";
}

TEST(RunLoop, DefaultModeTimersWaitWhileTrackingCommonOnesDoNot)
{
    auto clock = kit::testing::useVirtualClock();
    std::map<std::string, int> fired;
    auto def = Timer::scheduled(
        1.0, true, [&](Timer&) { ++fired["default"]; }, RunLoopMode::Default);
    auto common = Timer::scheduled(
        1.0, true, [&](Timer&) { ++fired["common"]; }, RunLoopMode::Common);
    auto tracking = Timer::scheduled(
        1.0, true, [&](Timer&) { ++fired["tracking"]; }, RunLoopMode::Tracking);

    RunLoop::main().setCurrentMode(RunLoopMode::Tracking);
    clock.advance(3.0);
    // Three 1-second deadlines passed; the default timer has no entry because it never fired in
    // Tracking mode.
    EXPECT_EQ(fired, (std::map<std::string, int> { { "common", 3 }, { "tracking", 3 } }));

    RunLoop::main().setCurrentMode(RunLoopMode::Default);
    fired.clear();
    clock.advance(2.0);
    // The default timer fires once at once for its overdue deadline, then on
    // its cadence.
    EXPECT_EQ(fired, (std::map<std::string, int> { { "common", 2 }, { "default", 3 } }));
    for (auto& t : { def, common, tracking })
        t->invalidate();
}

TEST(RunLoop, DisplayLinkTicksSixtyTimesASecondAndPauses)
{
    auto clock = kit::testing::useVirtualClock();
    int ticks = 0;
    auto link = kit::DisplayLink::make([&](kit::DisplayLink&) { ++ticks; });
    link->addToRunLoop(RunLoopMode::Default);
    // A hair past the second: sixty additions of 1/60 need not sum to 1.
    const double second = 1.0 + 1e-9;
    clock.advance(second);
    EXPECT_EQ(ticks, 60);

    link->setPaused(true);
    clock.advance(second);
    EXPECT_EQ(ticks, 60);

    link->setPaused(false);
    link->setFrameInterval(2);
    clock.advance(second);
    // With frameInterval 2 the link fires on every other 1/60 frame, so one second adds 30 ticks:
    // 60 + 30 = 90.
    EXPECT_EQ(ticks, 90);

    std::weak_ptr<kit::DisplayLink> weak = link;
    // After invalidate and dropping the test's reference, nothing keeps the link alive and no
    // further ticks arrive.
    link->invalidate();
    link.reset();
    clock.advance(1.0);
    EXPECT_EQ(ticks, 90);
    EXPECT_TRUE(weak.expired());
}

TEST(RunLoop, MainQueueWorkFromManyThreadsRunsOnTheMainThreadInPostingOrderPerThread)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> offMain { 0 };
    std::atomic<int> done { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                RunLoop::main().post([&, t, i] {
                    // runUntil on the test thread drives these blocks; any that run elsewhere are
                    // counted.
                    if (!RunLoop::isMainThread())
                        ++offMain;
                    seen[t].push_back(i);
                    ++done;
                });
        });
    }
    // Draining overlaps posting: the loop runs while producers still post, with a 30-second real
    // timeout.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done == kThreads * kPerThread; }, 30));
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(offMain, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPerThread));
        // Only per-thread order is checked; blocks from different threads interleave.
        EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << "thread " << t;
    }
}

TEST(RunLoop, RunUntilWithVirtualClockWaitsForOtherThreadsButDoesNotMoveTime)
{
    auto clock = kit::testing::useVirtualClock();
    const double before = clock->monotonic();
    bool timerFired = false;
    auto timer = Timer::scheduled(1.0, false, [&](Timer&) { timerFired = true; });
    bool arrived = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        RunLoop::main().post([&] { arrived = true; });
    });
    // Waits about 50 ms of real time for the worker's post but leaves the virtual clock alone, so
    // the 1-second timer never becomes due.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return arrived; }, 10));
    worker.join();
    EXPECT_FALSE(timerFired);
    EXPECT_EQ(clock->monotonic(), before);
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.05)) << "gives up after the real timeout";
    timer->invalidate();
}

namespace {

// Stands in for a windowing system's event loop: counts its use and wakes
// like the default pump.
class CountingPump final : public kit::RunLoopPump {
public:
    explicit CountingPump(std::atomic<int>& waits, std::atomic<int>& polls) : m_waits(waits), m_polls(polls) { }
    // Converts the virtual-clock deadline into a steady_clock time point, clamping a passed
    // deadline to 0, or waits up to an hour with none. It returns early once wake sets m_woken and
    // clears the flag, so the next wait starts unwoken.
    void waitUntil(std::optional<double> deadline) override
    {
        ++m_waits;
        std::unique_lock lock(m_mutex);
        auto until = std::chrono::steady_clock::now()
            + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                deadline ? std::max(0.0, *deadline - kit::clock().monotonic()) : 3600.0));
        // The predicate covers spurious wakeups and a wake that arrived before the wait began.
        m_cv.wait_until(lock, until, [&] { return m_woken; });
        m_woken = false;
    }
    void wake() override
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
        m_cv.notify_all();
    }
    void poll() override { ++m_polls; }

private:
    std::atomic<int>& m_waits;
    std::atomic<int>& m_polls;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken { false };
};

} // namespace

TEST(RunLoop, RunSleepsInAReplaceablePumpUntilTheNextDeadlineOrAWake)
{
    std::atomic<int> waits { 0 };
    std::atomic<int> polls { 0 };
    RunLoop::main().setPump(std::make_unique<CountingPump>(waits, polls));

    std::vector<std::string> events;
    auto started = std::chrono::steady_clock::now();
    auto timer = Timer::scheduled(0.05, false, [&](Timer&) {
        events.push_back("timer");
        // Stop is posted from another thread, so the loop must notice outside work while it sleeps
        // in the pump.
        std::thread([] { RunLoop::main().post([] { RunLoop::main().stop(); }); }).detach();
    });
    RunLoop::main().run();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(events, (std::vector<std::string> { "timer" }));
    // Slightly under 0.05 to allow for rounding between steady_clock and the loop's clock.
    EXPECT_GE(elapsed, 0.045);
    EXPECT_GE(waits.load(), 1) << "the loop slept in the pump it was given";
    EXPECT_GE(polls.load(), 1);
    // The pump is shared loop state and refers to this test's local counters, so it is replaced
    // before they go out of scope.
    RunLoop::main().setPump(nullptr); // back to the default pump
}
