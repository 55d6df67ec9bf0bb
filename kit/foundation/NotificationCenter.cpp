/*
 * Observers are Registration records that the center holds only weakly, while the returned token
 * keeps each one alive. post snapshots matching live registrations under the mutex, then calls
 * their handlers unlocked. Resetting or dropping a token clears its active flag and releases the
 * record, and the expired weak entry is pruned on the next addObserver.
 */
#include "kit/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

namespace kit {

struct NotificationCenter::Registration {
    std::string name;
    const void* object { nullptr };
    Handler handler;
    // Cleared when the token goes, so a delivery already under way (which
    // holds its own reference) skips this observer from then on.
    std::atomic<bool> active { true };
};

void NotificationObserver::reset()
{
    if (!m_registration)
        return;
    // The flag is cleared before the reference goes because a concurrent post may still keep the
    // record alive in its receivers list; the flag makes that post skip the handler.
    static_cast<NotificationCenter::Registration*>(m_registration.get())->active.store(false);
    m_registration.reset();
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Allocated once and never deleted, so the center is not destroyed during static destruction
    // at exit.
    static NotificationCenter* center = new NotificationCenter; // used until exit
    return *center;
}

NotificationObserver NotificationCenter::addObserver(std::string name, const void* object, Handler handler)
{
    auto registration = std::make_shared<Registration>();
    registration->name = std::move(name);
    registration->object = object;
    registration->handler = std::move(handler);
    {
        std::lock_guard lock(m_mutex);
        // Expired entries are removed only here, so the vector keeps dead entries until the next
        // registration.
        std::erase_if(m_registrations, [](const auto& weak) { return weak.expired(); });
        m_registrations.push_back(registration);
    }
    // The shared_ptr<void> keeps the Registration's own deleter, so destroying the token frees the
    // record correctly.
    return NotificationObserver(std::shared_ptr<void>(registration));
}

void NotificationCenter::post(const std::string& name, const void* object, nlohmann::json userInfo)
{
    post(Notification { name, object, std::move(userInfo) });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Registration>> receivers;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& weak : m_registrations) {
            auto registration = weak.lock();
            if (!registration || !registration->active.load())
                continue;
            // An empty registered name matches every name, and a null registered object matches
            // every object.
            if (!registration->name.empty() && registration->name != notification.name)
                continue;
            if (registration->object && registration->object != notification.object)
                continue;
            receivers.push_back(std::move(registration));
        }
    }
    // Handlers run outside the lock: they may add or remove observers and
    // post again.
    for (const auto& registration : receivers)
        if (registration->active.load() && registration->handler)
            registration->handler(notification);
}

} // namespace kit
