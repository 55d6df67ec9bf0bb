#pragma once

#include "kit/graphics/Rect.h"

#include <memory>

namespace kit {

class View;

// The mark of the desktop's keyboard focus: an outline around the focused
// button, or around the selected row of a focused list. It takes no
// touches, so a click goes to what lies beneath it.
class FocusRing {
public:
    static std::shared_ptr<View> make(const Rect& frame = {});
    // How far the ring lies outside a control's bounds.
    static constexpr double kOutset = 3;
    static constexpr double kWidth = 2.5;
};

} // namespace kit
