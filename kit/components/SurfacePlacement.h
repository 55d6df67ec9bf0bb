#pragma once

#include "kit/graphics/Rect.h"

namespace kit {

class View;

// Where a native view drawn by another engine (a web page) must sit so that
// it covers `view`: its rectangle in window points, the part of it that its
// clipping ancestors and the window leave visible, and whether it shows at
// all (in a window, no hidden or fully transparent ancestor, something left
// after clipping).
struct SurfacePlacement {
    Rect rect;
    Rect visibleRect;
    bool visible { false };

    bool operator==(const SurfacePlacement&) const = default;
};

SurfacePlacement surfacePlacement(const View& view);

} // namespace kit
