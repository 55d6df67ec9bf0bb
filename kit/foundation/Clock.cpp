#include "kit/foundation/Clock.h"

#include "kit/foundation/ProcessState.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace kit {

double SystemClock::now() const
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonic() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

VirtualClock::VirtualClock(double start_wall_seconds) : m_wall(start_wall_seconds)
{
}

double VirtualClock::now() const
{
    return m_wall.load();
}
double VirtualClock::monotonic() const
{
    return m_mono.load();
}

void VirtualClock::advanceBy(double seconds)
{
    if (!(seconds > 0))
        return;
    // Only the main run loop moves a virtual clock, so plain read-modify-
    // write is enough; readers on other threads see either value.
    m_wall.store(m_wall.load() + seconds);
    m_mono.store(m_mono.load() + seconds);
}

void VirtualClock::advanceTo(double monotonic_seconds)
{
    double current = m_mono.load();
    if (!(monotonic_seconds > current))
        return;
    m_wall.store(m_wall.load() + (monotonic_seconds - current));
    m_mono.store(monotonic_seconds);
}

void VirtualClock::setNow(double wall_seconds)
{
    m_wall.store(wall_seconds);
}

namespace {

struct ClockHolder {
    std::mutex mutex;
    std::shared_ptr<Clock> current = std::make_shared<SystemClock>();
    // Clocks that were replaced stay alive: clock() hands out plain
    // references, which another thread may still be reading through.
    std::vector<std::shared_ptr<Clock>> retired;
    std::atomic<Clock*> fast { current.get() };
};

ClockHolder& holder()
{
    static ClockHolder* h = new ClockHolder; // never destroyed: used until exit
    return *h;
}

} // namespace

Clock& clock()
{
    return *holder().fast.load(std::memory_order_acquire);
}

std::shared_ptr<Clock> sharedClock()
{
    auto& h = holder();
    std::lock_guard lock(h.mutex);
    return h.current;
}

void setClock(std::shared_ptr<Clock> clock)
{
    if (!clock)
        clock = std::make_shared<SystemClock>();
    auto& h = holder();
    std::lock_guard lock(h.mutex);
    h.retired.push_back(h.current);
    h.current = std::move(clock);
    h.fast.store(h.current.get(), std::memory_order_release);
}

namespace {
const ProcessStateReset g_reset_clock { ResetOrder::Foundation, [] { setClock(nullptr); } };
} // namespace

} // namespace kit
