#include "app/screenbase/Blocks.h"

#include "kit/foundation/DispatchQueue.h"

#include <algorithm>
#include <cstdint>

void Blocks::performBlockOnMainThread(std::function<void()> block, double delay)
{
    if (!block)
        return;
    // Bounded so the conversion to whole nanoseconds cannot overflow (or
    // take a NaN); a billion seconds is for ever to the application.
    const double seconds = delay > 0 ? std::min(delay, 1e9) : 0.0;
    const auto nanoseconds = static_cast<std::int64_t>(seconds * 1e9);
    kit::DispatchQueue::main()->after(double(nanoseconds) / 1e9, std::move(block));
}
