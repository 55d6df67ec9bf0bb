#pragma once

#include "kit/graphics/EdgeInsets.h"
#include "kit/ui/Label.h"

#include <memory>
#include <optional>

// A label that draws its text inside edge insets, and that can keep a
// background colour of its own: once a persistent colour is set, later
// background changes (a table cell clearing and restoring its subviews'
// backgrounds around highlighting) leave it alone.
class ZFInsetLabel : public kit::Label {
public:
    static std::shared_ptr<ZFInsetLabel> make(const kit::Rect& frame = {});

    const kit::EdgeInsets& edgeInsets() const { return m_edge_insets; }
    void setEdgeInsets(const kit::EdgeInsets& insets);

    const std::optional<kit::Color>& persistentBackgroundColor() const { return m_persistent_background; }
    void setPersistentBackgroundColor(const kit::Color& color);
    void setBackgroundColor(std::optional<kit::Color> color) override;

    kit::Rect textRectForBounds(const kit::Rect& bounds, int numberOfLines) const override;
    void drawTextInRect(QPainter& painter, const kit::Rect& rect) override;

protected:
    ZFInsetLabel() = default;

private:
    kit::EdgeInsets m_edge_insets;
    std::optional<kit::Color> m_persistent_background;
};
