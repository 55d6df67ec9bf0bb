/*
 * Builds a cell's stack of views: a transparent content view that follows the cell's size, an
 * optional background view, and an optional selected-background view. Selection and highlight both
 * go through updateSelectionDisplay, which shows the selected background while either flag is set
 * and passes the combined state into the content view. layoutSubviews fits every view that is
 * shown to the bounds.
 */
#include "kit/ui/CollectionViewCell.h"

#include "kit/ui/CellParts.h"

namespace kit {

std::shared_ptr<CollectionViewCell> CollectionViewCell::make(const Rect& frame)
{
    auto cell = create<CollectionViewCell>();
    cell->initCell(frame);
    return cell;
}

void CollectionViewCell::initCell(const Rect& frame)
{
    initFrame(frame);
    setOpaque(false);
    m_content_view = View::make(bounds());
    m_content_view->setOpaque(false);
    // The content view is fitted to the cell both by autoresizing and again in layoutSubviews.
    m_content_view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    addSubview(m_content_view);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view)
{
    // The new background is fitted to the cell only when the replace call succeeds and a view
    // remains.
    if (replaceBackgroundView(*this, m_background_view, std::move(view)) && m_background_view)
        fillCell(*m_background_view, bounds());
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view)
{
    // The old selected background is taken off the cell first, so it does not stay on screen after
    // it is replaced.
    if (m_selected_background_view)
        m_selected_background_view->removeFromSuperview();
    m_selected_background_view = std::move(view);
    updateSelectionDisplay();
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    updateSelectionDisplay();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateSelectionDisplay();
}

void CollectionViewCell::updateSelectionDisplay()
{
    const bool show = m_selected || m_highlighted;
    if (m_selected_background_view) {
        // It is inserted under the content view only when it is not already a subview, so repeated
        // calls neither move it nor duplicate it.
        if (show && m_selected_background_view->superview().get() != this) {
            m_selected_background_view->removeFromSuperview();
            insertSubviewBelow(m_selected_background_view, m_content_view);
            fillCell(*m_selected_background_view, bounds());
        } else if (!show) {
            m_selected_background_view->removeFromSuperview();
        }
    }
    propagateHighlight(*m_content_view, show);
}

void CollectionViewCell::layoutSubviews()
{
    const Rect b = bounds();
    fillCell(*m_content_view, b);
    if (m_background_view)
        fillCell(*m_background_view, b);
    // A selected background that is off screen is left at its old size until it is shown again.
    if (m_selected_background_view && m_selected_background_view->superview().get() == this)
        fillCell(*m_selected_background_view, b);
}

} // namespace kit
