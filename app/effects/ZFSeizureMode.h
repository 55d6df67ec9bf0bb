#pragma once

#include "kit/foundation/Timer.h"
#include "kit/graphics/AffineTransform.h"

#include <cstdint>
#include <functional>
#include <memory>

// The trembling window's steps: a repeating tick a hundred times a second,
// and for each tick a fresh small turn of the whole window. The application
// delegate holds the timer and the window; this keeps the numbers.
class ZFSeizureMode {
public:
    static constexpr double kTickInterval = 0.01;

    // A repeating tick timer, added to the main run loop in the common
    // modes only, so the window keeps trembling while the user scrolls.
    static std::shared_ptr<kit::Timer> makeScheduledTimer(std::function<void()> tick);

    // The turn, in radians, for one random draw: one of a hundred steps of
    // 0.0002 from -0.01 up to +0.0098, where the middle step, which would
    // be no turn at all, becomes 0.0001 so that every tick moves the window.
    static double angleForRandom(uint32_t random);

    // The window's transform for one tick. Our window is not turned by a
    // base transform in landscape (it takes landscape bounds itself), so
    // the jitter alone is the angle in every orientation.
    static kit::AffineTransform transformForRandom(uint32_t random);
};
