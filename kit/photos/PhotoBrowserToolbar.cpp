/*
 * Lays out and draws the translucent toolbar at the bottom of the photo browser. setItems keeps
 * the item list and adds only the custom-view items' views as subviews, replacing those of the
 * previous list. layoutSubviews walks the same list twice: first it totals the fixed widths and
 * counts the flexible spaces, then it places each custom view from left to right.
 */
#include "kit/photos/PhotoBrowserToolbar.h"

#include "kit/ui/BarButtonItem.h"

#include <QPainter>

#include <algorithm>

namespace kit {

std::shared_ptr<PhotoBrowserToolbar> PhotoBrowserToolbar::make(const Rect& frame)
{
    auto bar = create<PhotoBrowserToolbar>();
    bar->initFrame(frame);
    bar->setOpaque(false);
    return bar;
}

void PhotoBrowserToolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items)
{
    // Only views that came from custom-view items were added, so only those are removed before the
    // new list is taken.
    for (auto& view : m_item_views)
        view->removeFromSuperview();
    m_item_views.clear();
    m_items = std::move(items);
    for (auto& item : m_items) {
        if (auto view = item->customView()) {
            addSubview(view);
            m_item_views.push_back(view);
        }
    }
    // The new items take their places on the next layout pass, not here.
    setNeedsLayout();
}

void PhotoBrowserToolbar::layoutSubviews()
{
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    // Fixed widths first; flexible spaces share the rest equally.
    double fixed = 0;
    int flexible = 0;
    for (auto& item : m_items) {
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace)
            ++flexible;
        else if (auto view = item->customView())
            fixed += view->bounds().size.width;
        else
            fixed += item->width();
    }
    // Worked case: width 320, margin 12, two 44-wide buttons give fixed 88, spare 320 - 24 - 88 =
    // 208, and two flexible spaces get 104 each. When the fixed widths exceed the room, spare is 0
    // and the items run past the right edge.
    const double spare = std::max(0.0, width - 2 * kEdgeMargin - fixed);
    const double flex = flexible > 0 ? spare / flexible : 0;
    double x = kEdgeMargin;
    for (auto& item : m_items) {
        if (item->systemItem() == BarButtonItem::SystemItem::FlexibleSpace) {
            x += flex;
        } else if (auto view = item->customView()) {
            const Size size = view->bounds().size;
            // Each custom view keeps its own size and is centred vertically in the bar.
            view->setFrame({ x, (height - size.height) / 2, size.width, size.height });
            view->setHidden(false);
            x += size.width;
        } else {
            x += item->width();
        }
    }
}

void PhotoBrowserToolbar::drawRect(QPainter& painter, const Rect&)
{
    // The light bar: nearly white and slightly see-through, with a hairline
    // along the top.
    const QRectF area(bounds().origin.x, bounds().origin.y, bounds().size.width, bounds().size.height);
    // Drawn each time with a partly transparent fill, which is why make turns opacity off.
    painter.fillRect(area, QColor::fromRgbF(0.97f, 0.97f, 0.97f, 0.9f));
    painter.fillRect(QRectF(area.left(), area.top(), area.width(), 0.5), QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f));
}

} // namespace kit
