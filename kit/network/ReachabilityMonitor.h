#pragma once

#include "kit/foundation/DispatchQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kit {

// Watches whether one host can be reached and runs a block on the monitor's
// own serial queue each time it becomes reachable: once at start when it
// already is, then on every change from unreachable to reachable. It checks
// by resolving the name and asking the kernel for a route to it (nothing is
// sent), every pollInterval seconds and at once when the kernel reports a
// change of routes, addresses or links.
class ReachabilityMonitor : public std::enable_shared_from_this<ReachabilityMonitor> {
public:
    using Block = std::function<void(ReachabilityMonitor&)>;

    static std::shared_ptr<ReachabilityMonitor> make(std::string hostName);
    ~ReachabilityMonitor();

    void setReachableBlock(Block block);
    void setUnreachableBlock(Block block);
    void setPollInterval(double seconds) { m_poll_interval = seconds; }

    // Returns false if already started.
    bool startNotifier();
    void stopNotifier();

    bool isReachable() const { return m_reachable; }
    const std::string& hostName() const { return m_host_name; }

    // One check now, on the calling thread.
    static bool canReach(const std::string& hostName);

private:
    explicit ReachabilityMonitor(std::string hostName);
    void watch();
    void check();

    std::string m_host_name;
    std::shared_ptr<DispatchQueue> m_queue;
    std::mutex m_mutex;
    Block m_reachable_block;
    Block m_unreachable_block;
    std::atomic<double> m_poll_interval { 5.0 };
    std::atomic<bool> m_reachable { false };
    bool m_checked_once { false };
    std::atomic<bool> m_running { false };
    int m_wake_fd { -1 };
    std::thread m_thread;
};

} // namespace kit
