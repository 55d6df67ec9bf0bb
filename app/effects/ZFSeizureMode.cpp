/*
 * Supplies the trembling window's repeating tick timer and, for each random draw, the small
 * rotation to apply.
 */
#include "app/effects/ZFSeizureMode.h"

std::shared_ptr<kit::Timer> ZFSeizureMode::makeScheduledTimer(std::function<void()> tick)
{
    auto timer = kit::Timer::make(kTickInterval, true, [tick = std::move(tick)](kit::Timer&) {
        if (tick)
            tick();
    });
    timer->schedule(kit::RunLoopMode::Common);
    return timer;
}

double ZFSeizureMode::angleForRandom(uint32_t random)
{
    // A draw of 7 gives 7 / 5000 - 0.01 = -0.0086; only the remainder mod 100 counts, so 107 gives
    // the same turn.
    const double angle = double(random % 100) / 5000.0 - 0.01;
    // r = 50 gives 50 / 5000 - 0.01, which is exactly zero in doubles.
    return angle == 0 ? 0.0001 : angle;
}

kit::AffineTransform ZFSeizureMode::transformForRandom(uint32_t random)
{
    return kit::AffineTransform::makeRotation(angleForRandom(random));
}
