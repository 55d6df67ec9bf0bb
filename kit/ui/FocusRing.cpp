#include "kit/ui/FocusRing.h"

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

namespace kit {

std::shared_ptr<View> FocusRing::make(const Rect& frame)
{
    auto ring = View::make(frame);
    // A blue that stands out from the orange bars, white lists and the
    // dark menu alike.
    ring->setBorderColor(Color::rgb255(28, 113, 216));
    ring->setBorderWidth(kWidth);
    ring->setCornerRadius(4);
    ring->setUserInteractionEnabled(false);
    return ring;
}

} // namespace kit
