#pragma once

#include <cstddef>

namespace kit {

// What one transfer may cost: the most body bytes it may bring, and the
// most time it may take from start to end (the silence time-out is separate
// and counts only time without progress). A transfer past either fails as a
// transfer error, and nothing beyond the limit is kept. Zero: no bound.
struct TransferLimits {
    std::size_t maxBodyBytes { 0 };
    double deadline { 0 };

    bool operator==(const TransferLimits&) const = default;
};

} // namespace kit
