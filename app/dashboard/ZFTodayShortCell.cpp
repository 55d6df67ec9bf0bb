/*
 * Fills the dashboard's short row, with a thumbnail at the left and the title rendered from HTML
 * beside it. setMediaItem stores the item and defers showItem to the main queue through a weak
 * reference, so each deferred call shows whatever item is stored at the moment it runs. showItem
 * stops the spinner, starts the thumbnail load, and sets the date and the HTML. layoutSubviews
 * places the 64-point thumbnail at the height that thumbnailY gives.
 */
#include "app/dashboard/ZFTodayShortCell.h"

#include "app/dashboard/ZFTodayCellSupport.h"
#include "app/feeds/remoteimage/ZFRemoteImage.h"
#include "app/model/MediaItem.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <cmath>

namespace {

const kit::DateFormatter& longDateFormatter()
{
    static const std::unique_ptr<kit::DateFormatter> formatter = zf_today::makeLongDateFormatter();
    return *formatter;
}

} // namespace

std::shared_ptr<ZFTodayShortCell> ZFTodayShortCell::make(kit::TableViewCellStyle style,
                                                         const std::string& reuseIdentifier)
{
    auto cell = create<ZFTodayShortCell>();
    cell->initRichTextCell(style, reuseIdentifier);
    const double width = cell->bounds().width();

    // A placeholder frame; layoutSubviews gives the thumbnail its real 64-point square.
    cell->m_enclosure_view = kit::ImageView::make(kit::Rect(4, 28, 14, 14));
    cell->m_enclosure_view->setBackgroundColor(kit::Color::white());
    cell->m_enclosure_view->setContentMode(kit::ContentMode::ScaleAspectFit);
    cell->contentView()->addSubview(cell->m_enclosure_view);

    cell->m_title_view = kit::ImageView::make(kit::Image::named("latest_short.png"));
    cell->addSubview(cell->m_title_view);

    cell->m_date_label = zf_today::makeDateLabel(width);
    cell->addSubview(cell->m_date_label);

    cell->m_indicator = zf_today::makeIndicator(*cell->contentView());
    cell->contentView()->addSubview(cell->m_indicator);
    return cell;
}

void ZFTodayShortCell::setMediaItem(std::shared_ptr<MediaItem> item)
{
    m_media_item = std::move(item);
    std::weak_ptr<ZFTodayShortCell> weak = std::static_pointer_cast<ZFTodayShortCell>(shared_from_this());
    // The cell is held weakly, so a row discarded before the main queue reaches it shows nothing.
    kit::DispatchQueue::main()->async([weak] {
        if (auto cell = weak.lock())
            cell->showItem();
    });
}

void ZFTodayShortCell::showItem()
{
    m_indicator->stopAnimating();
    // An empty completion is passed, so showItem goes on without waiting for the thumbnail.
    if (m_media_item && m_media_item->thumb())
        ZFRemoteImage::loadFromURLString(m_enclosure_view, m_media_item->thumb(), [](auto&&...) {});
    m_date_label->setText(
        zf_today::dateText(longDateFormatter(), m_media_item ? m_media_item->created() : std::nullopt));
    setHTMLString(HTMLForMediaItem(m_media_item));
}

std::string ZFTodayShortCell::HTMLForMediaItem(const std::shared_ptr<MediaItem>& item)
{
    const std::string title = item ? item->title().value_or("") : std::string();
    // The 86-point left padding clears the thumbnail, which layout places at x 16 with width 64,
    // so it ends at 80 and leaves a 6-point gap.
    return "<style type='text/css'>    "
           "div { font-family: 'Avenir Next'; color: #222; padding-left: 86px; padding-right: 10px; }    "
           "div.headline { font-size: 17px; line-height: 18px; color: #444; padding-top: 27px; }    "
           "div.date { font-size: 15px; }    "
           "div.body { font-size: 15px; }    "
           "a { color: #000; text-decoration: none; }    "
           "</style>    "
           "<div class='headline'><br/>"
        + title + "</div>";
}

std::string ZFTodayShortCell::dateStringForMediaItem(const std::shared_ptr<MediaItem>& item)
{
    // A separate formatter from the long one the row's label uses; it is built once on the first
    // call, with relative dates turned on.
    static const std::unique_ptr<kit::DateFormatter> formatter = [] {
        auto f = std::make_unique<kit::DateFormatter>();
        f->setDateStyle(kit::DateFormatter::Style::Medium);
        f->setTimeStyle(kit::DateFormatter::Style::None);
        f->setDoesRelativeDateFormatting(true);
        return f;
    }();
    return zf_today::dateText(*formatter, item ? item->created() : std::nullopt);
}

double ZFTodayShortCell::thumbnailY(double height)
{
    // Example: a content view 100 points high gives floor(98 / 2 - 26) + 13 = 36, and one 101
    // points high gives floor(23.5) + 13 = 36 as well, so half points round down.
    return std::floor((height - 2) / 2 - 26) + 13;
}

void ZFTodayShortCell::layoutSubviews()
{
    kit::RichTextTableViewCell::layoutSubviews();
    const double height = contentView()->frame().height();
    m_enclosure_view->setFrame(kit::Rect(16, thumbnailY(height), 64, 64));
    // Raises the thumbnail above the content view's other subviews, so that no sibling draws over
    // it.
    contentView()->bringSubviewToFront(m_enclosure_view);
    kit::Rect title = m_title_view->frame();
    m_title_view->setFrame(kit::Rect(11, title.y(), title.width(), title.height()));
    m_date_label->setFrame(kit::Rect(0, 2, bounds().width() - 16, 20));
    zf_today::centreOn(*m_indicator, *contentView());
}
