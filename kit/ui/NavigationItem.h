#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class BarButtonItem;
class View;

// What a navigation bar shows while a controller is on top of its stack:
// a title or title view, the items at either side, and the back button
// that the next controller up shows to return here.
class NavigationItem : public std::enable_shared_from_this<NavigationItem> {
public:
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    static std::shared_ptr<NavigationItem> make(std::string title = {});

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    std::shared_ptr<View> titleView() const { return m_title_view; }
    void setTitleView(std::shared_ptr<View> view);

    // Left items replace the back button.
    const Items& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(Items items, bool animated = false);
    std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return m_left.empty() ? nullptr : m_left.front(); }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    // The first right item sits at the bar's right edge, the next to its left.
    const Items& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(Items items, bool animated = false);
    std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return m_right.empty() ? nullptr : m_right.front(); }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);

    // Shown by the controller above this one; nothing means a back button
    // with this item's title (or "Back" when it has none).
    std::shared_ptr<BarButtonItem> backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return m_hides_back; }
    void setHidesBackButton(bool hides, bool animated = false);

    // Told by the items' setters; the bar showing the item listens.
    void setChangeHandler(std::function<void()> handler);

private:
    NavigationItem() = default;
    void changed();
    void watch(const Items& items);

    std::string m_title;
    std::shared_ptr<View> m_title_view;
    Items m_left;
    Items m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hides_back { false };
    std::function<void()> m_changed;
};

} // namespace kit
