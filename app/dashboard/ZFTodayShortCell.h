#pragma once

#include "app/screenbase/ZFTodayRowParts.h"
#include "kit/richtext/RichTextTableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class ImageView;
}
class MediaItem;

// The dashboard's short row: the newest short's thumbnail at the left, its
// title rendered from HTML beside it, the "latest short" title image and the
// date. It shows an item one main-queue turn after it is given one.
class ZFTodayShortCell : public kit::RichTextTableViewCell, public ZFTodayRowParts {
public:
    static std::shared_ptr<ZFTodayShortCell> make(kit::TableViewCellStyle style, const std::string& reuseIdentifier);

    // Nothing empties the row: no title, no date (a thumbnail shown before stays).
    void setMediaItem(std::shared_ptr<MediaItem> item);
    const std::shared_ptr<MediaItem>& mediaItem() const { return m_media_item; }

    static std::string HTMLForMediaItem(const std::shared_ptr<MediaItem>& item);
    // Medium date with relative day names ("Today"), no time.
    static std::string dateStringForMediaItem(const std::shared_ptr<MediaItem>& item);
    // The thumbnail's top for a content view `height` points high.
    static double thumbnailY(double height);

    const std::shared_ptr<kit::ImageView>& enclosureView() const { return m_enclosure_view; }

    void layoutSubviews() override;

protected:
    ZFTodayShortCell() = default;

private:
    void showItem();

    std::shared_ptr<kit::ImageView> m_enclosure_view;
    std::shared_ptr<MediaItem> m_media_item;
};
