#include "kit/graphics/TextDrawing.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace kit {

namespace {

struct Laid {
    QTextLayout layout;
    int lineCount { 0 };
    bool truncated { false }; // text left over after the last line
    // The last line elided to the width, when the text is cut and the
    // style elides; drawn in place of the last line.
    std::unique_ptr<QTextLayout> tail;
    // Outlined glyphs are filled and stroked as paths on every draw, which
    // costs far more than the layout: the drawing is kept as a picture at
    // the device's scale and sub-pixel offset, made once the same ones come
    // twice in a row (not during a scaling animation).
    struct PictureKey {
        double sx { 0 }, sy { 0 }, fx { 0 }, fy { 0 };
        bool operator==(const PictureKey&) const = default;
    };
    mutable QImage picture;
    mutable PictureKey pictureKey;
    mutable PictureKey lastKey;
    mutable QPoint pictureOffset; // device pixels from the picture's corner to the text's origin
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

// Adds `format` for the range, except that an outlined range leaves out the
// characters drawn from the colour emoji font. Those have no outline: asking
// Qt's font engine for one leaves its bitmap face at a size it cannot draw,
// after which every colour glyph drawn under a new transform comes out empty
// for the rest of the process. They keep the range's fill (clear when only
// the outline is drawn) without the outline.
void appendFormat(QList<QTextLayout::FormatRange>& formats, const QString& s, int from, int length,
                  const QTextCharFormat& format, const Font& font)
{
    const int end = std::min<int>(from + length, int(s.size()));
    if (format.textOutline().style() == Qt::NoPen) {
        formats.append({ from, end - from, format });
        return;
    }
    QTextCharFormat picture = format;
    picture.setTextOutline(QPen(Qt::NoPen));
    int start = from;
    for (int i = from; i < end;) {
        char32_t c = s.at(i).unicode();
        int width = 1;
        if (s.at(i).isHighSurrogate() && i + 1 < end && s.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(s.at(i), s.at(i + 1));
            width = 2;
        }
        if (font.drawsInColour(c)) {
            if (i > start)
                formats.append({ start, i - start, format });
            formats.append({ i, width, picture });
            start = i + width;
        }
        i += width;
    }
    if (end > start)
        formats.append({ start, end - start, format });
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
        appendFormat(formats, s, run.start, run.length, formatFor(run.attributes, style, colour),
                     run.attributes.font.value_or(style.font));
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
    case LineBreakMode::TruncateHead: return Qt::ElideLeft;
    case LineBreakMode::TruncateMiddle: return Qt::ElideMiddle;
    case LineBreakMode::TruncateTail: return Qt::ElideRight;
    default: return Qt::ElideNone;
    }
}

// Lays out the elided last line of a cut text.
void layOutTail(Laid& laid, const AttributedString& text, const TextStyle& style, double width,
                const std::optional<Color>& only_colour, bool shadow_runs_only)
{
    const Qt::TextElideMode elide = elideFor(style.lineBreakMode);
    if (!laid.truncated || elide == Qt::ElideNone || laid.lineCount == 0)
        return;
    // The last line holds the rest of the text, elided to the width, in the
    // attributes of its first character.
    QTextLine last = laid.layout.lineAt(laid.lineCount - 1);
    int start = last.textStart();
    QString rest = text.qstring().mid(start);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    TextAttributes attrs = text.attributesAt(start);
    QTextCharFormat format = formatFor(attrs, style,
                                       shadow_runs_only
                                           ? std::optional<Color>(attrs.shadow ? attrs.shadow->color : Color::clear())
                                           : only_colour);
    QString elided = QFontMetricsF(format.font()).elidedText(rest, elide, width);
    laid.tail = std::make_unique<QTextLayout>(elided, format.font());
    QTextLayout& tail = *laid.tail;
    QTextOption option(TextDrawing::qtAlignment(style.alignment));
    option.setWrapMode(QTextOption::NoWrap);
    tail.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    appendFormat(formats, elided, 0, int(elided.size()), format, attrs.font.value_or(style.font));
    tail.setFormats(formats);
    tail.beginLayout();
    QTextLine line = tail.createLine();
    line.setLineWidth(width);
    line.setPosition(QPointF(0, last.y()));
    tail.endLayout();
}

void drawLaid(QPainter& painter, const Laid& laid, const Rect& rect, const QPointF& offset)
{
    const int plain_lines = laid.tail ? laid.lineCount - 1 : laid.lineCount;
    QPointF origin(rect.x() + offset.x(), rect.y() + offset.y());
    for (int i = 0; i < plain_lines; ++i)
        laid.layout.lineAt(i).draw(&painter, origin);
    if (laid.tail)
        laid.tail->draw(&painter, origin);
}

bool hasOutline(const AttributedString& text)
{
    for (const auto& run : text.runs())
        if (run.attributes.strokeWidth && *run.attributes.strokeWidth != 0)
            return true;
    return false;
}

// Draws `laid` from its kept picture when the painter only scales and moves
// (see Laid::picture); false when it must be drawn directly this time.
bool drawPicture(QPainter& painter, const Laid& laid, const Rect& rect)
{
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 || !painter.device()
        || painter.device()->devicePixelRatio() != 1)
        return false;
    const QPointF origin = device.map(QPointF(rect.x(), rect.y()));
    const QPointF whole(std::floor(origin.x()), std::floor(origin.y()));
    const Laid::PictureKey key { device.m11(), device.m22(), origin.x() - whole.x(), origin.y() - whole.y() };
    if (laid.picture.isNull() || !(key == laid.pictureKey)) {
        if (!(key == laid.lastKey)) {
            laid.lastKey = key;
            return false;
        }
        QRectF bounds = laid.layout.boundingRect();
        if (laid.tail)
            bounds |= laid.tail->boundingRect();
        // Room for outlines and glyphs that reach past their lines.
        const double pad = 4;
        const int ox = int(std::ceil((pad - bounds.left()) * key.sx));
        const int oy = int(std::ceil((pad - bounds.top()) * key.sy));
        const int width = ox + int(std::ceil((bounds.right() + pad) * key.sx)) + 1;
        const int height = oy + int(std::ceil((bounds.bottom() + pad) * key.sy)) + 1;
        if (width <= 0 || height <= 0 || qint64(width) * height > 4'000'000)
            return false;
        QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHints(painter.renderHints());
        p.translate(ox + key.fx, oy + key.fy);
        p.scale(key.sx, key.sy);
        drawLaid(p, laid, Rect(0, 0, rect.width(), rect.height()), {});
        p.end();
        laid.picture = std::move(picture);
        laid.pictureKey = key;
        laid.pictureOffset = QPoint(ox, oy);
    }
    painter.save();
    painter.setTransform(QTransform());
    painter.drawImage(QPointF(whole.x() - laid.pictureOffset.x(), whole.y() - laid.pictureOffset.y()), laid.picture);
    painter.restore();
    return true;
}

// Laying text out is most of the cost of drawing it, and the same labels
// are drawn frame after frame: the layouts of recent texts are kept,
// keyed by everything that goes into them. One cache per thread, as Qt's
// text layouts are not shared between threads.
class LayoutCache {
public:
    std::shared_ptr<const Laid> get(const AttributedString& text, const TextStyle& style, double width,
                                    const std::optional<Color>& only_colour, bool shadow_runs_only)
    {
        const size_t hash = hashOf(text, style, width, only_colour, shadow_runs_only);
        auto [first, last] = m_index.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            Entry& e = *it->second;
            if (e.width == width && e.onlyColour == only_colour && e.shadowRunsOnly == shadow_runs_only
                && sameStyle(e.style, style) && e.text == text) {
                m_entries.splice(m_entries.begin(), m_entries, it->second);
                return e.laid;
            }
        }
        auto laid = std::make_shared<Laid>();
        layOut(*laid, text.qstring(), text.runs(), style, width, only_colour, shadow_runs_only);
        layOutTail(*laid, text, style, width, only_colour, shadow_runs_only);
        m_entries.push_front(Entry { hash, text, style, width, only_colour, shadow_runs_only, laid });
        m_index.emplace(hash, m_entries.begin());
        if (m_entries.size() > kCapacity) {
            auto oldest = std::prev(m_entries.end());
            auto [from, to] = m_index.equal_range(oldest->hash);
            for (auto it = from; it != to; ++it) {
                if (it->second == oldest) {
                    m_index.erase(it);
                    break;
                }
            }
            m_entries.pop_back();
        }
        return laid;
    }

private:
    static constexpr size_t kCapacity = 512;

    struct Entry {
        size_t hash;
        AttributedString text;
        TextStyle style;
        double width;
        std::optional<Color> onlyColour;
        bool shadowRunsOnly;
        std::shared_ptr<const Laid> laid;
    };

    static bool sameStyle(const TextStyle& a, const TextStyle& b)
    {
        return a.font == b.font && a.color == b.color && a.alignment == b.alignment
            && a.lineBreakMode == b.lineBreakMode && a.numberOfLines == b.numberOfLines && a.shadow == b.shadow;
    }

    static size_t hashOf(const AttributedString& text, const TextStyle& style, double width,
                         const std::optional<Color>& only_colour, bool shadow_runs_only)
    {
        size_t h = qHash(text.qstring());
        const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<double>()(width));
        mix(std::hash<double>()(style.font.pointSize()));
        mix(std::hash<std::string>()(style.font.name()));
        mix(text.runs().size());
        mix(size_t(style.numberOfLines) * 31 + size_t(style.lineBreakMode) * 7 + size_t(style.alignment));
        mix(only_colour ? 1 : 0);
        mix(shadow_runs_only ? 1 : 0);
        return h;
    }

    std::list<Entry> m_entries;
    std::unordered_multimap<size_t, std::list<Entry>::iterator> m_index;
};

std::shared_ptr<const Laid> laidOut(const AttributedString& text, const TextStyle& style, double width,
                                    const std::optional<Color>& only_colour = {}, bool shadow_runs_only = false)
{
    thread_local LayoutCache cache;
    return cache.get(text, style, width, only_colour, shadow_runs_only);
}

} // namespace

Size TextDrawing::measure(const AttributedString& text, const TextStyle& style, double maxWidth)
{
    if (text.isEmpty())
        return {};
    double width = maxWidth > 0 ? maxWidth : 1e6;
    const auto laid = laidOut(text, style, width);
    double w = 0, h = 0;
    for (int i = 0; i < laid->lineCount; ++i) {
        QTextLine line = laid->layout.lineAt(i);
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
        drawLaid(painter, *laidOut(text, style, rect.width(), {}, true), rect,
                 QPointF(run_offset.width, run_offset.height));
    } else if (style.shadow && !style.shadow->color.isClear()) {
        drawLaid(painter, *laidOut(text, style, rect.width(), style.shadow->color), rect,
                 QPointF(style.shadow->offset.width, style.shadow->offset.height));
    }
    const auto laid = laidOut(text, style, rect.width());
    const bool clipped = style.lineBreakMode == LineBreakMode::Clip;
    if (clipped || !hasOutline(text) || !drawPicture(painter, *laid, rect))
        drawLaid(painter, *laid, rect, {});
    painter.restore();
}

Qt::Alignment TextDrawing::qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center: return Qt::AlignHCenter;
    case TextAlignment::Right: return Qt::AlignRight;
    case TextAlignment::Justified: return Qt::AlignJustify;
    case TextAlignment::Left:
    case TextAlignment::Natural: break;
    }
    return Qt::AlignLeft;
}

} // namespace kit
