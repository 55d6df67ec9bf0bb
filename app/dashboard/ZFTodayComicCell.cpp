/*
 * Builds and fills the dashboard's comic row. make creates the picture view, the title image, the
 * date label, the spinner and a hidden unavailable label. setComicItem starts an image load. Its
 * callback is guarded against a destroyed cell and against a newer comic, and it shows either the
 * picture and date or the unavailable notice, then reloads the enclosing table. layoutSubviews
 * sizes the picture between margins that pictureInset picks from the device idiom and the
 * orientation.
 */
#include "app/dashboard/ZFTodayComicCell.h"

#include "app/dashboard/ZFTodayCellSupport.h"
#include "app/model/MediaItem.h"
#include "app/screenbase/ZFScreenHost.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/graphics/Image.h"
#include "kit/images/ImageManager.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Device.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

std::shared_ptr<ZFTodayComicCell> ZFTodayComicCell::make(kit::TableViewCellStyle style,
                                                         const std::string& reuseIdentifier)
{
    auto cell = create<ZFTodayComicCell>();
    cell->initCell(style, reuseIdentifier);
    const double width = cell->bounds().width();

    cell->m_comic_image_view = kit::ImageView::make(kit::Rect());
    cell->m_comic_image_view->setContentMode(kit::ContentMode::ScaleAspectFit);
    cell->addSubview(cell->m_comic_image_view);

    cell->m_title_view = kit::ImageView::make(kit::Image::named("latest_comic.png"));
    cell->addSubview(cell->m_title_view);

    cell->m_date_label = zf_today::makeDateLabel(width);
    cell->addSubview(cell->m_date_label);

    // The spinner is centred on the content view here and again in layoutSubviews, so it stays
    // centred when the row's size changes.
    cell->m_indicator = zf_today::makeIndicator(*cell->contentView());
    cell->addSubview(cell->m_indicator);

    // What the comic viewer shows for a picture that cannot be had.
    cell->m_unavailable_label = kit::Label::make(kit::Rect(0, 0, 220, 30));
    cell->m_unavailable_label->setText(kUnavailableText);
    cell->m_unavailable_label->setTextAlignment(kit::TextAlignment::Center);
    cell->m_unavailable_label->setTextColor(kit::Color::grey());
    cell->m_unavailable_label->setBackgroundColor(kit::Color::clear());
    cell->m_unavailable_label->setHidden(true);
    cell->addSubview(cell->m_unavailable_label);
    return cell;
}

const kit::DateFormatter& ZFTodayComicCell::dateFormatter()
{
    // Built on the first call and kept for the life of the process; every image arrival reuses it
    // instead of creating a formatter of its own.
    static const std::unique_ptr<kit::DateFormatter> formatter = zf_today::makeLongDateFormatter();
    return *formatter;
}

void ZFTodayComicCell::setComicItem(std::shared_ptr<MediaItem> comic)
{
    m_comic_item = comic;
    std::optional<kit::URL> url;
    if (comic && comic->thumb())
        url = kit::URL::parse(*comic->thumb());
    // The callback holds the cell weakly, so a pending load never keeps a discarded row alive. It
    // holds comic strongly so it can compare it with the row's current item.
    std::weak_ptr<ZFTodayComicCell> weak = std::static_pointer_cast<ZFTodayComicCell>(shared_from_this());
    kit::ImageManager::Options options;
    options.refreshCached = true;
    kit::ImageManager::shared()->loadImage(
        url, options, {},
        [weak, comic](std::shared_ptr<kit::Image> image, std::optional<kit::Error>, kit::ImageCacheType, bool finished,
                      std::optional<kit::URL>) {
            // Only a finished delivery for a cell that still exists is handled; partial results
            // are dropped.
            auto cell = weak.lock();
            // A picture that arrives after the row moved on to another comic
            // belongs to that earlier comic: it must not show with this date.
            if (!cell || !finished || cell->m_comic_item != comic)
                return;
            if (!image) {
                // A picture already shown stays; without one the row stops
                // waiting and says the picture is unavailable. A later
                // comic tries again.
                if (cell->m_comic_image_view->image())
                    return;
                cell->m_indicator->stopAnimating();
                cell->m_unavailable_label->setHidden(false);
                cell->m_date_label->setText(
                    zf_today::dateText(dateFormatter(), comic ? comic->created() : std::nullopt));
                return;
            }
            cell->m_unavailable_label->setHidden(true);
            cell->m_comic_image_view->setImage(image);
            cell->m_date_label->setText(zf_today::dateText(dateFormatter(), comic ? comic->created() : std::nullopt));
            cell->m_indicator->stopAnimating();
            // The row's height follows the picture.
            zf_today::reloadEnclosingTable(*cell);
        });
}

double ZFTodayComicCell::pictureInset(bool tablet, bool landscape)
{
    // Example: a tablet in landscape gets 100 points on each side, and a phone in portrait gets
    // 10.
    if (tablet)
        return landscape ? 100 : 50;
    return landscape ? 40 : 10;
}

void ZFTodayComicCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    bool landscape = false;
    // Orientation comes from the host window's root view controller; with no host, window or
    // controller, the row lays out as portrait.
    if (auto host = ZFScreenHost::fromApplication()) {
        if (const auto& window = host->window(); window && window->rootViewController())
            landscape = kit::isLandscape(window->rootViewController()->interfaceOrientation());
    }
    const bool tablet = kit::Device::current().userInterfaceIdiom() == kit::UserInterfaceIdiom::Pad;
    const double dx = pictureInset(tablet, landscape);
    const kit::Rect b = bounds();
    // Width and height clamp at zero. On a 320-point phone row in portrait, dx is 10, which gives
    // x + 10 and a width of 300; a row narrower than 2 * dx gets width 0 instead of a negative
    // width. Ten points are left above and below the picture.
    m_comic_image_view->setFrame(
        kit::Rect(b.x() + dx, b.y() + 10, std::max(0.0, b.width() - 2 * dx), std::max(0.0, b.height() - 20)));
    // The date label ends 16 points short of the right edge; because it is right-aligned, its text
    // ends there too.
    m_date_label->setFrame(kit::Rect(0, 2, b.width() - 16, 20));
    kit::Rect title = m_title_view->frame();
    // Only the title's x is pinned, at 10; its y and size are kept.
    m_title_view->setFrame(kit::Rect(10, title.y(), title.width(), title.height()));
    zf_today::centreOn(*m_indicator, *contentView());
    zf_today::centreOn(*m_unavailable_label, *contentView());
}
