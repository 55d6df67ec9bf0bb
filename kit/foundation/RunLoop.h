#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kit {

class Timer;

// The modes a timer can be added in. Default-mode timers pause while the
// loop runs in Tracking mode (a finger is dragging a scroll view); Common
// timers fire in every mode.
enum class RunLoopMode { Default, Tracking, Common };

// What the run loop does while it has nothing due: sleep until a deadline or
// a wake-up. The application replaces it with one that also processes the
// windowing system's events.
class RunLoopPump {
public:
    virtual ~RunLoopPump() = default;
    // Block until `deadline` (monotonic seconds of kit::clock(); nullopt:
    // no deadline) or until wake() is called, whichever is first. May return
    // early. The wait is real time: wait for `deadline -
    // kit::clock().monotonic()` seconds as measured at the call. (Under a
    // virtual clock the run loop only passes deadlines a short real slice
    // ahead, since virtual time does not move by itself.)
    virtual void waitUntil(std::optional<double> deadline) = 0;
    // Thread-safe: makes a pending or the next waitUntil return soon.
    virtual void wake() = 0;
    // Handles whatever outside events are pending, without waiting. Called
    // on every turn of the loop, also by runDue() and advance(), so tests
    // that never sleep still see those events.
    virtual void poll() { }
};

// The main thread's run loop. There is one, made on first use; the thread
// that first calls main() (normally the process's main thread) is the main
// thread.
class RunLoop {
public:
    static RunLoop& main();
    static bool isMainThread();

    // Thread-safe: queue work on the main queue; it runs on the main thread,
    // in posting order per posting thread, never inside this call.
    void post(std::function<void()> work);

    // Runs until stop() is called.
    void run();
    void stop();

    // Runs everything that is due now (posted work, due timers, display
    // link ticks) once, without sleeping; returns true if anything ran.
    bool runDue();

    // Processes work until `condition` holds or `real_timeout` seconds of
    // real time passed; waits for work posted from other threads. With a
    // virtual clock time only moves when `advance` is called. Returns the
    // final value of the condition.
    bool runUntil(const std::function<bool()>& condition, double real_timeout = 10.0);

    // Virtual clock only: moves time forward by `seconds`, stopping at each
    // deadline on the way and running what falls due there, in deadline
    // order. Posted work is drained at every step.
    void advance(double seconds);

    RunLoopMode currentMode() const;
    void setCurrentMode(RunLoopMode mode); // Default or Tracking

    void setPump(std::unique_ptr<RunLoopPump> pump);

    // For kit internals (Timer, DisplayLink, DispatchQueue::after).
    void addTimer(const std::shared_ptr<Timer>& timer);
    void removeTimer(const Timer* timer);
    void wake();

    std::optional<double> nextDeadline() const;

    // Drops posted work that has not run and invalidates every timer (a
    // test's leftovers, which must not run in the next test).
    void discardPendingWork();

private:
    RunLoop();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Runs `work` on the main thread on a turn of the main run loop after
// `seconds` (of kit::clock()), through a one-shot timer in `mode` (so a
// Default-mode delay waits while the loop is tracking). Callable from any
// thread; never runs `work` inside this call, even for 0 seconds.
void performOnMainThreadAfterDelay(double seconds, std::function<void()> work, RunLoopMode mode = RunLoopMode::Default);

} // namespace kit
