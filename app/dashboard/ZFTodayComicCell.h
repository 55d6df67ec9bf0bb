#pragma once

#include "app/screenbase/ZFTodayRowParts.h"
#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

namespace kit {
class DateFormatter;
class ImageView;
}
class MediaItem;

// The dashboard's comic row: the newest comic's picture, fitted between
// margins, with the "latest comic" title image and the comic's date. It says
// "Loading..." with a spinner until its first picture arrives.
class ZFTodayComicCell : public kit::TableViewCell, public ZFTodayRowParts {
public:
    static std::shared_ptr<ZFTodayComicCell> make(kit::TableViewCellStyle style, const std::string& reuseIdentifier);

    // Loads the comic's picture (a cached copy first, then a newer one from
    // the server if there is one); the picture and date change only when a
    // picture arrives, and each arrival reloads the table so the row height
    // follows the picture.
    void setComicItem(std::shared_ptr<MediaItem> comic);
    const std::shared_ptr<MediaItem>& comicItem() const { return m_comic_item; }

    const std::shared_ptr<kit::ImageView>& comicImageView() const { return m_comic_image_view; }

    // Horizontal inset of the picture: wider in landscape and on tablets.
    static double pictureInset(bool tablet, bool landscape);
    // Long date, no time, in the device's locale and zone; shared by the rows.
    static const kit::DateFormatter& dateFormatter();

    void layoutSubviews() override;

protected:
    ZFTodayComicCell() = default;

private:
    std::shared_ptr<kit::ImageView> m_comic_image_view;
    std::shared_ptr<MediaItem> m_comic_item;
};
