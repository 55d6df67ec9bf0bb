/*
 * Declares a kit::Label whose text rect and drawing are inset by kPadding on each side; outside
 * code builds it through make, since the constructor is protected.
 */
#pragma once

#include "kit/ui/Label.h"

#include <memory>

// A label whose text keeps 6 points from every edge.
class ZFShortItemPaddedLabel : public kit::Label {
public:
    static constexpr double kPadding = 6;
    static std::shared_ptr<ZFShortItemPaddedLabel> make(const kit::Rect& frame = {});

    kit::Rect textRectForBounds(const kit::Rect& bounds, int numberOfLines) const override;
    void drawTextInRect(QPainter& painter, const kit::Rect& rect) override;

protected:
    ZFShortItemPaddedLabel() = default;
};
