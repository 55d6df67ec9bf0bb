/*
 * Draws one tail-truncated line of title text, optionally after a stroked back chevron. make and
 * the setters store the title, attributes, alignment and chevron flag, and each setter asks for a
 * redraw. style() turns the attributes into a text style, falling back to a 17-point system font
 * and black; both sizeThatFits and drawRect build on it. While pressed, drawRect either fills the
 * highlight color or dims the text to 30% of its alpha, and disabled text drops to 35%.
 */
#include "kit/ui/ChromeButton.h"

#include <QPainter>
#include <QPainterPath>

namespace kit {

namespace {

constexpr double kChevronWidth = 12;  // the chevron and the gap after it
constexpr double kPressedAlpha = 0.3; // text dimming while pressed

} // namespace

std::shared_ptr<ChromeButton> ChromeButton::make(const std::string& title, const TextAttributes& attributes,
                                                 TextAlignment alignment)
{
    auto button = create<ChromeButton>();
    button->m_title = title;
    button->m_attributes = attributes;
    button->m_alignment = alignment;
    // No background color and not opaque, so whatever lies behind shows around the text.
    button->setBackgroundColor(std::nullopt);
    button->setOpaque(false);
    return button;
}

void ChromeButton::setTitle(const std::string& title, const TextAttributes& attributes)
{
    m_title = title;
    m_attributes = attributes;
    setNeedsDisplay();
}

void ChromeButton::setAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void ChromeButton::setShowsBackChevron(bool on)
{
    m_chevron = on;
    setNeedsDisplay();
}

TextStyle ChromeButton::style() const
{
    TextStyle style;
    style.font = m_attributes.font.value_or(Font::systemFont(17));
    style.color = m_attributes.foregroundColor.value_or(Color::black());
    style.alignment = m_alignment;
    style.numberOfLines = 1;
    style.lineBreakMode = LineBreakMode::TruncateTail;
    style.shadow = m_attributes.shadow;
    return style;
}

Size ChromeButton::sizeThatFits(const Size&) const
{
    const Size text = TextDrawing::measure(AttributedString(m_title, m_attributes), style(), 0);
    // Measured with no width limit (0), then the chevron's 12 points are added: 40-point-wide text
    // with a chevron asks for 52.
    return { text.width + (m_chevron ? kChevronWidth : 0), text.height };
}

void ChromeButton::drawRect(QPainter& painter, const Rect&)
{
    const Rect b = bounds();
    const bool pressed = isHighlighted();
    if (pressed && m_highlight_color) {
        painter.fillRect(b.toQRectF(), m_highlight_color->toQColor());
    }
    TextStyle s = style();
    // Disabled dimming takes precedence over pressed dimming, and a highlight color replaces text
    // dimming altogether.
    if (!isEnabled())
        s.color = s.color.withAlpha(s.color.a * 0.35);
    else if (pressed && !m_highlight_color)
        s.color = s.color.withAlpha(s.color.a * kPressedAlpha);

    Rect textRect = b;
    if (m_chevron) {
        // A thin "<" as the platform's back buttons draw it.
        const double h = std::min(b.height(), 21.0);
        const double cy = b.midY();
        QPainterPath path;
        path.moveTo(9.5, cy - h / 2 + 1);
        path.lineTo(2, cy);
        path.lineTo(9.5, cy + h / 2 - 1);
        QPen pen(s.color.toQColor(), 3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.drawPath(path);
        painter.restore();
        // The text starts after the chevron, and its width stops at zero on buttons narrower than
        // 12 points.
        textRect = { b.x() + kChevronWidth, b.y(), std::max(0.0, b.width() - kChevronWidth), b.height() };
    }
    TextAttributes attributes = m_attributes;
    attributes.foregroundColor = s.color;
    const AttributedString text(m_title, attributes);
    const Size needed = TextDrawing::measure(text, s, textRect.width());
    // Centred vertically; text taller than the rectangle starts at its top instead of above it.
    const double y = textRect.y() + std::max(0.0, (textRect.height() - needed.height) / 2);
    TextDrawing::draw(painter, text, s, { textRect.x(), y, textRect.width(), needed.height });
}

} // namespace kit
