#pragma once

#include "kit/foundation/ProcessState.h"

#include <memory>
#include <mutex>

namespace kit {

// A service's one instance for the process, made on first use from any
// thread and let go of when tests reset the process's state.
template<class T>
class SharedInstance {
public:
    explicit SharedInstance(ResetOrder order) : m_reset { order, [this] { reset(); } } { }

    template<class Make>
    std::shared_ptr<T> get(Make&& make)
    {
        std::lock_guard lock(m_mutex);
        if (!m_instance)
            m_instance = make();
        return m_instance;
    }

private:
    void reset()
    {
        // The old one goes once the lock is released: its going may want the lock.
        std::shared_ptr<T> old;
        std::lock_guard lock(m_mutex);
        old.swap(m_instance);
    }

    std::mutex m_mutex;
    std::shared_ptr<T> m_instance;
    ProcessStateReset m_reset;
};

} // namespace kit
