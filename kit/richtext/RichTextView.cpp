/*
 * A scroll view holding one RichTextContentView at its origin. That view is kept as wide as the
 * bounds less the horizontal insets and as tall as its laid-out text, and the content size matches
 * it. fitContent does this sizing and runs after every change to the text, the insets or the
 * layout.
 */
#include "kit/richtext/RichTextView.h"

#include <algorithm>

namespace kit {

std::shared_ptr<RichTextView> RichTextView::make(const Rect& frame)
{
    auto view = create<RichTextView>();
    view->initFrame(frame);
    // The view starts zero high; fitContent gives it the text's height.
    view->m_content = RichTextContentView::make(Rect(0, 0, frame.size.width, 0));
    view->addSubview(view->m_content);
    view->setBackgroundColor(Color::white());
    return view;
}

void RichTextView::setAttributedString(RichTextString text)
{
    m_content->setAttributedString(std::move(text));
    fitContent();
}

void RichTextView::setTextDelegate(std::weak_ptr<RichTextContentViewDelegate> delegate)
{
    m_content->setDelegate(std::move(delegate));
    setNeedsLayout();
}

void RichTextView::setContentInset(const EdgeInsets& inset)
{
    const Point oldRest = minimumContentOffset();
    // Only an offset still at the old resting place moves to the new one, so a scrolled position
    // survives new insets.
    const bool resting = contentOffset() == oldRest;
    ScrollView::setContentInset(inset);
    fitContent();
    if (resting)
        setContentOffset(minimumContentOffset());
}

void RichTextView::relayoutText()
{
    m_content->relayoutText();
    fitContent();
}

void RichTextView::scrollToAnchorNamed(const std::string& name, bool animated)
{
    auto position = m_content->attributedString().positionOfAnchor(name);
    if (!position)
        return;
    // The content is sized first, so the line rectangle comes from a layout at the current width.
    fitContent();
    auto line = m_content->layout().lineRectForPosition(*position);
    if (!line)
        return;
    // With the content at y 0, a line at y 400 and a top inset of 20, the offset becomes 380,
    // putting the line just under the inset.
    const double y = m_content->frame().origin.y + line->origin.y - contentInset().top;
    setContentOffset(clampedOffset(Point(contentOffset().x, y)), animated);
}

void RichTextView::fitContent()
{
    const EdgeInsets& inset = contentInset();
    const double width = std::max(0.0, bounds().size.width - inset.left - inset.right);
    // The width is set before the layout's size is read, and each frame or content size is set
    // only when it differs.
    if (m_content->bounds().size.width != width)
        m_content->setFrame(Rect(0, 0, width, m_content->frame().size.height));
    const Size size = m_content->layout().size();
    if (m_content->frame().size.height != size.height)
        m_content->setFrame(Rect(0, 0, width, size.height));
    if (contentSize() != Size(width, size.height))
        setContentSize(Size(width, size.height));
    m_content->layoutIfNeeded();
}

void RichTextView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    fitContent();
}

} // namespace kit
