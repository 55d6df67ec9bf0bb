#include "kit/richtext/RichTextContentView.h"

#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace kit {

std::shared_ptr<RichTextContentView> RichTextContentView::make(const Rect& frame)
{
    auto view = create<RichTextContentView>();
    view->initFrame(frame);
    view->setOpaque(false);
    return view;
}

void RichTextContentView::setAttributedString(RichTextString text)
{
    KIT_ASSERT_MAIN_THREAD();
    m_text = std::move(text);
    m_measured.reset();
    // Views are asked for at the next layout pass, once the width is
    // settled, so a delegate is not asked twice for one text.
    m_layout.reset();
    removeCustomViews();
    m_views_placed = false;
    setNeedsLayout();
    setNeedsDisplay();
}

void RichTextContentView::setDelegate(std::weak_ptr<RichTextContentViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
    removeCustomViews();
    m_views_placed = false;
    setNeedsLayout();
}

void RichTextContentView::setShouldDrawImages(bool on)
{
    m_draw_images = on;
    setNeedsDisplay();
}

void RichTextContentView::setAttachmentWidthInset(double inset)
{
    if (inset == m_attachment_width_inset)
        return;
    m_attachment_width_inset = inset;
    relayoutText();
}

std::unique_ptr<RichTextLayout> RichTextContentView::makeLayout(double width) const
{
    return std::make_unique<RichTextLayout>(m_text, width, std::max(0.0, width - m_attachment_width_inset));
}

void RichTextContentView::relayoutText()
{
    m_layout.reset();
    m_measured.reset();
    removeCustomViews();
    m_views_placed = false;
    layout();
    placeCustomViews();
    setNeedsDisplay();
}

const RichTextLayout& RichTextContentView::layout()
{
    const double width = bounds().size.width;
    if (!m_layout || m_layout->width() != width) {
        if (m_layout) {
            removeCustomViews();
            m_views_placed = false;
        }
        m_layout = makeLayout(width);
        setNeedsLayout();
        setNeedsDisplay();
    }
    return *m_layout;
}

Size RichTextContentView::suggestedFrameSizeToFitEntireString(double width)
{
    return sizeThatFits(Size(width, 0));
}

Size RichTextContentView::sizeThatFits(const Size& size) const
{
    // A table asks for a row's height again at every reload: a text is
    // laid out once for each width, not each time it is asked about.
    if (m_layout && m_layout->width() == size.width)
        return m_layout->size();
    if (!m_measured || m_measured->first != size.width)
        m_measured = { size.width, makeLayout(size.width)->size() };
    return m_measured->second;
}

std::vector<std::shared_ptr<TextAttachment>> RichTextContentView::attachmentsMatching(
    const std::function<bool(const TextAttachment&)>& predicate) const
{
    std::vector<std::shared_ptr<TextAttachment>> out;
    for (const auto& attachment : m_text.attachments()) {
        if (!predicate || predicate(*attachment))
            out.push_back(attachment);
    }
    return out;
}

std::vector<std::shared_ptr<TextAttachment>> RichTextContentView::attachmentsWithContentURL(const URL& url) const
{
    return attachmentsMatching([&](const TextAttachment& a) { return a.contentURL() && *a.contentURL() == url; });
}

std::shared_ptr<Image> RichTextContentView::contentImageWithBounds(const Rect& frame, bool highlightLinks)
{
    const double scale = Screen::main().scale();
    const int w = std::max(1, int(std::ceil(frame.size.width * scale)));
    const int h = std::max(1, int(std::ceil(frame.size.height * scale)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        painter.translate(-frame.origin.x, -frame.origin.y);
        layout().draw(painter, frame, m_draw_images, highlightLinks);
    }
    return Image::fromQImage(std::move(image), scale);
}

void RichTextContentView::removeCustomViews()
{
    ++m_generation;
    for (const auto& view : m_custom_views)
        view->removeFromSuperview();
    m_custom_views.clear();
}

void RichTextContentView::placeCustomViews()
{
    if (m_views_placed || !m_layout)
        return;
    m_views_placed = true;
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    // Copies: the delegate may set sizes or lay the text out again from
    // inside these calls.
    const auto attachments = m_layout->attachmentFrames();
    const auto links = m_layout->linkFrames();
    const RichTextString text = m_text;
    std::vector<std::shared_ptr<View>> made;
    for (const auto& a : attachments) {
        if (auto view = delegate->viewForAttachment(*this, a.attachment, a.frame))
            made.push_back(view);
    }
    for (const auto& link : links) {
        if (auto view = delegate->viewForAttributedString(*this, text.substring(link.start, link.length), link.frame))
            made.push_back(view);
    }
    // A view that moves into the text may report at once and have the
    // text laid out again; views of an old layout are not added then.
    const unsigned generation = m_generation;
    for (const auto& view : made) {
        if (generation != m_generation)
            break;
        m_custom_views.push_back(view);
        addSubview(view);
    }
}

void RichTextContentView::layoutSubviews()
{
    layout();
    placeCustomViews();
}

void RichTextContentView::drawRect(QPainter& painter, const Rect& rect)
{
    // A long text in a scroll view shows a screenful of itself: only the
    // lines near what can reach the device are drawn, the margin keeping
    // glyphs that stand out of their lines.
    constexpr double kMargin = 64;
    const Rect visible = RichTextLayout::paintablePart(painter, rect);
    if (visible.isEmpty())
        return;
    layout().draw(painter, visible.insetBy(-kMargin, -kMargin).intersection(rect), m_draw_images, false);
}

} // namespace kit
