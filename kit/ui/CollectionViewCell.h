#pragma once

#include "kit/ui/CollectionReusableView.h"

namespace kit {

// One item of a collection view. Content goes into contentView, which
// fills the cell above the background view; the selected-background view,
// when there is one, shows between them while the cell is highlighted or
// selected. The background view keeps any transform it is given.
class CollectionViewCell : public CollectionReusableView {
public:
    static std::shared_ptr<CollectionViewCell> make(const Rect& frame = {});

    const std::shared_ptr<View>& contentView() const { return m_content_view; }
    const std::shared_ptr<View>& backgroundView() const { return m_background_view; }
    void setBackgroundView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& selectedBackgroundView() const { return m_selected_background_view; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    void layoutSubviews() override;

protected:
    CollectionViewCell() = default;
    // Builds the cell's own views; factories of subclasses call it first.
    void initCell(const Rect& frame);

private:
    void updateSelectionDisplay();

    std::shared_ptr<View> m_content_view;
    std::shared_ptr<View> m_background_view;
    std::shared_ptr<View> m_selected_background_view;
    bool m_selected { false };
    bool m_highlighted { false };
};

} // namespace kit
