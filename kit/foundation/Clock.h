#pragma once

#include <atomic>
#include <memory>

namespace kit {

// Where the run loop and every "now" of the application read time from.
// now() is wall time in seconds since 1970 (what dates are made of);
// monotonic() never goes backwards and is what timer deadlines use.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual double monotonic() const = 0;
    virtual bool isVirtual() const { return false; }
};

// The real clocks of the machine.
class SystemClock final : public Clock {
public:
    double now() const override;
    double monotonic() const override;
};

// A clock that moves only when told. The main run loop's advance() steps it
// from deadline to deadline, running due work at each step, so tests see
// timing behaviour exactly and at once.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start_wall_seconds = 1'700'000'000.0);
    double now() const override;
    double monotonic() const override;
    bool isVirtual() const override { return true; }

    // Moves both readings forward; negative steps are ignored.
    void advanceBy(double seconds);
    // Moves the monotonic reading to exactly `monotonic_seconds` (and wall
    // time by as much); never backwards.
    void advanceTo(double monotonic_seconds);
    void setNow(double wall_seconds);

private:
    std::atomic<double> m_wall;
    std::atomic<double> m_mono { 0.0 };
};

// The clock of the process. Defaults to a SystemClock.
Clock& clock();
std::shared_ptr<Clock> sharedClock();
void setClock(std::shared_ptr<Clock> clock);

} // namespace kit
