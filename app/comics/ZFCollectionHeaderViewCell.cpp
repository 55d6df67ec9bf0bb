/*
 * Builds a grid cell whose single bold label, on a white background, fills the content view.
 */
#include "app/comics/ZFCollectionHeaderViewCell.h"

#include "kit/graphics/Font.h"
#include "kit/ui/Label.h"

std::shared_ptr<ZFCollectionHeaderViewCell> ZFCollectionHeaderViewCell::make(const kit::Rect& frame)
{
    auto cell = create<ZFCollectionHeaderViewCell>();
    cell->initCell(frame);
    cell->m_title_label = kit::Label::make(cell->bounds());
    // The autoresizing mask keeps the label covering the whole cell when the cell is resized.
    cell->m_title_label->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    cell->m_title_label->setFont(kit::Font::boldSystemFont(14));
    cell->m_title_label->setBackgroundColor(kit::Color::white());
    cell->contentView()->addSubview(cell->m_title_label);
    return cell;
}
