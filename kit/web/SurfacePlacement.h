#pragma once

#include "kit/graphics/Rect.h"

#include <vector>

namespace kit {

class View;

// Where a native view drawn by another engine (a web page) must sit so that
// it covers `view`: its rectangle in window points, the part of it that its
// clipping ancestors and the window leave visible, the rectangles of what
// the window shows over it (alerts, presented screens: a native view would
// otherwise hide them), and whether it shows at all (in a window, no hidden
// or fully transparent ancestor, something left after clipping, not wholly
// covered).
struct SurfacePlacement {
    Rect rect;
    Rect visibleRect;
    std::vector<Rect> coveredBy;
    bool visible { false };

    bool operator==(const SurfacePlacement&) const = default;
};

SurfacePlacement surfacePlacement(const View& view);

} // namespace kit
