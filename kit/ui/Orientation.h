/*
 * Declares orientation and idiom enums, plus a bitmask whose bit positions equal the
 * InterfaceOrientation values. maskFor can therefore shift by the value directly: Portrait (1)
 * gives 1u << 1, which is OrientationMask::Portrait, and LandscapeLeft (4) gives 1u << 4, which is
 * OrientationMask::LandscapeLeft.
 */
#pragma once

namespace kit {

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };
enum class UserInterfaceIdiom { Phone, Pad };

inline bool isLandscape(InterfaceOrientation o)
{
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
inline bool isPortrait(InterfaceOrientation o)
{
    // Anything that is not one of the two landscape values counts as portrait.
    return !isLandscape(o);
}

// Bits of the orientations a controller supports.
using InterfaceOrientationMask = unsigned;
namespace OrientationMask {
enum : unsigned {
    Portrait = 1u << 1,
    PortraitUpsideDown = 1u << 2,
    LandscapeRight = 1u << 3,
    LandscapeLeft = 1u << 4,
    Landscape = LandscapeLeft | LandscapeRight,
    AllButUpsideDown = Portrait | Landscape,
    All = Portrait | PortraitUpsideDown | Landscape,
};
} // namespace OrientationMask

inline InterfaceOrientationMask maskFor(InterfaceOrientation o)
{
    return 1u << unsigned(o);
}

} // namespace kit
