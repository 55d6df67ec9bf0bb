#include "kit/network/ReachabilityMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Waits in real time, generously, for what another thread does.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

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
    ASSERT_TRUE(eventually([&] { return runs > 0; }));
    // Several more checks find it still reachable: no further runs.
    const int checks = monitor->checksMade();
    ASSERT_TRUE(eventually([&] { return monitor->checksMade() >= checks + 5; }));
    monitor->stopNotifier();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onOwnQueue);
    EXPECT_TRUE(monitor->isReachable());
    // A reachable host keeps the usual pace.
    EXPECT_DOUBLE_EQ(monitor->currentPollInterval(), 0.05);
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
    ASSERT_TRUE(eventually([&] { return monitor->checksMade() >= 2; }));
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
    // After the checks 1 to 4 it waits 0.05, 0.1, 0.2 and 0.4 s, and no
    // longer after that. A sixth check has begun once the fifth's wait is set.
    ASSERT_TRUE(eventually([&] { return monitor->checksMade() >= 6; }));
    EXPECT_DOUBLE_EQ(monitor->currentPollInterval(), 0.4);
    // The wait is kept: two whole waits lie between the next check and the
    // one two after it (a busy machine only makes them longer).
    const int seen = monitor->checksMade();
    ASSERT_TRUE(eventually([&] { return monitor->checksMade() >= seen + 1; }));
    const auto next = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return monitor->checksMade() >= seen + 3; }));
    const double between = std::chrono::duration<double>(std::chrono::steady_clock::now() - next).count();
    monitor->stopNotifier();
    EXPECT_GE(between, 0.7);
    EXPECT_DOUBLE_EQ(monitor->currentPollInterval(), 0.4);
}
