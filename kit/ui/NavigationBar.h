#pragma once

#include "kit/graphics/AttributedString.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class BarButtonItem;
class NavigationItem;

// The bar at the top of a navigation stack: the top item's title (or title
// view) in the middle, its left items or a back button at the left, its
// right items at the right. Its content sits in the lowest kContentHeight
// points; a taller bar (under a status bar) extends its background upwards.
class NavigationBar : public View {
public:
    static constexpr double kContentHeight = 44;
    static constexpr double kEdgeMargin = 16; // from either edge to the outermost item
    static constexpr double kItemSpacing = 8; // between two items
    static constexpr const char* kDefaultBackTitle = "Back";

    static std::shared_ptr<NavigationBar> make(const Rect& frame = {});

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    std::shared_ptr<NavigationItem> popNavigationItem(bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const;
    std::shared_ptr<NavigationItem> backItem() const;

    // Colour of title buttons and the back button.
    const Color& tintColor() const { return m_tint; }
    void setTintColor(const Color& color);
    // Background; nothing means the platform's light grey.
    const std::optional<Color>& barTintColor() const { return m_bar_tint; }
    void setBarTintColor(std::optional<Color> color);
    // Font, colour and shadow of the title text.
    const TextAttributes& titleTextAttributes() const { return m_title_attributes; }
    void setTitleTextAttributes(const TextAttributes& attributes);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool on);

    // What the back button does (the navigation stack pops).
    void setBackAction(std::function<void()> action) { m_back_action = std::move(action); }

    // The views now shown for the top item, for tests and hit checks.
    std::shared_ptr<View> backButtonView() const { return m_back_view; }
    std::shared_ptr<View> titleViewShown() const { return m_title_shown; }
    std::shared_ptr<View> viewForItem(const BarButtonItem& item) const;

    void layoutSubviews() override;
    Size sizeThatFits(const Size& size) const override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }
    bool drawsOpaqueBounds() const override;

protected:
    NavigationBar() = default;

private:
    void rebuild();
    std::shared_ptr<View> makeItemView(const std::shared_ptr<BarButtonItem>& item);
    TextAttributes buttonAttributes(const BarButtonItem* item, bool bold) const;
    void watchTopItem();

    std::vector<std::shared_ptr<NavigationItem>> m_items;
    Color m_tint { Color::rgb255(0, 122, 255) };
    std::optional<Color> m_bar_tint;
    TextAttributes m_title_attributes;
    bool m_translucent { false };
    std::function<void()> m_back_action;

    // Views of the top item, rebuilt when it or its items change.
    std::shared_ptr<View> m_back_view;
    std::shared_ptr<View> m_title_shown;
    std::vector<std::pair<std::shared_ptr<BarButtonItem>, std::shared_ptr<View>>> m_left_views;
    std::vector<std::pair<std::shared_ptr<BarButtonItem>, std::shared_ptr<View>>> m_right_views;
    bool m_needs_rebuild { true };
};

} // namespace kit
