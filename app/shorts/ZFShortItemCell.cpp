/*
 * Builds a shorts list row: a picture that fills the row, and a bordered, inset title label laid
 * over its top-left corner. Each time setMediaItem is called, it dims the row to half alpha for a
 * read item. It reloads the picture and the title and re-measures the label only when the item
 * actually changes.
 */
#include "app/shorts/ZFShortItemCell.h"

#include "app/feeds/remoteimage/ZFRemoteImage.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/ZFInsetLabel.h"
#include "kit/graphics/Font.h"
#include "kit/ui/ImageView.h"

std::shared_ptr<ZFShortItemCell> ZFShortItemCell::make(kit::TableViewCellStyle style,
                                                       const std::string& reuseIdentifier)
{
    auto cell = create<ZFShortItemCell>();
    cell->initCell(style, reuseIdentifier);
    cell->build();
    return cell;
}

void ZFShortItemCell::build()
{
    // Zero insets let the separator run the full width of the row.
    setSeparatorInset(kit::EdgeInsets(0, 0, 0, 0));

    // On the row itself rather than its content view, so the picture spans
    // the whole row, under the accessory too.
    m_enclosure_view = kit::ImageView::make(bounds());
    m_enclosure_view->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    m_enclosure_view->setBackgroundColor(kit::Color::lightGrey());
    m_enclosure_view->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_enclosure_view->setClipsToBounds(true);
    addSubview(m_enclosure_view);

    // The starting frame is replaced once a title is set and measured in setMediaItem.
    m_title_label = ZFInsetLabel::make(kit::Rect(0, 0, 298, 20));
    m_title_label->setEdgeInsets(kit::EdgeInsets(6, 6, 6, 6));
    m_title_label->setNumberOfLines(0);
    m_title_label->setPersistentBackgroundColor(kit::Color::white());
    m_title_label->setTextAlignment(kit::TextAlignment::Left);
    m_title_label->setTextColor(kit::Color::black());
    m_title_label->setFont(kit::Font::named("CreativeBlock BB", 18));
    m_title_label->setBorderColor(kit::Color::black());
    m_title_label->setBorderWidth(2);
    addSubview(m_title_label);
}

void ZFShortItemCell::setMediaItem(const std::shared_ptr<MediaItem>& item)
{
    // The dimming is applied before the identity check, so marking the same item read still
    // updates the row.
    const double alpha = item && item->readValue() ? 0.5 : 1.0;
    m_enclosure_view->setAlpha(alpha);
    m_title_label->setAlpha(alpha);
    if (item == m_media_item)
        return;

    m_media_item = item;
    // The image is cleared before a new load, so a reused row never shows the previous short's
    // picture while the new one arrives.
    m_enclosure_view->setImage(nullptr);
    if (item && item->thumb())
        ZFRemoteImage::loadFromURLString(m_enclosure_view, item->thumb(), [](auto, auto) {});
    m_title_label->setText(item ? item->title().value_or("") : "");

    // The label's own measure includes its insets, so the text keeps 6
    // points from the border. A tilt, if any, is set again by the list.
    const kit::AffineTransform tilt = m_title_label->transform();
    // The label is measured and framed with its tilt removed, and the tilt is put back afterwards.
    // Example: text measured at 200 by 40 gets the frame (2, 10, 205, 45).
    m_title_label->setTransform(kit::AffineTransform::identity());
    const kit::Size size = m_title_label->sizeThatFits(kit::Size(280, bounds().height()));
    m_title_label->setFrame(kit::Rect(2, 10, size.width + 5, size.height + 5));
    m_title_label->setTransform(tilt);
}
