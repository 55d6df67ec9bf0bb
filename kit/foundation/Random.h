#pragma once

#include <cstdint>
#include <functional>

namespace kit {

// Uniformly distributed 32-bit numbers from a generator seeded from the
// operating system. Thread-safe.
uint32_t random32();
// Uniform in [0, upper_bound) without modulo bias; 0 when upper_bound < 2.
uint32_t randomUniform(uint32_t upper_bound);

// Tests: make random32() return what `source` gives on the main thread
// (nullptr: back to the real generator). randomUniform() draws from the same
// source. Other threads keep the real generator, so that background work
// (names of temporary files) neither takes the numbers a test set out nor
// gets the same number twice.
void setRandomSourceForTesting(std::function<uint32_t()> source);

} // namespace kit
