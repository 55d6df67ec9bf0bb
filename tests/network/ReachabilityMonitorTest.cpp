#include "kit/network/ReachabilityMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(ReachabilityMonitor, RunsItsBlockOnceOnItsOwnQueueWhenTheHostIsReachable)
{
    auto monitor = kit::ReachabilityMonitor::make("127.0.0.1");
    monitor->setPollInterval(0.05);
    std::atomic<int> runs { 0 };
    std::atomic<bool> onOwnQueue { false };
    monitor->setReachableBlock([&](kit::ReachabilityMonitor&) {
        auto* queue = kit::DispatchQueue::current();
        onOwnQueue = queue && queue->label().ends_with(".reachability");
        ++runs;
    });
    ASSERT_TRUE(monitor->startNotifier());
    EXPECT_FALSE(monitor->startNotifier());
    for (int i = 0; i < 6000 && runs == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Several more polls find it still reachable: no further runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    monitor->stopNotifier();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onOwnQueue);
    EXPECT_TRUE(monitor->isReachable());
}

TEST(ReachabilityMonitor, AnUnresolvableHostIsNotReachable)
{
    EXPECT_TRUE(kit::ReachabilityMonitor::canReach("127.0.0.1"));
    EXPECT_FALSE(kit::ReachabilityMonitor::canReach("no-such-host.invalid"));
    auto monitor = kit::ReachabilityMonitor::make("no-such-host.invalid");
    monitor->setPollInterval(0.05);
    std::atomic<int> runs { 0 };
    monitor->setReachableBlock([&](kit::ReachabilityMonitor&) { ++runs; });
    monitor->startNotifier();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    monitor->stopNotifier();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(monitor->isReachable());
}
