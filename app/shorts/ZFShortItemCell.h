#pragma once

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

class MediaItem;
class ZFInsetLabel;
class ZFRemoteImage;
namespace kit {
class ImageView;
class Label;
}

// A row of the shorts list: the short's picture across the whole row and
// its title on a bordered white label; read shorts are dimmed.
class ZFShortItemCell : public kit::TableViewCell {
public:
    static std::shared_ptr<ZFShortItemCell> make(kit::TableViewCellStyle style, const std::string& reuseIdentifier);

    const std::shared_ptr<MediaItem>& mediaItem() const { return m_media_item; }
    void setMediaItem(const std::shared_ptr<MediaItem>& item);

    std::shared_ptr<kit::ImageView> enclosureView() const { return m_enclosure_view; }
    void setEnclosureView(std::shared_ptr<kit::ImageView> view) { m_enclosure_view = std::move(view); }
    std::shared_ptr<ZFInsetLabel> titleLabel() const { return m_title_label; }
    void setTitleLabel(std::shared_ptr<ZFInsetLabel> label) { m_title_label = std::move(label); }
    // Declared for the row's date but never made.
    std::shared_ptr<kit::Label> dateLabel() const { return nullptr; }

protected:
    ZFShortItemCell() = default;
    void build();

private:
    std::shared_ptr<kit::ImageView> m_enclosure_view;
    std::shared_ptr<ZFInsetLabel> m_title_label;
    std::shared_ptr<MediaItem> m_media_item;
};
