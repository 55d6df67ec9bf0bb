/*
 * Draws read-only text. Setters store plain or attributed text, a TextStyle, shadow, highlight and
 * enabled state, and ask for a redraw; several skip this when the value is unchanged. At draw time
 * displayStyle() folds highlight, dimming and shadow into the style, textRectForBounds() measures
 * through TextDrawing, and drawTextInRect() centres the measured block vertically. sizeThatFits()
 * goes through the same virtual measuring step.
 */
#include "kit/ui/Label.h"

#include <algorithm>
#include <limits>

namespace kit {

namespace {
// Stands for "no limit" in measurements; large but finite so sums stay finite.
constexpr double kUnbounded = 1.0e7;
} // namespace

Label::Label()
{
    // Labels are transparent unless given a colour, and ignore touches.
    setOpaque(false);
    setUserInteractionEnabled(false);
}

std::shared_ptr<Label> Label::make(const Rect& frame)
{
    auto label = create<Label>();
    label->initFrame(frame);
    return label;
}

void Label::setText(const std::string& text)
{
    // Equal plain text still proceeds while attributed text is set, so that the attributed runs
    // are dropped.
    if (m_text == text && !m_attributed)
        return;
    m_text = text;
    m_attributed.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedString> text)
{
    // The same text again (a list reloading its rows) keeps what was drawn.
    if (text && text == m_attributed)
        return;
    // text() mirrors the attributed string, and clearing it empties both.
    m_text = text ? text->string() : std::string();
    m_attributed = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(const Font& font)
{
    if (font == m_style.font)
        return;
    m_style.font = font;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& color)
{
    if (color == m_style.color)
        return;
    m_style.color = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_style.alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    // A negative count becomes 0, which means no line limit.
    m_style.numberOfLines = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_style.lineBreakMode = mode;
    setNeedsDisplay();
}

void Label::setShadowColor(std::optional<Color> color)
{
    m_shadow_color = color;
    setNeedsDisplay();
}

void Label::setTextShadowOffset(const Size& offset)
{
    m_shadow_offset = offset;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void Label::setHighlightedTextColor(std::optional<Color> color)
{
    m_highlighted_color = color;
    setNeedsDisplay();
}

void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    setNeedsDisplay();
}

AttributedString Label::displayText() const
{
    return m_attributed ? *m_attributed : AttributedString(m_text);
}

TextStyle Label::displayStyle() const
{
    TextStyle style = m_style;
    if (m_highlighted && m_highlighted_color)
        style.color = *m_highlighted_color;
    // Dimming halves the alpha of whichever colour won, the highlighted one included: an alpha of
    // 0.8 becomes 0.4.
    if (!m_enabled)
        style.color = style.color.withAlpha(style.color.a * 0.5);
    if (m_shadow_color)
        style.shadow = TextShadow { *m_shadow_color, m_shadow_offset, 0 };
    return style;
}

Rect Label::textRectForBounds(const Rect& bounds, int numberOfLines) const
{
    const AttributedString text = displayText();
    // Empty text takes no space at the bounds' origin.
    if (text.isEmpty())
        return { bounds.origin, Size() };
    TextStyle style = displayStyle();
    style.numberOfLines = numberOfLines;
    // A width of 0 or less is measured unbounded, then clamped back to max(0, width), so
    // zero-width bounds report zero width.
    const double maxWidth = bounds.width() > 0 ? bounds.width() : kUnbounded;
    Size size = TextDrawing::measure(text, style, maxWidth);
    size.width = std::min(size.width, std::max(0.0, bounds.width()));
    // Height is clipped only for a positive bounds height: three 20-point lines in 50-point bounds
    // report 50.
    if (bounds.height() > 0)
        size.height = std::min(size.height, bounds.height());
    return { bounds.origin, size };
}

Size Label::sizeThatFits(const Size& size) const
{
    const int lines = numberOfLines();
    // A one-line label, or a request without a positive width, measures against kUnbounded so its
    // whole line fits; a two-line label asked for width 100 wraps at 100.
    const double width = (lines != 1 && size.width > 0) ? size.width : kUnbounded;
    // Through the virtual step, so subclasses that inset their text are
    // measured with their insets.
    return textRectForBounds(Rect(0, 0, width, kUnbounded), lines).size;
}

void Label::drawTextInRect(QPainter& painter, const Rect& rect)
{
    const AttributedString text = displayText();
    if (text.isEmpty() || rect.width() <= 0)
        return;
    // Label's own measurement, not a subclass's: a subclass that changes the
    // rectangle has already done so before calling here.
    const Rect used = Label::textRectForBounds(rect, numberOfLines());
    // Bounds 40 high with text 20 high start the text at y + 10; text that fills the rectangle
    // starts at its top.
    double y = rect.y();
    if (used.height() < rect.height())
        y += (rect.height() - used.height()) / 2;
    TextDrawing::draw(painter, text, displayStyle(), Rect(rect.x(), y, rect.width(), used.height()));
}

void Label::drawRect(QPainter& painter, const Rect&)
{
    // The whole bounds are drawn, whatever the dirty rectangle, through the virtual step.
    drawTextInRect(painter, bounds());
}

} // namespace kit
