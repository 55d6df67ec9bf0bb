/*
 * A label whose text is measured and drawn inside edge insets, and whose background colour can be
 * fixed so that later setBackgroundColor calls are ignored.
 */
#include "app/screenbase/ZFInsetLabel.h"

std::shared_ptr<ZFInsetLabel> ZFInsetLabel::make(const kit::Rect& frame)
{
    auto label = create<ZFInsetLabel>();
    label->initFrame(frame);
    return label;
}

void ZFInsetLabel::setEdgeInsets(const kit::EdgeInsets& insets)
{
    m_edge_insets = insets;
    setNeedsDisplay();
}

void ZFInsetLabel::setPersistentBackgroundColor(const kit::Color& color)
{
    // Calls the base setter directly, because this class's override would drop the change once a
    // persistent colour is stored.
    kit::Label::setBackgroundColor(color);
    m_persistent_background = color;
}

void ZFInsetLabel::setBackgroundColor(std::optional<kit::Color> color)
{
    if (!m_persistent_background)
        kit::Label::setBackgroundColor(std::move(color));
}

kit::Rect ZFInsetLabel::textRectForBounds(const kit::Rect& bounds, int numberOfLines) const
{
    const kit::EdgeInsets& e = m_edge_insets;
    // Measures the text inside the inset bounds, then grows the result back by the insets. With
    // 4-point insets all round, text measuring 50 by 20 gives 58 by 28.
    kit::Rect r = kit::Label::textRectForBounds(bounds.inset(e), numberOfLines);
    return { r.x() - e.left, r.y() - e.top, r.width() + e.left + e.right, r.height() + e.top + e.bottom };
}

void ZFInsetLabel::drawTextInRect(QPainter& painter, const kit::Rect& rect)
{
    kit::Label::drawTextInRect(painter, rect.inset(m_edge_insets));
}
