#pragma once

#include "kit/foundation/Random.h"

#include <array>
#include <cstddef>

// Small random tilts, in radians from -0.025 to 0.0245, that give rows and
// tiles their hand-placed look. A table is drawn while its first entry is
// exactly zero (only before its first use); a first draw of zero is
// replaced, so that a table is never drawn twice.
template<std::size_t N>
void ZFFillTiltTableOnce(std::array<float, N>& table)
{
    static_assert(N > 0);
    if (table[0] != 0.0f)
        return;
    for (auto& angle : table)
        angle = float(double(kit::random32() % 100) / 2000.0 - 0.025);
    if (table[0] == 0.0f)
        table[0] = 0.02f;
}
