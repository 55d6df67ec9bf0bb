#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

struct Notification {
    std::string name;
    const void* object { nullptr };
    nlohmann::json userInfo;
};

// Keeps an observer registered for as long as it lives.
class NotificationObserver {
public:
    NotificationObserver() = default;
    explicit NotificationObserver(std::shared_ptr<void> registration) : m_registration(std::move(registration)) { }
    NotificationObserver(NotificationObserver&&) = default;
    // Replacing a token removes the observer it held, at once.
    NotificationObserver& operator=(NotificationObserver&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_registration = std::move(other.m_registration);
        }
        return *this;
    }
    ~NotificationObserver() { reset(); }
    void reset();
    explicit operator bool() const { return m_registration != nullptr; }

private:
    std::shared_ptr<void> m_registration;
};

// Named notifications, delivered synchronously on the posting thread to
// every observer registered for the name (empty name: every name) and, if
// the observer gave one, the same object. Safe to use from any thread; an
// observer removed before a post gets nothing from it.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    [[nodiscard]] NotificationObserver addObserver(std::string name, const void* object, Handler handler);
    [[nodiscard]] NotificationObserver addObserver(std::string name, Handler handler)
    {
        return addObserver(std::move(name), nullptr, std::move(handler));
    }

    void post(const std::string& name, const void* object = nullptr, nlohmann::json userInfo = {});
    void post(const Notification& notification);

    struct Registration;

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<Registration>> m_registrations;
};

} // namespace kit
