#pragma once

#include "kit/foundation/Clock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit::testing {

// Puts a fresh virtual clock in place for as long as it lives, then gives
// back the clock that was there before.
class VirtualClockScope {
public:
    explicit VirtualClockScope(double start_wall_seconds = 1'700'000'000.0);
    ~VirtualClockScope();
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;

    VirtualClock& clock() { return *m_clock; }
    VirtualClock* operator->() { return m_clock.get(); }
    // Moves time on the main run loop, running what falls due.
    void advance(double seconds);

private:
    std::shared_ptr<VirtualClock> m_clock;
    std::shared_ptr<Clock> m_previous;
};

[[nodiscard]] inline VirtualClockScope useVirtualClock(double start_wall_seconds = 1'700'000'000.0)
{
    return VirtualClockScope(start_wall_seconds);
}

// The temporary home the test main made for this process; HOME and the
// XDG variables point inside it.
std::filesystem::path temporaryHome();

// A file's bytes as they are (empty when it cannot be read), and a file
// written with exactly `bytes`: for tests that damage or compare files.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// Runs the main run loop until `condition` holds or `real_timeout` seconds
// of real time passed (generous: a busy machine is slow, and a test that
// passes never waits that long).
bool runUntil(const std::function<bool()>& condition, double real_timeout = 60.0);

// Runs the main run loop until the work other threads were given (queued
// blocks, transfers) has all ended, or `real_timeout` seconds passed: the
// way to let "whatever is in flight" finish without guessing a time.
bool settleBackgroundWork(double real_timeout = 60.0);

// Sets (or, with nullopt, unsets) an environment variable for as long as it
// lives, e.g. TZ or LANG for date tests.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace kit::testing
