/*
 * Shows one comic in the grid. The constructor registers the picture and date-label outlets that
 * the interface file fills, and awakeFromNib styles them and adds a hidden favourite badge to the
 * cell itself. setMediaItem must run for every use: it refreshes the date text, dimming and badge
 * each time, and it only reloads the picture when the comic changes. layoutSubviews then shrinks
 * the date label to fit its text while keeping the label's untransformed top-left corner fixed.
 */
#include "app/comics/ZFComicItemCell.h"

#include "app/feeds/remoteimage/ZFRemoteImage.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/ZFInsetLabel.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Locale.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

ZFComicItemCell::ZFComicItemCell()
{
    // The names must match the outlet names in the interface file; both outlets are held weakly,
    // so the accessors return null if the views are gone.
    registerOutlet("enclosureView", m_enclosure_view);
    registerOutlet("dateLabel", m_date_label);
}

std::shared_ptr<ZFComicItemCell> ZFComicItemCell::make(const kit::Rect& frame)
{
    auto cell = create<ZFComicItemCell>();
    cell->initCell(frame);
    return cell;
}

void ZFComicItemCell::awakeFromNib()
{
    kit::CollectionViewCell::awakeFromNib();
    setBackgroundColor(kit::Color::white());

    if (auto label = dateLabel()) {
        label->setEdgeInsets({ 5, 5, 5, 5 });
        label->setBorderWidth(2);
        label->setBorderColor(kit::Color::darkGrey());
        // Kept through the cell's highlight, which clears label backgrounds.
        label->setPersistentBackgroundColor(kit::Color::white());
    }
    if (auto picture = enclosureView()) {
        picture->setBorderWidth(2);
        picture->setBorderColor(kit::Color::darkGrey());
        picture->setBackgroundColor(kit::Color::white());
        picture->setContentMode(kit::ContentMode::ScaleAspectFill);
    }

    // On the cell itself, not in the content view, so that dimming a read
    // comic leaves the badge at full strength.
    auto badge = kit::Image::named("button_favorite_on.png");
    // If the image is missing, the badge view has zero size and stays invisible.
    const kit::Size size = badge ? badge->size() : kit::Size();
    // Placed in the top-right corner; the flexible left and bottom margins keep it there as the
    // cell resizes.
    m_favorite_view = kit::ImageView::make(kit::Rect(bounds().width() - size.width, 0, size.width, size.height));
    m_favorite_view->setImage(badge);
    m_favorite_view->setAutoresizingMask(kit::Autoresizing::FlexibleLeftMargin
                                         | kit::Autoresizing::FlexibleBottomMargin);
    m_favorite_view->setHidden(true);
    addSubview(m_favorite_view);
}

void ZFComicItemCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    // Sized from its untransformed origin: the grid tilts the label, and its
    // frame is then the tilted bounding box.
    if (auto label = dateLabel()) {
        const kit::Rect b = label->bounds();
        // For example, with centre (50,20) and bounds 40x20 the corner is (30,10); if the fitted
        // size is 60x24, the new centre becomes (60,22), so the corner stays at (30,10).
        const kit::Point origin(label->center().x - b.width() / 2, label->center().y - b.height() / 2);
        const kit::Size fitted = label->sizeThatFits(b.size);
        label->setBounds(kit::Rect(b.origin, fitted));
        label->setCenter({ origin.x + fitted.width / 2, origin.y + fitted.height / 2 });
    }
}

void ZFComicItemCell::setMediaItem(const std::shared_ptr<MediaItem>& item)
{
    if (!item)
        return;
    if (auto label = dateLabel()) {
        label->setText(dateStringForMediaItem(*item));
        setNeedsLayout();
    }
    // Read comics show their content at half alpha; the badge, outside the content view, is not
    // dimmed.
    contentView()->setAlpha(item->readValue() ? 0.5 : 1.0);
    if (m_favorite_view)
        m_favorite_view->setHidden(!item->favoriteValue());

    // For the comic the cell already holds, the work stops here, after the refresh above, so a
    // reused cell keeps its loaded picture.
    if (item == m_media_item)
        return;
    m_media_item = item;
    if (auto picture = enclosureView()) {
        // Cleared first so a reused cell does not show the previous comic's picture while the new
        // one loads.
        picture->setImage(nullptr);
        ZFRemoteImage::loadFromURLString(picture, item->thumb(),
                                         [](std::shared_ptr<kit::Image>, std::optional<kit::Error>) {});
    }
}

std::string ZFComicItemCell::dateStringForMediaItem(const MediaItem& item)
{
    // One formatter for every cell of the process, derived once from the
    // locale of that moment.
    static kit::DateFormatter* formatter = [] {
        auto* f = new kit::DateFormatter();
        f->setDateFormat(kit::DateFormatter::dateFormatFromTemplate("MMMMd", kit::Locale::current()));
        return f;
    }();
    const auto created = item.created();
    // A comic without a created date gets an empty label.
    return created ? formatter->stringFromDate(*created) : std::string();
}
