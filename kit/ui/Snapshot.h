#pragma once

#include "kit/graphics/Image.h"

#include <memory>

namespace kit {

class View;

// A view and its subviews rendered into an image of the view's size, in its
// own coordinates (its transform and position are not applied), at the
// screen's scale unless one is given. What is drawn is what is on screen
// now, animations included.
class Snapshot {
public:
    static std::shared_ptr<Image> imageOfView(View& view, double scale = 0);
};

} // namespace kit
