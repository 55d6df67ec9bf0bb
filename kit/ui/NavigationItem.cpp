/*
 * Holds what a bar shows for one controller, and reports every change through a single change
 * handler. The title, title-view and hides-back setters skip equal values. The item-list and
 * back-item setters always notify. watch gives each bar button item a handler that forwards the
 * item's own changes to this item's handler.
 */
#include "kit/ui/NavigationItem.h"

#include "kit/ui/BarButtonItem.h"

namespace kit {

std::shared_ptr<NavigationItem> NavigationItem::make(std::string title)
{
    // Plain new is used because the constructor is private. A shared_ptr owner is needed so
    // weak_from_this works in watch.
    auto item = std::shared_ptr<NavigationItem>(new NavigationItem());
    item->m_title = std::move(title);
    return item;
}

void NavigationItem::setTitle(std::string title)
{
    if (m_title == title)
        return;
    m_title = std::move(title);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    if (m_title_view == view)
        return;
    m_title_view = std::move(view);
    changed();
}

// The animated flag is ignored; the new list replaces the old one whole.
void NavigationItem::setLeftBarButtonItems(Items items, bool)
{
    m_left = std::move(items);
    watch(m_left);
    changed();
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    // A null item gives an empty list, not a list holding null.
    setLeftBarButtonItems(item ? Items { std::move(item) } : Items {}, animated);
}

void NavigationItem::setRightBarButtonItems(Items items, bool)
{
    m_right = std::move(items);
    watch(m_right);
    changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated)
{
    setRightBarButtonItems(item ? Items { std::move(item) } : Items {}, animated);
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_back = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool)
{
    if (m_hides_back == hides)
        return;
    m_hides_back = hides;
    changed();
}

void NavigationItem::setChangeHandler(std::function<void()> handler)
{
    m_changed = std::move(handler);
    // The current items are hooked again so each one forwards to this item.
    watch(m_left);
    watch(m_right);
}

void NavigationItem::watch(const Items& items)
{
    for (const auto& item : items)
        if (item)
            item->setChangeHandler([weak = weak_from_this()] {
                if (auto self = weak.lock())
                    self->changed();
            });
}

void NavigationItem::changed()
{
    if (m_changed)
        m_changed();
}

} // namespace kit
