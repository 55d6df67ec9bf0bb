/*
 * Watches one host's reachability on a thread started by startNotifier. watch() loops, calling
 * check() and then waiting until the poll timer runs out, the kernel reports a route, address or
 * link message, or stopNotifier writes to the wake eventfd. check() compares the new answer with
 * the last one and posts the matching block to the monitor's serial queue. The thread holds a
 * shared pointer to the monitor, so the monitor lives until stopNotifier ends the loop. The blocks
 * are swapped under m_mutex, while the running and reachable flags are atomics that the thread
 * reads.
 */
#include "kit/network/ReachabilityMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kit {

namespace {

int openRouteEvents()
{
    // The socket is non-blocking so drain() can read until empty without waiting. A return of -1
    // leaves watch() relying on its timer alone.
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Only the fact that messages arrived matters, so their content is thrown away. MSG_DONTWAIT makes
// recv fail once the socket is empty, which ends the loop.
void drain(int fd)
{
    char buffer[8192];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

} // namespace

std::shared_ptr<ReachabilityMonitor> ReachabilityMonitor::make(std::string hostName)
{
    return std::shared_ptr<ReachabilityMonitor>(new ReachabilityMonitor(std::move(hostName)));
}

ReachabilityMonitor::ReachabilityMonitor(std::string hostName)
    : m_host_name(std::move(hostName))
    , m_queue(DispatchQueue::createSerial(std::string(kReverseDomain) + ".reachability"))
{
}

ReachabilityMonitor::~ReachabilityMonitor()
{
    stopNotifier();
}

void ReachabilityMonitor::setReachableBlock(Block block)
{
    std::lock_guard lock(m_mutex);
    m_reachable_block = std::move(block);
}

void ReachabilityMonitor::setUnreachableBlock(Block block)
{
    std::lock_guard lock(m_mutex);
    m_unreachable_block = std::move(block);
}

bool ReachabilityMonitor::canReach(const std::string& hostName)
{
    addrinfo hints {};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // The port is given only so that getaddrinfo returns socket addresses. SOCK_DGRAM keeps one
    // entry per address instead of one per socket type. A failed lookup counts as unreachable.
    if (getaddrinfo(hostName.c_str(), "80", &hints, &found) != 0 || !found)
        return false;
    bool reachable = false;
    // The first address with a route ends the loop. For example, an IPv6 address without a route
    // followed by an IPv4 address with one gives true.
    for (addrinfo* a = found; a && !reachable; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // Connecting a datagram socket sends nothing; it only succeeds when
        // the kernel has a route to the address.
        reachable = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(found);
    return reachable;
}

bool ReachabilityMonitor::startNotifier()
{
    // A second start returns false and leaves the running thread alone.
    if (m_running.exchange(true))
        return false;
    m_wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The captured shared pointer keeps the monitor alive for as long as the thread runs, which is
    // why make() hands out only shared pointers.
    m_thread = std::thread([self = shared_from_this()] { self->watch(); });
    return true;
}

void ReachabilityMonitor::stopNotifier()
{
    if (!m_running.exchange(false))
        return;
    // The write wakes poll() in watch() at once, so the loop sees m_running false instead of
    // sleeping out its interval.
    uint64_t one = 1;
    if (m_wake_fd >= 0)
        (void)!write(m_wake_fd, &one, sizeof one);
    if (m_thread.joinable()) {
        // A thread cannot join itself, so when the stop comes from the watch thread, the thread is
        // detached and finishes on its own.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    if (m_wake_fd >= 0)
        close(m_wake_fd);
    m_wake_fd = -1;
}

void ReachabilityMonitor::watch()
{
    int routes = openRouteEvents();
    // The first failed check waits the usual interval.
    m_current_interval = m_poll_interval / 2.0;
    while (m_running) {
        check();
        // Offline, every check is a failed name lookup: ask less and less
        // often, and again at the usual pace once the host is back.
        const double base = m_poll_interval;
        // With a base of 5 s and a longest interval of 60 s, successive failed checks wait 5, 10,
        // 20, 40, 60 and 60 s. A longest interval below the base keeps every wait at the base.
        if (m_reachable)
            m_current_interval = base;
        else
            m_current_interval = std::clamp(m_current_interval * 2.0, base,
                                            std::max(base, m_longest_poll_interval.load()));
        pollfd fds[2] = { { m_wake_fd, POLLIN, 0 }, { routes, POLLIN, 0 } };
        int timeout = static_cast<int>(m_current_interval * 1000.0);
        // Without a route socket only the wake descriptor is polled, and fds[1].revents stays 0.
        int ready = poll(fds, routes >= 0 ? 2 : 1, timeout);
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            // Changes come in bursts; let the burst settle before looking.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            drain(routes);
        }
    }
    if (routes >= 0)
        close(routes);
}

void ReachabilityMonitor::check()
{
    ++m_checks;
    const bool reachable = canReach(m_host_name);
    // The exchange stores the new state and returns the old one in a single step, so one
    // comparison detects a change.
    const bool was = m_reachable.exchange(reachable);
    const bool first = !m_checked_once;
    m_checked_once = true;
    if (reachable == was && !first)
        return;
    Block block;
    {
        std::lock_guard lock(m_mutex);
        block = reachable ? m_reachable_block : m_unreachable_block;
    }
    // The first check runs the reachable block when the host is already reachable, but it never
    // runs the unreachable block. A monitor that starts offline therefore stays silent until the
    // host first comes back.
    if (!block || (!reachable && first))
        return;
    // The block runs later on the queue. Through the weak pointer it is skipped if the monitor is
    // gone by then.
    std::weak_ptr<ReachabilityMonitor> weak = weak_from_this();
    m_queue->async([weak, block = std::move(block)] {
        if (auto self = weak.lock())
            block(*self);
    });
}

} // namespace kit
