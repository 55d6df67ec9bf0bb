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

TEST(ReachabilityMonitor, FailedChecksWaitLongerEachTimeUpToTheLongestWait)
{
    auto monitor = kit::ReachabilityMonitor::make("no-such-host.invalid");
    monitor->setPollInterval(0.05);
    monitor->setLongestPollInterval(0.4);
    monitor->startNotifier();
    // 0.05, 0.1, 0.2, then 0.4 s between checks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (monitor->currentPollInterval() != 0.4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_DOUBLE_EQ(monitor->currentPollInterval(), 0.4);
    const int before = monitor->checksMade();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int during = monitor->checksMade() - before;
    monitor->stopNotifier();
    // At the first pace a second would have held twenty checks.
    EXPECT_LE(during, 4 + 2); // a route event may add a check or two
    EXPECT_DOUBLE_EQ(monitor->currentPollInterval(), 0.4);

    // A reachable host keeps the usual pace.
    auto reachable = kit::ReachabilityMonitor::make("127.0.0.1");
    reachable->setPollInterval(0.05);
    reachable->startNotifier();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reachable->stopNotifier();
    EXPECT_DOUBLE_EQ(reachable->currentPollInterval(), 0.05);
}
