#pragma once

#include "RunLoop.h"

#include <functional>
#include <memory>

namespace kit {

// A one-shot or repeating timer of the main run loop. The run loop keeps a
// scheduled timer alive until it is invalidated (or, one-shot, has fired).
// A repeating timer keeps its cadence: its next deadline is the previous
// deadline plus the interval, skipping whole intervals that were missed.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    // Made and added to the main run loop in `mode`. The first firing is
    // `interval` seconds from now. A timer is a main-thread object: it may be
    // made and scheduled on any thread, but is invalidated and fires on the
    // main thread. A repeating interval below 0.1 ms counts as 0.1 ms; a
    // one-shot timer of 0 seconds fires on the next turn of the loop.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Block block,
                                            RunLoopMode mode = RunLoopMode::Default);
    // Made but not scheduled; schedule() adds it (once; later calls and
    // calls after invalidate() do nothing).
    static std::shared_ptr<Timer> make(double interval, bool repeats, Block block);
    void schedule(RunLoopMode mode = RunLoopMode::Default);

    void invalidate();
    bool isValid() const { return m_valid; }
    bool repeats() const { return m_repeats; }
    double interval() const { return m_interval; }
    double fireTime() const { return m_fire_time; } // monotonic seconds
    RunLoopMode mode() const { return m_mode; }
    void fire(); // runs the block now, as the run loop does

    // For the run loop.
    void setFireTime(double t) { m_fire_time = t; }
    uint64_t sequence() const { return m_sequence; }

private:
    Timer(double interval, bool repeats, Block block);
    double m_interval { 0 };
    bool m_repeats { false };
    bool m_valid { true };
    bool m_scheduled { false };
    bool m_firing { false };
    double m_fire_time { 0 };
    uint64_t m_sequence { 0 };
    RunLoopMode m_mode { RunLoopMode::Default };
    Block m_block;
};

// A tick in step with the display (60 per second), delivered on the main
// run loop while it is added to a mode and not paused.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Block = std::function<void(DisplayLink&)>;
    static std::shared_ptr<DisplayLink> make(Block block);

    void addToRunLoop(RunLoopMode mode = RunLoopMode::Default);
    void invalidate();
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Fire on every n-th display frame (1 = every frame).
    void setFrameInterval(int n);
    int frameInterval() const { return m_frame_interval; }
    // Monotonic time of the frame being delivered.
    double timestamp() const { return m_timestamp; }
    double duration() const { return 1.0 / 60.0; }

private:
    explicit DisplayLink(Block block);
    void tick(Timer& t);
    void restartTimer();
    Block m_block;
    std::shared_ptr<Timer> m_timer;
    bool m_paused { false };
    bool m_added { false };
    bool m_ticking { false };
    int m_frame_interval { 1 };
    double m_timestamp { 0 };
    RunLoopMode m_mode { RunLoopMode::Default };
};

} // namespace kit
