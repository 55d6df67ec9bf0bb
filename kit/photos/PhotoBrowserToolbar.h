#pragma once

#include "kit/graphics/Color.h"
#include "kit/ui/View.h"

#include <memory>
#include <vector>

namespace kit {

class BarButtonItem;

// The bar along the bottom of a photo browser: a light translucent strip
// laying out bar items from left to right. Custom-view items show their
// view, fixed spaces take their width, flexible spaces share what is left.
class PhotoBrowserToolbar : public View {
public:
    static constexpr double kHeight = 44;
    static constexpr double kEdgeMargin = 12;

    static std::shared_ptr<PhotoBrowserToolbar> make(const Rect& frame = {});

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);

    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    PhotoBrowserToolbar() = default;

private:
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    std::vector<std::shared_ptr<View>> m_item_views;
};

} // namespace kit
