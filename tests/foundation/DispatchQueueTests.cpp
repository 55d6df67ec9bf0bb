/*
 * Exercises the dispatch queue through its public behaviour: labelled serial queues, the main
 * queue, the concurrent global queues, delayed work driven by the test's virtual clock, and a
 * queue whose last reference is dropped by its own work. Tests wait for asynchronous work in one
 * of two ways. An empty sync call returns only after earlier items on a serial queue have run.
 * Otherwise they poll an atomic flag against a real-time deadline, so a broken queue fails the
 * test instead of hanging it.
 */
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using kit::DispatchQueue;

TEST(DispatchQueue, SerialQueueRunsItsWorkInOrderOneAtATimeOnItsOwnThread)
{
    auto queue = DispatchQueue::createSerial("org.zorvane.reader.test");
    std::atomic<int> running { 0 };
    std::atomic<int> overlaps { 0 };
    std::atomic<int> wrongQueue { 0 };
    std::vector<int> order;
    std::mutex orderMutex;
    std::vector<std::thread> producers;
    // Several threads feed the queue; per producer, work keeps its order.
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < 100; ++i)
                queue->async([&, p, i] {
                    // running counts items inside the block at the same moment; on a serial queue
                    // it must never pass 1, so any higher value records an overlap.
                    if (++running > 1)
                        ++overlaps;
                    // Each item checks that current() reports this queue and that it is not on the
                    // main thread, so work never runs inline on the caller or on main.
                    if (DispatchQueue::current() != queue.get() || kit::RunLoop::isMainThread())
                        ++wrongQueue;
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                    {
                        std::lock_guard lock(orderMutex);
                        // Packs producer and index as p*1000+i, e.g. producer 2, item 37 gives
                        // 2037; indices stay below 1000, so division and remainder recover both.
                        order.push_back(p * 1000 + i);
                    }
                    --running;
                });
        });
    for (auto& t : producers)
        t.join();
    // Producers are joined, so all 400 items are enqueued before this; the empty sync then acts as
    // a barrier behind them.
    queue->sync([] {}); // everything queued before it has run
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(wrongQueue, 0);
    ASSERT_EQ(order.size(), 400u);
    // Only per-producer order is checked; items from different producers may interleave freely.
    for (int p = 0; p < 4; ++p) {
        int last = -1;
        for (int v : order)
            if (v / 1000 == p) {
                EXPECT_GT(v % 1000, last);
                last = v % 1000;
            }
    }
}

TEST(DispatchQueue, SyncWaitsForTheWorkAndPassesItsExceptionBack)
{
    auto queue = DispatchQueue::createSerial("sync");
    int value = 0;
    queue->sync([&] { value = 42; });
    EXPECT_EQ(value, 42);
    // The exception thrown inside the block comes out of sync on the calling thread.
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("no"); }), std::runtime_error);

    // The main queue from the main thread runs inline instead of waiting
    // for itself.
    bool ran = false;
    DispatchQueue::main()->sync([&] { ran = kit::RunLoop::isMainThread(); });
    EXPECT_TRUE(ran);
}

TEST(DispatchQueue, CurrentNamesTheQueueRunningOnThisThread)
{
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main().get());
    auto global = DispatchQueue::global();
    DispatchQueue* seen = nullptr;
    std::atomic<bool> done { false };
    global->async([&] {
        seen = DispatchQueue::current();
        done = true;
    });
    // Busy-waits with no timeout; if the global queue never runs the block, the test hangs here.
    while (!done)
        std::this_thread::yield();
    EXPECT_EQ(seen, global.get());
    EXPECT_FALSE(global->isSerial());
}

TEST(DispatchQueue, GlobalQueueRunsWorkConcurrently)
{
    // Two items that each wait for the other can only finish side by side.
    std::atomic<int> arrived { 0 };
    std::atomic<int> finished { 0 };
    for (int i = 0; i < 2; ++i)
        DispatchQueue::global(DispatchQueue::Priority::High)->async([&] {
            ++arrived;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (arrived < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            if (arrived == 2)
                ++finished;
        });
    // The outer 20-second wait outlasts the items' 10-second spins, so their own timeouts decide
    // the result.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (finished < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(finished, 2);
}

TEST(DispatchQueue, AfterIsDrivenByTheClockAndLandsOnTheTargetQueue)
{
    auto clock = kit::testing::useVirtualClock();
    auto queue = DispatchQueue::createSerial("after");
    std::atomic<bool> ranOnQueue { false };
    std::atomic<bool> ran { false };
    queue->after(5.0, [&] {
        ranOnQueue = queue->isCurrent();
        ran = true;
    });
    std::vector<int> mainOrder;
    DispatchQueue::main()->after(1.0, [&] { mainOrder.push_back(1); });
    DispatchQueue::main()->after(0.5, [&] { mainOrder.push_back(0); });

    // Advancing 4.9 passes both main-queue deadlines, which fire by deadline (0.5 before 1.0)
    // although scheduled in reverse; the 5.0 item stays pending.
    clock.advance(4.9);
    EXPECT_EQ(mainOrder, (std::vector<int> { 0, 1 }));
    // The barrier makes sure anything the clock handed to the queue has run before ran is checked.
    queue->sync([] {});
    EXPECT_FALSE(ran) << "not before its time";
    clock.advance(0.1);
    queue->sync([] {});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ranOnQueue);
}

TEST(DispatchQueue, AQueueReleasedByItsOwnWorkFinishesTheRest)
{
    std::atomic<int> ran { 0 };
    std::atomic<bool> done { false };
    {
        auto queue = DispatchQueue::createSerial("self-release");
        std::shared_ptr<DispatchQueue> keep = queue;
        queue->async([&ran] { ++ran; });
        // keep is captured by reference and reset inside this item while queue is reset on the
        // test thread; whichever drops last, the third item must still run.
        queue->async([&ran, &keep] {
            ++ran;
            keep.reset(); // the last reference goes here, on the queue's thread
        });
        queue->async([&] {
            ++ran;
            done = true;
        });
        queue.reset();
    }
    // Polls against a 10-second real deadline because the queue can no longer be synced.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ran, 3);
}
