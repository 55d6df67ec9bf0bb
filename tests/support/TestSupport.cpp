/*
 * Helpers for tests. A scope swaps in a virtual clock and later restores the clock it replaced.
 * Two waits drive the main run loop until a condition holds or until background work drains. An
 * environment variable can be overridden and the override undone, and whole files can be read and
 * written as bytes. Each scoped type captures the prior state in its constructor and restores it
 * in its destructor, so nested scopes restore correctly when they end in reverse order.
 */
#include "tests/support/TestSupport.h"

#include "kit/foundation/BackgroundWork.h"
#include "kit/foundation/RunLoop.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kit::testing {

VirtualClockScope::VirtualClockScope(double start_wall_seconds)
    : m_clock(std::make_shared<VirtualClock>(start_wall_seconds))
    , m_previous(sharedClock())
{
    // This runs only after the initializer list has stored the old clock in m_previous, so the
    // destructor can hand that clock back.
    setClock(m_clock);
}

VirtualClockScope::~VirtualClockScope()
{
    setClock(m_previous);
}

void VirtualClockScope::advance(double seconds)
{
    RunLoop::main().advance(seconds);
}

std::filesystem::path temporaryHome()
{
    const char* home = std::getenv("ZORVANE_TEST_HOME");
    // An unset variable gives an empty path, which is distinct from any real directory.
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

bool runUntil(const std::function<bool()>& condition, double real_timeout)
{
    return RunLoop::main().runUntil(condition, real_timeout);
}

bool settleBackgroundWork(double real_timeout)
{
    // The wait ends only when the count reaches zero. Work queued by callbacks that run during the
    // wait is therefore waited for too.
    return RunLoop::main().runUntil([] { return unfinishedBackgroundWork() == 0; }, real_timeout);
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value) : m_name(std::move(name))
{
    // The old value is copied before anything changes. If the variable was unset, m_previous stays
    // empty, and the destructor unsets the variable instead of setting it to an empty string.
    if (const char* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_previous)
        ::setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads to the end of the stream. A file that cannot be opened gives an empty string, the same
    // result as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk when the
    // function returns. Binary mode leaves them unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace kit::testing
