#include "kit/graphics/TextDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace kit {

namespace {

struct Laid {
    QTextLayout layout;
    int lineCount { 0 };
    bool truncated { false }; // text left over after the last line
};

QTextCharFormat formatFor(const TextAttributes& a, const TextStyle& style, const std::optional<Color>& only_colour)
{
    QTextCharFormat f;
    Font font = a.font.value_or(style.font);
    f.setFont(font.toQFont(), QTextCharFormat::FontPropertiesAll);
    Color colour = only_colour ? *only_colour : a.foregroundColor.value_or(style.color);
    if (a.strokeWidth && *a.strokeWidth != 0 && !only_colour) {
        double width = std::fabs(*a.strokeWidth) * font.pointSize() / 100.0;
        f.setTextOutline(QPen(a.strokeColor.value_or(colour).toQColor(), width));
        if (*a.strokeWidth > 0)
            colour = Color::clear();
    }
    f.setForeground(colour.toQColor());
    if (a.backgroundColor && !only_colour)
        f.setBackground(a.backgroundColor->toQColor());
    return f;
}

QTextOption::WrapMode wrapFor(const TextStyle& style)
{
    if (style.lineBreakMode == LineBreakMode::CharWrap)
        return QTextOption::WrapAnywhere;
    if (style.numberOfLines == 1 && style.lineBreakMode != LineBreakMode::WordWrap)
        return QTextOption::NoWrap;
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

// Lays `text` out in lines of `width` until the text or the allowed lines
// run out. `only_colour` paints every glyph in one colour (shadows); runs
// without a shadow are then left transparent when `shadow_runs_only`.
void layOut(Laid& out, const QString& s, const std::vector<AttributedString::Run>& runs, const TextStyle& style,
            double width, const std::optional<Color>& only_colour = {}, bool shadow_runs_only = false)
{
    // QTextLayout breaks lines only at line separators; a newline in a
    // label's text is one (same length, so the runs' ranges still hold).
    QString text = s;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.layout.setText(text);
    out.layout.setFont(style.font.toQFont());
    QTextOption option(TextDrawing::qtAlignment(style.alignment));
    option.setWrapMode(wrapFor(style));
    out.layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : runs) {
        std::optional<Color> colour = only_colour;
        if (shadow_runs_only && !run.attributes.shadow)
            colour = Color::clear();
        else if (shadow_runs_only && run.attributes.shadow)
            colour = run.attributes.shadow->color;
        formats.append({ run.start, run.length, formatFor(run.attributes, style, colour) });
    }
    out.layout.setFormats(formats);
    out.layout.beginLayout();
    double y = 0;
    int max_lines = style.numberOfLines <= 0 ? 1 << 20 : style.numberOfLines;
    while (out.lineCount < max_lines) {
        QTextLine line = out.layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(width, 0.0));
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++out.lineCount;
    }
    out.layout.endLayout();
    if (out.lineCount > 0) {
        QTextLine last = out.layout.lineAt(out.lineCount - 1);
        out.truncated = last.textStart() + last.textLength() < s.size() || last.naturalTextWidth() > width + 0.5;
    }
}

Qt::TextElideMode elideFor(LineBreakMode mode)
{
    switch (mode) {
    case LineBreakMode::TruncateHead:
        return Qt::ElideLeft;
    case LineBreakMode::TruncateMiddle:
        return Qt::ElideMiddle;
    case LineBreakMode::TruncateTail:
        return Qt::ElideRight;
    default:
        return Qt::ElideNone;
    }
}

void drawLaid(QPainter& painter, const Laid& laid, const AttributedString& text, const TextStyle& style,
              const Rect& rect, const QPointF& offset, const std::optional<Color>& only_colour, bool shadow_runs_only)
{
    Qt::TextElideMode elide = elideFor(style.lineBreakMode);
    int plain_lines = laid.lineCount;
    if (laid.truncated && elide != Qt::ElideNone)
        --plain_lines;
    QPointF origin(rect.x() + offset.x(), rect.y() + offset.y());
    for (int i = 0; i < plain_lines; ++i)
        laid.layout.lineAt(i).draw(&painter, origin);
    if (plain_lines == laid.lineCount)
        return;
    // The last line holds the rest of the text, elided to the width, in the
    // attributes of its first character.
    QTextLine last = laid.layout.lineAt(laid.lineCount - 1);
    int start = last.textStart();
    QString rest = text.qstring().mid(start);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    TextAttributes attrs = text.attributesAt(start);
    QTextCharFormat format = formatFor(attrs, style, shadow_runs_only ? std::optional<Color>(attrs.shadow ? attrs.shadow->color : Color::clear()) : only_colour);
    QString elided = QFontMetricsF(format.font()).elidedText(rest, elide, rect.width());
    QTextLayout tail(elided, format.font());
    QTextOption option(TextDrawing::qtAlignment(style.alignment));
    option.setWrapMode(QTextOption::NoWrap);
    tail.setTextOption(option);
    tail.setFormats({ { 0, int(elided.size()), format } });
    tail.beginLayout();
    QTextLine line = tail.createLine();
    line.setLineWidth(rect.width());
    line.setPosition(QPointF(0, last.y()));
    tail.endLayout();
    tail.draw(&painter, origin);
}

} // namespace

Size TextDrawing::measure(const AttributedString& text, const TextStyle& style, double maxWidth)
{
    if (text.isEmpty())
        return {};
    Laid laid;
    double width = maxWidth > 0 ? maxWidth : 1e6;
    layOut(laid, text.qstring(), text.runs(), style, width);
    double w = 0, h = 0;
    for (int i = 0; i < laid.lineCount; ++i) {
        QTextLine line = laid.layout.lineAt(i);
        w = std::max(w, line.naturalTextWidth());
        h = line.y() + line.height();
    }
    return { std::ceil(std::min(w, width)), std::ceil(h) };
}

void TextDrawing::draw(QPainter& painter, const AttributedString& text, const TextStyle& style, const Rect& rect)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    painter.save();
    if (style.lineBreakMode == LineBreakMode::Clip)
        painter.setClipRect(rect.toQRectF(), Qt::IntersectClip);

    bool run_shadows = false;
    Size run_offset;
    for (const auto& run : text.runs()) {
        if (run.attributes.shadow) {
            run_shadows = true;
            run_offset = run.attributes.shadow->offset;
            break;
        }
    }
    if (run_shadows) {
        Laid shadow;
        layOut(shadow, text.qstring(), text.runs(), style, rect.width(), {}, true);
        drawLaid(painter, shadow, text, style, rect, QPointF(run_offset.width, run_offset.height), {}, true);
    } else if (style.shadow && !style.shadow->color.isClear()) {
        Laid shadow;
        layOut(shadow, text.qstring(), text.runs(), style, rect.width(), style.shadow->color);
        drawLaid(painter, shadow, text, style, rect, QPointF(style.shadow->offset.width, style.shadow->offset.height),
                 style.shadow->color, false);
    }
    Laid laid;
    layOut(laid, text.qstring(), text.runs(), style, rect.width());
    drawLaid(painter, laid, text, style, rect, {}, {}, false);
    painter.restore();
}

Qt::Alignment TextDrawing::qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center:
        return Qt::AlignHCenter;
    case TextAlignment::Right:
        return Qt::AlignRight;
    case TextAlignment::Justified:
        return Qt::AlignJustify;
    case TextAlignment::Left:
    case TextAlignment::Natural:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace kit
