/*
 * Builds a month tile cell. The constructor binds the interface file's image view and label to
 * weak outlets. awakeFromNib paints the square white with a two-point black border, and
 * layoutSubviews recentres it inside the cell's bounds on every pass.
 */
#include "app/comics/ZFSectionItemCell.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

ZFSectionItemCell::ZFSectionItemCell()
{
    registerOutlet("backgroundImageView", m_background_image_view);
    registerOutlet("titleLabel", m_title_label);
}

std::shared_ptr<ZFSectionItemCell> ZFSectionItemCell::make(const kit::Rect& frame)
{
    auto cell = create<ZFSectionItemCell>();
    cell->initCell(frame);
    return cell;
}

void ZFSectionItemCell::awakeFromNib()
{
    kit::CollectionViewCell::awakeFromNib();
    setBackgroundColor(kit::Color::white());
    if (auto square = backgroundImageView()) {
        square->setBackgroundColor(kit::Color::white());
        square->setBorderWidth(2);
        square->setBorderColor(kit::Color::black());
    }
}

void ZFSectionItemCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    // Through bounds and centre rather than the frame, so that the tilt the
    // grid gives the square survives every layout pass.
    if (auto square = backgroundImageView()) {
        // Example: a 100 by 120 cell gives the square 84 by 104, keeping its own bounds origin.
        const kit::Rect b = bounds();
        square->setBounds(
            kit::Rect(square->bounds().origin, kit::Size(b.width() - 2 * kSquareInset, b.height() - 2 * kSquareInset)));
        square->setCenter(b.center());
    }
}
