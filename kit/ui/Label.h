#pragma once

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/TextDrawing.h"
#include "kit/ui/View.h"

#include <optional>
#include <string>

namespace kit {

// Read-only text. Drawing goes through two steps a subclass may override:
// textRectForBounds (where the text sits, also behind sizeThatFits) and
// drawTextInRect (called with the bounds; the text is centred vertically
// in the rectangle it is given).
class Label : public View {
public:
    static std::shared_ptr<Label> make(const Rect& frame = {});

    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    // Set: drawn with its own attributes, the label's properties filling in
    // what a run leaves unset. Setting plain text drops it.
    const std::optional<AttributedString>& attributedText() const { return m_attributed; }
    void setAttributedText(std::optional<AttributedString> text);

    const Font& font() const { return m_style.font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_style.color; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_style.alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return m_style.numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_style.lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // No colour: no shadow. The offset is in points, y downwards.
    const std::optional<Color>& shadowColor() const { return m_shadow_color; }
    void setShadowColor(std::optional<Color> color);
    const Size& textShadowOffset() const { return m_shadow_offset; }
    void setTextShadowOffset(const Size& offset);

    // Cells set this while they are highlighted; the highlighted colour,
    // when there is one, then replaces the text colour.
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    const std::optional<Color>& highlightedTextColor() const { return m_highlighted_color; }
    void setHighlightedTextColor(std::optional<Color> color);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Wrapping width a layout pass may use when measuring a multi-line
    // label; 0: the width it is given.
    double preferredMaxLayoutWidth() const { return m_preferred_max_width; }
    void setPreferredMaxLayoutWidth(double width) { m_preferred_max_width = width; }

    // Multi-line labels wrap within size.width (when above 0); one-line
    // labels measure their whole line.
    Size sizeThatFits(const Size& size) const override;

    // The rectangle the text takes within `bounds` (top left aligned), at
    // most `numberOfLines` lines (0: any).
    virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
    virtual void drawTextInRect(QPainter& painter, const Rect& rect);

    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    Label();
    // What is drawn: the attributed text, or the plain text.
    AttributedString displayText() const;
    TextStyle displayStyle() const;

private:
    std::string m_text;
    std::optional<AttributedString> m_attributed;
    TextStyle m_style;
    std::optional<Color> m_shadow_color;
    Size m_shadow_offset { 0, -1 };
    bool m_highlighted { false };
    std::optional<Color> m_highlighted_color;
    bool m_enabled { true };
    double m_preferred_max_width { 0 };
};

} // namespace kit
