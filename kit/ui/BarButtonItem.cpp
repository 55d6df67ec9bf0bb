/*
 * Builds bar button items through factories, since the constructor is private, and keeps their
 * settings. Most setters call the change handler so the owning bar can show the update; setStyle,
 * setTag and setAction do not. Title text attributes come from two layers: a process-wide
 * appearance table keyed by control state, emptied on process reset, and each item's own map,
 * merged over it.
 */
#include "kit/ui/BarButtonItem.h"

#include "kit/foundation/ProcessState.h"
#include "kit/ui/View.h"

namespace kit {

namespace {

std::map<ControlState, TextAttributes>& appearanceTable()
{
    // A function-local static, built on first use.
    static std::map<ControlState, TextAttributes> table;
    return table;
}

// Clears the appearance table when process state is reset in the Screens order.
const ProcessStateReset g_reset_appearance { ResetOrder::Screens, [] { appearanceTable().clear(); } };

} // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Style style, Action action)
{
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    item->m_title = std::move(title);
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view)
{
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    item->m_custom_view = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(SystemItem systemItem, Action action)
{
    auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
    item->m_system_item = systemItem;
    item->m_action = std::move(action);
    // Done gets its title and the Done style; Cancel gets only a title and keeps Plain; the spaces
    // get no title.
    switch (systemItem) {
    case SystemItem::Done:
        item->m_title = "Done";
        item->m_style = Style::Done;
        break;
    case SystemItem::Cancel: item->m_title = "Cancel"; break;
    case SystemItem::FlexibleSpace:
    case SystemItem::FixedSpace: break;
    }
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width)
{
    // No action is set, so trigger() on a space does nothing.
    auto item = withSystemItem(SystemItem::FixedSpace);
    item->m_width = width;
    return item;
}

bool BarButtonItem::isSpace() const
{
    return m_system_item == SystemItem::FixedSpace || m_system_item == SystemItem::FlexibleSpace;
}

void BarButtonItem::setTitle(std::string title)
{
    m_title = std::move(title);
    changed();
}

void BarButtonItem::setCustomView(std::shared_ptr<View> view)
{
    m_custom_view = std::move(view);
    changed();
}

void BarButtonItem::setWidth(double width)
{
    m_width = width;
    changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    changed();
}

void BarButtonItem::trigger()
{
    if (!m_enabled || !m_action)
        return;
    // keep holds the item alive while the action runs, even if the action drops the last other
    // owner.
    auto keep = shared_from_this();
    auto action = m_action; // the action may replace itself
    action(*this);
}

void BarButtonItem::setTitleTextAttributes(const TextAttributes& attributes, ControlState state)
{
    m_attributes[state] = attributes;
    changed();
}

std::optional<TextAttributes> BarButtonItem::titleTextAttributes(ControlState state) const
{
    if (auto it = m_attributes.find(state); it != m_attributes.end())
        return it->second;
    return std::nullopt;
}

void BarButtonItem::setAppearanceTitleTextAttributes(const TextAttributes& attributes, ControlState state)
{
    appearanceTable()[state] = attributes;
}

std::optional<TextAttributes> BarButtonItem::appearanceTitleTextAttributes(ControlState state)
{
    auto& table = appearanceTable();
    if (auto it = table.find(state); it != table.end())
        return it->second;
    return std::nullopt;
}

TextAttributes BarButtonItem::effectiveTitleTextAttributes(ControlState state) const
{
    // A state without appearance starts from default attributes; the item's own ones are merged on
    // top.
    TextAttributes result = appearanceTitleTextAttributes(state).value_or(TextAttributes {});
    if (auto own = titleTextAttributes(state))
        result = result.merged(*own);
    return result;
}

void BarButtonItem::changed()
{
    // Without a handler a change goes unannounced.
    if (m_changed)
        m_changed();
}

} // namespace kit
