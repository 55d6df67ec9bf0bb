/*
 * Pads the label's text on every side: the text rect is measured inside bounds shrunk by kPadding
 * and then grown back by it, and drawing shrinks the given rect the same way.
 */
#include "app/shorts/ZFShortItemPaddedLabel.h"

namespace {

kit::Rect inset(const kit::Rect& r, double d)
{
    return kit::Rect(r.origin.x + d, r.origin.y + d, r.size.width - 2 * d, r.size.height - 2 * d);
}

} // namespace

std::shared_ptr<ZFShortItemPaddedLabel> ZFShortItemPaddedLabel::make(const kit::Rect& frame)
{
    auto label = create<ZFShortItemPaddedLabel>();
    label->initFrame(frame);
    return label;
}

kit::Rect ZFShortItemPaddedLabel::textRectForBounds(const kit::Rect& bounds, int numberOfLines) const
{
    // If the base label returns 60×20 at (6,6) for the shrunk bounds, the negative inset grows
    // this to 72×32 at (0,0).
    return inset(kit::Label::textRectForBounds(inset(bounds, kPadding), numberOfLines), -kPadding);
}

void ZFShortItemPaddedLabel::drawTextInRect(QPainter& painter, const kit::Rect& rect)
{
    kit::Label::drawTextInRect(painter, inset(rect, kPadding));
}
