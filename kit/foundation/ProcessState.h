#pragma once

#include <functional>

namespace kit {

// When a process-wide reset runs, relative to the others: what sits on top
// (screens, alerts) lets go first, the ground (clock, run loop) last.
enum class ResetOrder { Screens, Services, Store, Caches, Foundation };

// Process-wide state (a shared manager, a cache, the queue of alerts, the
// clock) declares here, next to itself, how it goes back to what it was at
// launch:
//
//     const kit::ProcessStateReset g_reset { kit::ResetOrder::Caches, [] { ... } };
//
// Test programs bring every such state back between tests, so that each test
// starts as a fresh process would; the application never does.
class ProcessStateReset {
public:
    ProcessStateReset(ResetOrder order, std::function<void()> reset);
    ProcessStateReset(const ProcessStateReset&) = delete;
    ProcessStateReset& operator=(const ProcessStateReset&) = delete;
};

// Runs every declared reset, in ResetOrder, on the main thread.
void resetProcessStateForTesting();

} // namespace kit
