/*
 * Declares a grid cell holding one title label; make creates that label, and setTitleLabel only
 * replaces the stored pointer without adding the new label to any view.
 */
#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <memory>

namespace kit {
class Label;
}

// A grid cell holding one bold title that fills it.
class ZFCollectionHeaderViewCell : public kit::CollectionViewCell {
public:
    static std::shared_ptr<ZFCollectionHeaderViewCell> make(const kit::Rect& frame = {});

    const std::shared_ptr<kit::Label>& titleLabel() const { return m_title_label; }
    void setTitleLabel(std::shared_ptr<kit::Label> label) { m_title_label = std::move(label); }

protected:
    ZFCollectionHeaderViewCell() = default;

private:
    std::shared_ptr<kit::Label> m_title_label;
};
