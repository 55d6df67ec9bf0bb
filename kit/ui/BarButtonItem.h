#pragma once

#include "kit/graphics/AttributedString.h"
#include "kit/ui/Control.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kit {

class View;

// An entry of a navigation bar: a title button, a custom view, or a space.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    enum class Style { Plain, Bordered, Done };
    enum class SystemItem { Done, Cancel, FlexibleSpace, FixedSpace };
    using Action = std::function<void(BarButtonItem& sender)>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title, Style style = Style::Plain, Action action = {});
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);
    static std::shared_ptr<BarButtonItem> withSystemItem(SystemItem item, Action action = {});
    // A space of `width` points; negative widths pull the next item
    // toward the bar's edge.
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    std::optional<SystemItem> systemItem() const { return m_system_item; }
    bool isSpace() const;
    std::shared_ptr<View> customView() const { return m_custom_view; }
    void setCustomView(std::shared_ptr<View> view);
    double width() const { return m_width; }
    void setWidth(double width);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void setAction(Action action) { m_action = std::move(action); }
    // Runs the action, as a tap on the item does.
    void trigger();

    // Text attributes of the title; unset attributes fall back to the
    // appearance for items in navigation bars, then to the bar's tint.
    void setTitleTextAttributes(const TextAttributes& attributes, ControlState state = ControlStates::Normal);
    std::optional<TextAttributes> titleTextAttributes(ControlState state = ControlStates::Normal) const;
    // The application-wide attributes of items inside navigation bars.
    static void setAppearanceTitleTextAttributes(const TextAttributes& attributes,
                                                 ControlState state = ControlStates::Normal);
    static std::optional<TextAttributes> appearanceTitleTextAttributes(ControlState state = ControlStates::Normal);
    // Own attributes over the appearance's.
    TextAttributes effectiveTitleTextAttributes(ControlState state = ControlStates::Normal) const;

    // Called when something the bar shows changes.
    void setChangeHandler(std::function<void()> handler) { m_changed = std::move(handler); }

private:
    BarButtonItem() = default;
    void changed();

    std::string m_title;
    Style m_style { Style::Plain };
    std::optional<SystemItem> m_system_item;
    std::shared_ptr<View> m_custom_view;
    double m_width { 0 };
    bool m_enabled { true };
    int m_tag { 0 };
    Action m_action;
    std::map<ControlState, TextAttributes> m_attributes;
    std::function<void()> m_changed;
};

} // namespace kit
