/*
 * Provides 32-bit random numbers from one mutex-guarded Mersenne Twister seeded with eight words
 * from std::random_device, plus an unbiased bounded draw built on it. A test override replaces the
 * engine only for main-thread calls, and the Foundation-order reset clears it between tests.
 */
#include "kit/foundation/Random.h"

#include "kit/foundation/ProcessState.h"
#include "kit/foundation/RunLoop.h"

#include <array>
#include <mutex>
#include <random>

namespace kit {

namespace {

struct Source {
    std::mutex mutex;
    std::mt19937 engine = seeded();
    std::function<uint32_t()> override;

    static std::mt19937 seeded()
    {
        std::random_device device;
        std::array<uint32_t, 8> seed;
        for (auto& word : seed)
            word = device();
        std::seed_seq sequence(seed.begin(), seed.end());
        return std::mt19937(sequence);
    }
};

Source& source()
{
    static Source* s = new Source; // used until exit, from any thread
    return *s;
}

const ProcessStateReset g_reset_random { ResetOrder::Foundation, [] { setRandomSourceForTesting(nullptr); } };

} // namespace

uint32_t random32()
{
    auto& s = source();
    std::lock_guard lock(s.mutex);
    if (s.override && RunLoop::isMainThread())
        return s.override();
    return static_cast<uint32_t>(s.engine());
}

uint32_t randomUniform(uint32_t upper_bound)
{
    if (upper_bound < 2)
        return 0;
    // Values below 2^32 mod upper_bound would make the low results more
    // likely; they are drawn again.
    const uint32_t floor = static_cast<uint32_t>(-upper_bound) % upper_bound;
    for (;;) {
        uint32_t r = random32();
        if (r >= floor)
            return r % upper_bound;
    }
}

void setRandomSourceForTesting(std::function<uint32_t()> override)
{
    auto& s = source();
    std::lock_guard lock(s.mutex);
    s.override = std::move(override);
}

} // namespace kit
