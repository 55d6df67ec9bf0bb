#pragma once

#include <functional>

class QObject;

namespace kit {

// The one thread on which all loading runs, with its own event loop,
// so that loading never depends on anyone pumping Qt's main event loop.
// Made on first use (a QCoreApplication is made too if the process has
// none); stopped when the process exits.
class NetworkThread {
public:
    static NetworkThread& instance();

    // Queues `work` on the network thread.
    void async(std::function<void()> work);
    // Runs `work` there and waits; on the network thread itself, at once.
    void sync(const std::function<void()>& work);
    bool isCurrent() const;

private:
    NetworkThread();
    struct Impl;
    Impl* m_impl { nullptr };
};

} // namespace kit
