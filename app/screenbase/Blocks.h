#pragma once

#include <functional>

// Delayed work on the main queue, callable from any thread.
class Blocks {
public:
    // Runs `block` once on the main queue after `delay` seconds (counted in
    // whole nanoseconds from the call); even 0 runs it on a later turn,
    // never inside this call.
    static void performBlockOnMainThread(std::function<void()> block, double delay);
};
