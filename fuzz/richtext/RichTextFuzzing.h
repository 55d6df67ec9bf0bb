#pragma once

#include "kit/graphics/Rect.h"
#include "kit/platform/GuiSetup.h"

#include <cmath>
#include <cstdlib>

namespace fuzzing {

// Rich text is measured with the GUI's fonts: the first input starts a
// headless GUI application, which every later one uses.
inline void ensureHeadlessGui()
{
    static const bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        kit::platform::ensureGuiApplication();
        return true;
    }();
    (void)ready;
}

inline bool finite(const kit::Rect& r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

} // namespace fuzzing
