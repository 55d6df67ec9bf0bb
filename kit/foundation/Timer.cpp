#include "kit/foundation/Timer.h"

#include "kit/foundation/Clock.h"

#include <algorithm>
#include <atomic>

namespace kit {

namespace {
// Ties between equal deadlines go to the timer scheduled first.
std::atomic<uint64_t> g_next_sequence { 1 };
constexpr double kMinimumRepeatInterval = 0.0001;
} // namespace

Timer::Timer(double interval, bool repeats, Block block)
    : m_interval(repeats ? std::max(interval, kMinimumRepeatInterval) : std::max(interval, 0.0))
    , m_repeats(repeats)
    , m_block(std::move(block))
{
}

std::shared_ptr<Timer> Timer::make(double interval, bool repeats, Block block)
{
    return std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(block)));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Block block, RunLoopMode mode)
{
    auto timer = make(interval, repeats, std::move(block));
    timer->schedule(mode);
    return timer;
}

void Timer::schedule(RunLoopMode mode)
{
    if (m_scheduled || !m_valid)
        return;
    m_scheduled = true;
    m_mode = mode;
    m_fire_time = kit::clock().monotonic() + m_interval;
    m_sequence = g_next_sequence.fetch_add(1);
    RunLoop::main().addTimer(shared_from_this());
}

void Timer::invalidate()
{
    if (!m_valid)
        return;
    m_valid = false;
    // The block may own the timer's owner (and so the timer); dropping it
    // breaks that cycle. Not while it runs: it would destroy itself.
    if (!m_firing)
        m_block = nullptr;
    if (m_scheduled)
        RunLoop::main().removeTimer(this);
}

void Timer::fire()
{
    if (!m_valid || m_firing)
        return;
    auto self = shared_from_this(); // the block may drop the last owner
    m_firing = true;
    if (m_block)
        m_block(*this);
    m_firing = false;
    if (!m_repeats)
        invalidate();
    else if (!m_valid)
        m_block = nullptr;
}

DisplayLink::DisplayLink(Block block) : m_block(std::move(block))
{
}

std::shared_ptr<DisplayLink> DisplayLink::make(Block block)
{
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(block)));
}

void DisplayLink::addToRunLoop(RunLoopMode mode)
{
    m_mode = mode;
    m_added = true;
    restartTimer();
}

void DisplayLink::restartTimer()
{
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    if (!m_added || m_paused)
        return;
    // Like a display link of the platform, the run loop owns it until it is
    // invalidated: the timer's block keeps it alive.
    auto self = shared_from_this();
    m_timer = Timer::scheduled(
        m_frame_interval / 60.0, true, [self](Timer& t) { self->tick(t); }, m_mode);
}

void DisplayLink::invalidate()
{
    m_added = false;
    if (m_timer) {
        m_timer->invalidate();
        m_timer.reset();
    }
    // Dropping the block breaks cycles through it; not while it runs.
    if (!m_ticking)
        m_block = nullptr;
}

void DisplayLink::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    restartTimer();
}

void DisplayLink::setFrameInterval(int n)
{
    if (n < 1 || n == m_frame_interval)
        return;
    m_frame_interval = n;
    if (m_timer)
        restartTimer();
}

void DisplayLink::tick(Timer& t)
{
    m_timestamp = t.fireTime();
    if (!m_block)
        return;
    auto self = shared_from_this();
    m_ticking = true;
    m_block(*this);
    m_ticking = false;
    if (!m_added)
        m_block = nullptr;
}

} // namespace kit
