#pragma once

namespace kit {

// Options of View::animate and View::animateKeyframes, combinable with |.
// The curve occupies its own bits; EaseInOut is the default (0).
using AnimationOptions = unsigned;

namespace Animation {
enum : unsigned {
    AllowUserInteraction = 1u << 1,
    BeginFromCurrentState = 1u << 2,
    Repeat = 1u << 3,
    Autoreverse = 1u << 4,
    CurveEaseInOut = 0u << 16,
    CurveEaseIn = 1u << 16,
    CurveEaseOut = 2u << 16,
    CurveLinear = 3u << 16,
    CurveMask = 3u << 16,
};
} // namespace Animation

} // namespace kit
