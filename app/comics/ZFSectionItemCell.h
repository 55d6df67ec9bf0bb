#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <memory>

namespace kit {
class ImageView;
class Label;
}

// The tile of one older month: a bordered white square (the cell's
// background view, which the grid tilts) under the month heading. Laid out
// by the interface file "ZFSectionItemCell".
class ZFSectionItemCell : public kit::CollectionViewCell {
public:
    static std::shared_ptr<ZFSectionItemCell> make(const kit::Rect& frame = {});

    void awakeFromNib() override;
    // The square is kept 8 points inside the cell on every side.
    void layoutSubviews() override;

    std::shared_ptr<kit::ImageView> backgroundImageView() const { return m_background_image_view.lock(); }
    std::shared_ptr<kit::Label> titleLabel() const { return m_title_label.lock(); }

    static constexpr double kSquareInset = 8;

protected:
    ZFSectionItemCell();

private:
    std::weak_ptr<kit::ImageView> m_background_image_view;
    std::weak_ptr<kit::Label> m_title_label;
};
