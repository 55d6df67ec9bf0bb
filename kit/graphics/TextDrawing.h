#pragma once

#include "kit/graphics/AttributedString.h"
#include "kit/graphics/Rect.h"

#include <QtCore/qnamespace.h>

class QPainter;

namespace kit {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// How text is laid out into a rectangle: the shared steps behind labels,
// buttons and cells. numberOfLines 0 means as many as fit.
struct TextStyle {
    Font font { Font::systemFont(17) };
    Color color { Color::black() };
    TextAlignment alignment { TextAlignment::Natural };
    LineBreakMode lineBreakMode { LineBreakMode::TruncateTail };
    int numberOfLines { 1 };
    std::optional<TextShadow> shadow {};
};

class TextDrawing {
public:
    // The size the text needs within `maxWidth` (and at most numberOfLines
    // lines); rounded up to whole points.
    static Size measure(const AttributedString& text, const TextStyle& style, double maxWidth);
    // Draws the text in `rect`, top aligned, truncating or clipping the last
    // line that fits as the style's line break mode says.
    static void draw(QPainter& painter, const AttributedString& text, const TextStyle& style, const Rect& rect);
    // The horizontal alignment Qt's text layout takes for ours; natural is
    // left, as every text here runs left to right.
    static Qt::Alignment qtAlignment(TextAlignment alignment);
};

} // namespace kit
