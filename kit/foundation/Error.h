#pragma once

#include <stdexcept>
#include <string>

namespace kit {

// An error passed on as a value: which layer reported it, its code there, and
// a text for a person.
struct Error {
    std::string domain;
    long code { 0 };
    std::string localizedDescription;

    bool operator==(const Error&) const = default;
};

// Error domains of the platform layer.
inline constexpr const char* kURLErrorDomain = "kit.url";     // transfer failures
inline constexpr const char* kJSONErrorDomain = "kit.json";   // JSON reading
inline constexpr const char* kStoreErrorDomain = "kit.store"; // object store

// A named exception. Thrown and not caught, it stops the application with its
// name and reason printed (installTerminateHandler()).
class NamedException : public std::runtime_error {
public:
    NamedException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason)
        , m_name(std::move(name))
        , m_reason(std::move(reason))
    {
    }
    const std::string& name() const { return m_name; }
    const std::string& reason() const { return m_reason; }

private:
    std::string m_name;
    std::string m_reason;
};

[[noreturn]] void raise(std::string name, std::string reason);

// Makes an uncaught exception print "*** Terminating app due to uncaught
// exception '<name>', reason: '<reason>'" (for other exceptions their type's
// meaning and what()) to standard error before the process aborts.
void installTerminateHandler();

} // namespace kit
