#include "kit/foundation/RunLoop.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Timer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kit {

namespace {

// Sleeps on a condition variable. A wake() that comes before the wait is
// remembered, so work posted between the loop's last look and its sleep is
// never left waiting.
class ConditionPump final : public RunLoopPump {
public:
    void waitUntil(std::optional<double> deadline) override
    {
        std::unique_lock lock(m_mutex);
        if (!m_woken) {
            if (deadline) {
                double seconds = *deadline - kit::clock().monotonic();
                if (seconds > 0)
                    m_cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_woken; });
            } else {
                m_cv.wait(lock, [&] { return m_woken; });
            }
        }
        m_woken = false;
    }

    void wake() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_woken = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken { false };
};

// How often runUntil() looks at its condition when nothing wakes it: the
// condition may depend on other threads' state that posts nothing.
constexpr double kConditionPollSeconds = 0.005;
// A drain stops after this many rounds, so work that keeps re-posting
// itself cannot hang advance() forever.
constexpr int kMaxDrainRounds = 100000;

bool timerFiresInMode(const Timer& timer, RunLoopMode current)
{
    return timer.mode() == RunLoopMode::Common || timer.mode() == current;
}

} // namespace

struct RunLoop::Impl {
    std::thread::id mainThread { std::this_thread::get_id() };

    mutable std::mutex mutex;
    std::deque<std::function<void()>> posted;
    std::vector<std::shared_ptr<Timer>> timers;
    RunLoopMode mode { RunLoopMode::Default };
    bool stopRequested { false };

    std::mutex pumpMutex;
    std::shared_ptr<RunLoopPump> pump = std::make_shared<ConditionPump>();

    std::shared_ptr<RunLoopPump> currentPump()
    {
        std::lock_guard lock(pumpMutex);
        return pump;
    }

    bool runPosted();
    bool runDueTimers();
    std::optional<double> earliestDeadline() const;
};

RunLoop::RunLoop() : m_impl(std::make_unique<Impl>())
{
}

RunLoop& RunLoop::main()
{
    // Never destroyed: other threads may post to it until the process ends.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

namespace {

// Work and timers left behind by the previous user of the loop are dropped,
// as they would be with the process that posted them.
const ProcessStateReset g_reset_run_loop { ResetOrder::Foundation, [] { RunLoop::main().discardPendingWork(); } };

} // namespace

void RunLoop::discardPendingWork()
{
    auto& impl = *m_impl;
    std::deque<std::function<void()>> posted;
    std::vector<std::shared_ptr<Timer>> timers;
    {
        std::lock_guard lock(impl.mutex);
        posted.swap(impl.posted);
        timers = impl.timers;
        impl.mode = RunLoopMode::Default;
        impl.stopRequested = false;
    }
    for (auto& timer : timers)
        timer->invalidate();
    {
        std::lock_guard lock(impl.mutex);
        impl.timers.clear();
    }
}

bool RunLoop::isMainThread()
{
    return std::this_thread::get_id() == main().m_impl->mainThread;
}

void RunLoop::post(std::function<void()> work)
{
    if (!work)
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->posted.push_back(std::move(work));
    }
    wake();
}

void RunLoop::wake()
{
    m_impl->currentPump()->wake();
}

void RunLoop::setPump(std::unique_ptr<RunLoopPump> pump)
{
    std::shared_ptr<RunLoopPump> next = pump ? std::shared_ptr<RunLoopPump>(std::move(pump))
                                             : std::make_shared<ConditionPump>();
    std::shared_ptr<RunLoopPump> previous;
    {
        std::lock_guard lock(m_impl->pumpMutex);
        previous = std::exchange(m_impl->pump, next);
    }
    // Whoever sleeps in the old pump must come back and use the new one.
    previous->wake();
}

bool RunLoop::Impl::runPosted()
{
    // Only what was posted before this turn runs now; work posted by that
    // work runs on the next turn.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex);
        batch.swap(posted);
    }
    for (auto& work : batch)
        work();
    return !batch.empty();
}

bool RunLoop::Impl::runDueTimers()
{
    double now = kit::clock().monotonic();
    std::vector<std::shared_ptr<Timer>> due;
    {
        std::lock_guard lock(mutex);
        for (auto& timer : timers)
            if (timer->isValid() && timer->fireTime() <= now && timerFiresInMode(*timer, mode))
                due.push_back(timer);
    }
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        if (a->fireTime() != b->fireTime())
            return a->fireTime() < b->fireTime();
        return a->sequence() < b->sequence();
    });
    for (auto& timer : due) {
        // An earlier timer of this turn may have invalidated it.
        if (!timer->isValid())
            continue;
        double deadline = timer->fireTime();
        timer->fire();
        if (timer->isValid() && timer->repeats() && timer->fireTime() == deadline) {
            // Keep the cadence: the next deadline is on the grid of the
            // first one, skipping every whole interval already missed.
            double interval = timer->interval();
            double current = kit::clock().monotonic();
            double next = deadline + interval;
            if (next <= current)
                next = deadline + interval * (std::floor((current - deadline) / interval) + 1);
            timer->setFireTime(next);
        }
    }
    return !due.empty();
}

std::optional<double> RunLoop::Impl::earliestDeadline() const
{
    std::lock_guard lock(mutex);
    std::optional<double> earliest;
    for (auto& timer : timers)
        if (timer->isValid() && timerFiresInMode(*timer, mode) && (!earliest || timer->fireTime() < *earliest))
            earliest = timer->fireTime();
    return earliest;
}

std::optional<double> RunLoop::nextDeadline() const
{
    return m_impl->earliestDeadline();
}

bool RunLoop::runDue()
{
    m_impl->currentPump()->poll();
    bool ran = m_impl->runPosted();
    ran = m_impl->runDueTimers() || ran;
    return ran;
}

void RunLoop::run()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopRequested = false;
    }
    for (;;) {
        runDue();
        std::optional<double> deadline;
        {
            std::lock_guard lock(m_impl->mutex);
            if (m_impl->stopRequested) {
                m_impl->stopRequested = false;
                return;
            }
            if (!m_impl->posted.empty())
                continue;
        }
        deadline = nextDeadline();
        if (kit::clock().isVirtual()) {
            // Virtual time never reaches a deadline by itself; only sleep
            // until something is posted (or advance() is called from work).
            deadline = std::nullopt;
        }
        m_impl->currentPump()->waitUntil(deadline);
    }
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopRequested = true;
    }
    wake();
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double real_timeout)
{
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    for (;;) {
        while (runDue()) {
            if (condition())
                return true;
            if (elapsed() >= real_timeout)
                return condition();
        }
        if (condition())
            return true;
        double remaining = real_timeout - elapsed();
        if (remaining <= 0)
            return condition();
        double slice = std::min(remaining, kConditionPollSeconds);
        auto& clock = kit::clock();
        double wakeAt = clock.monotonic() + slice;
        if (!clock.isVirtual()) {
            if (auto deadline = nextDeadline())
                wakeAt = std::min(wakeAt, *deadline);
        }
        m_impl->currentPump()->waitUntil(wakeAt);
    }
}

void RunLoop::advance(double seconds)
{
    auto* virtualClock = dynamic_cast<VirtualClock*>(&kit::clock());
    if (!virtualClock)
        throw std::logic_error("RunLoop::advance needs the virtual clock");
    auto drain = [this] {
        for (int round = 0; round < kMaxDrainRounds && runDue(); ++round) {
        }
    };
    const double target = virtualClock->monotonic() + std::max(seconds, 0.0);
    drain();
    for (;;) {
        auto deadline = nextDeadline();
        if (!deadline || *deadline > target)
            break;
        virtualClock->advanceTo(*deadline);
        drain();
    }
    virtualClock->advanceTo(target);
    drain();
}

RunLoopMode RunLoop::currentMode() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->mode;
}

void RunLoop::setCurrentMode(RunLoopMode mode)
{
    // Common is a set of modes, not a mode the loop can run in.
    if (mode == RunLoopMode::Common)
        mode = RunLoopMode::Default;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->mode = mode;
    }
    wake();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer)
{
    if (!timer)
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        if (std::find(m_impl->timers.begin(), m_impl->timers.end(), timer) == m_impl->timers.end())
            m_impl->timers.push_back(timer);
    }
    wake();
}

void RunLoop::removeTimer(const Timer* timer)
{
    std::shared_ptr<Timer> keep; // released outside the lock: its block may own anything
    {
        std::lock_guard lock(m_impl->mutex);
        auto it = std::find_if(m_impl->timers.begin(), m_impl->timers.end(),
                               [&](const auto& t) { return t.get() == timer; });
        if (it == m_impl->timers.end())
            return;
        keep = std::move(*it);
        m_impl->timers.erase(it);
    }
}

void performOnMainThreadAfterDelay(double seconds, std::function<void()> work, RunLoopMode mode)
{
    auto timer = Timer::make(seconds, false, [work = std::move(work)](Timer&) { work(); });
    timer->schedule(mode);
}

} // namespace kit
