#include "kit/richtext/RichTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// Attachments take their room as images of a fixed size; what is drawn
// there is ours (the views over the text, or the pictures drawn after the
// text), so the document only ever sees a transparent placeholder.
const QString kPlaceholderName = QStringLiteral("zorvane-attachment:placeholder");

// A document that never fetches: every resource it could ask for is
// either the placeholder we gave it or nothing.
class SealedDocument final : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

QTextCharFormat charFormat(const RichTextAttributes& a)
{
    QTextCharFormat f;
    f.setFont(a.font.toQFont(), QTextCharFormat::FontPropertiesAll);
    f.setForeground(QBrush(a.color.toQColor()));
    if (a.backgroundColor)
        f.setBackground(QBrush(a.backgroundColor->toQColor()));
    f.setFontUnderline(a.underline);
    f.setFontStrikeOut(a.strikethrough);
    if (a.baseline == RichTextBaseline::Superscript)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (a.baseline == RichTextBaseline::Subscript)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return f;
}

// A word without a break opportunity that is wider than its line would be
// broken by Qt too, but Qt looks for a word boundary again on every line
// of it, which takes time growing with the square of its length (a post of
// one 300,000-character word: many seconds). Such a word gets a zero-width
// space after each of its characters instead: it breaks at the column's
// width, and laying it out takes time in proportion to its length. Words
// shorter than this are never looked at.
constexpr int kLongWord = 64;
constexpr int kAlwaysBreak = 1000;
const QChar kBreak(0x200B);

} // namespace

RichTextLayout::RichTextLayout(const RichTextString& text, double width, double maxAttachmentWidth)
    : m_width(std::isfinite(width) ? std::max(0.0, width) : 0)
    , m_max_attachment_width(std::isnan(maxAttachmentWidth) ? m_width : std::max(0.0, maxAttachmentWidth))
{
    build(text);
    measure(text);
}

RichTextLayout::~RichTextLayout() = default;

void RichTextLayout::build(const RichTextString& text)
{
    m_document = std::make_unique<SealedDocument>();
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    m_document->setTextWidth(m_width);
    QImage placeholder(1, 1, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::transparent);
    m_document->addResource(QTextDocument::ImageResource, QUrl(kPlaceholderName), placeholder);

    const QString& s = text.qstring();
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    size_t nextRun = 0;
    int start = 0;
    bool first = true;
    double firstTop = 0, lastBottom = 0;
    while (start < s.size() || (start == s.size() && first)) {
        int end = int(s.indexOf(QChar(RichTextString::kParagraphSeparator), start));
        const bool terminated = end >= 0;
        if (!terminated)
            end = int(s.size());
        // The paragraph's style rides on its characters, its separator too.
        const RichTextAttributes head = text.attributesAt(start < end ? start : std::min(end, int(s.size()) - 1));
        // Assigned, not chosen by ?: - GCC 12 then loses track of whether the
        // optional line height is set (-Wmaybe-uninitialized when optimising).
        RichTextParagraphStyle style;
        if (head.paragraphStyle)
            style = *head.paragraphStyle;
        bool hasAttachment = false;
        for (int i = start; i < end; ++i)
            hasAttachment = hasAttachment || s[i] == QChar(RichTextString::kObjectReplacement);

        // Qt keeps the larger of two touching block margins and none at the
        // ends of the text; the reader has already worked out each gap, so
        // it goes in whole above its paragraph, and the ends go on the frame.
        QTextBlockFormat block;
        if (first)
            firstTop = style.marginTop;
        else
            block.setTopMargin(style.marginTop + lastBottom);
        lastBottom = style.marginBottom;
        block.setLeftMargin(style.marginLeft);
        block.setRightMargin(style.marginRight);
        block.setTextIndent(style.firstLineIndent);
        block.setAlignment(TextDrawing::qtAlignment(style.alignment));
        if (style.lineHeight) {
            // CSS lines are exactly as high as asked, unless a picture in
            // them needs more.
            block.setLineHeight(*style.lineHeight,
                                hasAttachment ? QTextBlockFormat::MinimumHeight : QTextBlockFormat::FixedHeight);
        }
        QTextCharFormat blockChars = charFormat(text.attributesAt(std::min(end, int(s.size()) - 1)));
        if (first)
            cursor.setBlockFormat(block), cursor.setBlockCharFormat(blockChars);
        else
            cursor.insertBlock(block, blockChars);
        first = false;

        breakLongWords(text, start, end,
                       m_width - style.marginLeft - style.marginRight - std::max(0.0, style.firstLineIndent));

        // Runs are in text order: each paragraph starts where the last ended.
        const auto& runs = text.runs();
        while (nextRun < runs.size() && runs[nextRun].start + runs[nextRun].length <= start)
            ++nextRun;
        for (size_t r = nextRun; r < runs.size() && runs[r].start < end; ++r) {
            const auto& run = runs[r];
            const int a = std::max(start, run.start);
            const int b = std::min(end, run.start + run.length);
            if (a >= b)
                continue;
            if (run.attributes.attachment) {
                const double column = std::max(0.0, m_width - style.marginLeft - style.marginRight);
                const Size size = run.attributes.attachment->sizeInColumn(std::min(column, m_max_attachment_width));
                for (int i = a; i < b; ++i)
                    m_attachment_sizes[i] = size;
                QTextImageFormat image;
                image.merge(charFormat(run.attributes));
                image.setName(kPlaceholderName);
                image.setWidth(std::max(0.0, size.width));
                image.setHeight(std::max(0.0, size.height));
                for (int i = a; i < b; ++i)
                    cursor.insertImage(image);
            } else {
                QString piece = withBreaks(s, a, b);
                // A picture that takes no room (not loaded, or none to be had)
                // leaves no gap either: the blank after it takes none. A
                // zero-width space in its place keeps the positions as they are.
                if (a > 0 && s[a] == QLatin1Char(' ') && s[a - 1] == QChar(RichTextString::kObjectReplacement)) {
                    const auto before = m_attachment_sizes.find(a - 1);
                    if (before != m_attachment_sizes.end() && before->second.width <= 0)
                        piece[0] = kBreak;
                }
                cursor.insertText(piece, charFormat(run.attributes));
            }
        }
        if (!terminated)
            break;
        start = end + 1;
        if (start >= s.size())
            break;
    }
    cursor.endEditBlock();
    QTextFrameFormat frame = m_document->rootFrame()->frameFormat();
    frame.setTopMargin(std::max(0.0, firstTop));
    frame.setBottomMargin(std::max(0.0, lastBottom));
    m_document->rootFrame()->setFrameFormat(frame);
}

void RichTextLayout::breakLongWords(const RichTextString& text, int start, int end, double lineWidth)
{
    const QString& s = text.qstring();
    if (end - start <= kLongWord)
        return;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, s.constData() + start, end - start);
    int wordStart = 0;
    for (int at = int(lines.toNextBoundary()); at >= 0; at = int(lines.toNextBoundary())) {
        const int wordEnd = at;
        const int length = wordEnd - wordStart;
        if (length > kLongWord) {
            const QString word = s.mid(start + wordStart, length);
            // Measured in the font it starts with; past kAlwaysBreak, a word
            // whose first letters are tiny must not escape.
            const QFontMetricsF metrics(text.attributesAt(start + wordStart).font.toQFont());
            if (length > kAlwaysBreak || metrics.horizontalAdvance(word) > lineWidth) {
                QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
                for (int c = int(characters.toNextBoundary()); c > 0 && c < length;
                     c = int(characters.toNextBoundary()))
                    m_breaks.push_back(start + wordStart + c);
            }
        }
        wordStart = wordEnd;
    }
}

QString RichTextLayout::withBreaks(const QString& s, int a, int b) const
{
    auto it = std::lower_bound(m_breaks.begin(), m_breaks.end(), a);
    if (it == m_breaks.end() || *it >= b)
        return s.mid(a, b - a);
    QString out;
    out.reserve(2 * (b - a));
    int from = a;
    for (; it != m_breaks.end() && *it < b; ++it) {
        out.append(QStringView(s).mid(from, *it - from));
        out.append(kBreak);
        from = *it;
    }
    out.append(QStringView(s).mid(from, b - from));
    return out;
}

int RichTextLayout::documentPosition(int position) const
{
    return position + int(std::upper_bound(m_breaks.begin(), m_breaks.end(), position) - m_breaks.begin());
}

int RichTextLayout::textPosition(int documentPosition) const
{
    // The k-th break stands at m_breaks[k] + k in the document.
    size_t low = 0, high = m_breaks.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (m_breaks[mid] + int(mid) < documentPosition)
            low = mid + 1;
        else
            high = mid;
    }
    return documentPosition - int(low);
}

void RichTextLayout::measure(const RichTextString& text)
{
    auto* layout = m_document->documentLayout();
    const QSizeF size = layout->documentSize();
    m_size = Size(m_width, std::ceil(std::max(0.0, size.height())));

    const QString& s = text.qstring();
    for (const auto& run : text.runs()) {
        if (!run.attributes.attachment)
            continue;
        for (int p = run.start; p < run.start + run.length; ++p) {
            const auto sized = m_attachment_sizes.find(p);
            const Size display = sized != m_attachment_sizes.end() ? sized->second
                                                                   : run.attributes.attachment->displaySize();
            const int d = documentPosition(p);
            QTextBlock block = m_document->findBlock(d);
            QTextLayout* tl = block.layout();
            if (!tl)
                continue;
            const int rel = d - block.position();
            QTextLine line = tl->lineForTextPosition(rel);
            if (!line.isValid())
                continue;
            const QPointF origin = tl->position();
            const double x = origin.x() + line.cursorToX(rel);
            const double baseline = origin.y() + line.y() + line.ascent();
            const double height = std::round(display.height);
            // The document reserves room on the baseline; a middle-aligned
            // picture is shown centred on the middle of the x-height instead.
            double ascent = height;
            if (run.attributes.baseline == RichTextBaseline::Middle)
                ascent = (height + QFontMetricsF(run.attributes.font.toQFont()).xHeight()) / 2.0;
            m_attachments.push_back(
                { run.attributes.attachment, p, Rect(x, baseline - ascent, display.width, display.height) });
        }
    }

    // Links: runs of one link identifier (or URL), attachments left out as
    // they get views of their own.
    const auto& runs = text.runs();
    for (size_t i = 0; i < runs.size();) {
        const auto& r = runs[i];
        if ((!r.attributes.linkURL && r.attributes.linkIdentifier.empty()) || r.attributes.attachment) {
            ++i;
            continue;
        }
        const int start = r.start;
        int end = r.start + r.length;
        size_t j = i + 1;
        while (j < runs.size() && !runs[j].attributes.attachment
               && runs[j].attributes.linkIdentifier == r.attributes.linkIdentifier
               && runs[j].attributes.linkURL == r.attributes.linkURL) {
            end = runs[j].start + runs[j].length;
            ++j;
        }
        i = j;
        const int documentEnd = documentPosition(end - 1) + 1;
        for (QTextBlock block = m_document->findBlock(documentPosition(start));
             block.isValid() && block.position() < documentEnd; block = block.next()) {
            QTextLayout* tl = block.layout();
            if (!tl)
                continue;
            const QPointF origin = tl->position();
            for (int l = 0; l < tl->lineCount(); ++l) {
                QTextLine line = tl->lineAt(l);
                const int ds = block.position() + line.textStart();
                const int ls = textPosition(ds);
                const int le = textPosition(ds + line.textLength());
                int a = std::max(start, ls), b = std::min(end, le);
                // Breaks and separators inside a link take no room.
                while (b > a
                       && (s[b - 1] == QChar(RichTextString::kLineSeparator)
                           || s[b - 1] == QChar(RichTextString::kParagraphSeparator)))
                    --b;
                if (a >= b)
                    continue;
                const double x1 = line.cursorToX(documentPosition(a) - block.position());
                const double x2 = line.cursorToX(documentPosition(b - 1) + 1 - block.position());
                m_links.push_back(
                    { a, b - a,
                      Rect(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height()) });
            }
        }
    }
}

std::optional<Rect> RichTextLayout::lineRectForPosition(int position) const
{
    // Past the end (an anchor after the last character): the last line.
    position = std::clamp(documentPosition(std::max(0, position)), 0, std::max(0, m_document->characterCount() - 1));
    QTextBlock block = m_document->findBlock(position);
    if (!block.isValid() || !block.layout())
        return std::nullopt;
    QTextLayout* tl = block.layout();
    QTextLine line = tl->lineForTextPosition(std::max(0, position - block.position()));
    if (!line.isValid()) {
        if (tl->lineCount() == 0)
            return std::nullopt;
        line = tl->lineAt(0);
    }
    const QPointF origin = tl->position();
    return Rect(origin.x() + line.x(), origin.y() + line.y(), line.width(), line.height());
}

Rect RichTextLayout::paintablePart(const QPainter& painter, const Rect& rect)
{
    QRectF part(QPointF(0, 0), QSizeF(painter.device()->width(), painter.device()->height()));
    part = painter.worldTransform().inverted().mapRect(part);
    if (painter.hasClipping())
        part &= painter.clipBoundingRect();
    part &= rect.toQRectF();
    return part.isEmpty() ? Rect() : Rect::fromQRectF(part);
}

void RichTextLayout::draw(QPainter& painter, const Rect& clip, bool drawImages, bool highlightLinks) const
{
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
    context.palette.setColor(QPalette::Text, Qt::black);
    painter.save();
    painter.setClipRect(context.clip, Qt::IntersectClip);
    if (highlightLinks) {
        for (const LinkFrame& link : m_links)
            painter.fillRect(QRectF(link.frame.origin.x, link.frame.origin.y, link.frame.size.width,
                                    link.frame.size.height),
                             kLinkHighlightColor.toQColor());
    }
    m_document->documentLayout()->draw(&painter, context);
    if (drawImages) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const AttachmentFrame& a : m_attachments) {
            const auto& image = a.attachment->image();
            if (a.attachment->kind() != TextAttachmentKind::Image || !image || a.frame.size.isEmpty())
                continue;
            painter.drawImage(QRectF(a.frame.origin.x, a.frame.origin.y, a.frame.size.width, a.frame.size.height),
                              image->qimage());
        }
    }
    painter.restore();
}

} // namespace kit
