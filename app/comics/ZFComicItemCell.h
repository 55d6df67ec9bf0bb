#pragma once

#include "kit/ui/CollectionViewCell.h"

#include <memory>
#include <string>

namespace kit {
class ImageView;
}
class MediaItem;
class ZFInsetLabel;

// One comic of the grid: its picture, a date label the grid tilts, a
// favourite badge in the top right corner, and the whole content dimmed
// once the comic is read. Laid out by the interface file "ZFComicItemCell".
class ZFComicItemCell : public kit::CollectionViewCell {
public:
    static std::shared_ptr<ZFComicItemCell> make(const kit::Rect& frame = {});

    void awakeFromNib() override;
    void layoutSubviews() override;

    // Shows the comic; given the comic it already holds, it keeps the
    // picture it has and loads nothing.
    void setMediaItem(const std::shared_ptr<MediaItem>& item);
    const std::shared_ptr<MediaItem>& mediaItem() const { return m_media_item; }

    // The comic's day and full month name, in the order of the locale that
    // was current when the first comic cell was filled.
    static std::string dateStringForMediaItem(const MediaItem& item);

    const std::shared_ptr<kit::ImageView>& favoriteView() const { return m_favorite_view; }
    std::shared_ptr<kit::ImageView> enclosureView() const { return m_enclosure_view.lock(); }
    std::shared_ptr<ZFInsetLabel> dateLabel() const { return m_date_label.lock(); }

protected:
    ZFComicItemCell();

private:
    std::shared_ptr<kit::ImageView> m_favorite_view;
    std::shared_ptr<MediaItem> m_media_item;
    std::weak_ptr<kit::ImageView> m_enclosure_view;
    std::weak_ptr<ZFInsetLabel> m_date_label;
};
