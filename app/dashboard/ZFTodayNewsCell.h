#pragma once

#include "kit/attachments/LazyImageView.h"
#include "kit/attachments/TextAttachmentViews.h"
#include "kit/foundation/URL.h"
#include "kit/richtext/RichTextContentViewDelegate.h"
#include "kit/richtext/RichTextTableViewCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class ActivityIndicatorView;
class ImageView;
class Label;
class LinkButton;
class MoviePlayerController;
}
class NewsItem;

// The dashboard's news row: the whole newest post (headline, authors, body
// with its pictures, videos and links) rendered from HTML, with the "hot
// news" title image and the date. Links call the block the dashboard gives.
class ZFTodayNewsCell : public kit::RichTextTableViewCell,
                        public kit::RichTextContentViewDelegate,
                        public kit::LazyImageViewDelegate {
public:
    using LinkTappedBlock = std::function<void(const kit::URL& url)>;

    static std::shared_ptr<ZFTodayNewsCell> make(kit::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~ZFTodayNewsCell() override;

    // Shows the post at once (nothing: an empty post).
    void setNewsItem(std::shared_ptr<NewsItem> item);
    const std::shared_ptr<NewsItem>& newsItem() const { return m_news_item; }

    // The row's HTML; the body is vulgarised while vulgar mode is on.
    static std::string HTMLForNewsItem(const std::shared_ptr<NewsItem>& item);

    void linkPushed(kit::LinkButton& sender);
    const LinkTappedBlock& linkTappedBlock() const { return m_link_tapped_block; }
    void setLinkTappedBlock(LinkTappedBlock block) { m_link_tapped_block = std::move(block); }

    const std::shared_ptr<kit::ImageView>& titleView() const { return m_title_view; }
    const std::shared_ptr<kit::Label>& dateLabel() const { return m_date_label; }
    const std::shared_ptr<kit::ActivityIndicatorView>& indicator() const { return m_indicator; }
    const std::vector<std::shared_ptr<kit::MoviePlayerController>>& mediaPlayers() const { return m_media_players; }
    const std::vector<std::shared_ptr<kit::LazyImageView>>& lazyImageViews() const { return m_lazy_image_views; }

    // Renderer callbacks.
    std::shared_ptr<kit::View> viewForAttachment(kit::RichTextContentView& contentView,
                                                 const std::shared_ptr<kit::TextAttachment>& attachment,
                                                 const kit::Rect& frame) override;
    std::shared_ptr<kit::View> viewForAttributedString(kit::RichTextContentView& contentView,
                                                       const kit::RichTextString& text,
                                                       const kit::Rect& frame) override;
    void didChangeImageSize(kit::LazyImageView& view, const kit::Size& size) override;

    void layoutSubviews() override;

protected:
    ZFTodayNewsCell() = default;

private:
    std::shared_ptr<kit::LinkButton> makeLinkButton(const kit::Rect& frame, std::optional<kit::URL> url,
                                                    std::string identifier);
    // makeLinkButton for the shared attachment views; used at once, never kept.
    kit::LinkButtonMaker linkButtonMaker();

    std::shared_ptr<kit::ImageView> m_title_view;
    std::shared_ptr<kit::Label> m_date_label;
    std::shared_ptr<kit::ActivityIndicatorView> m_indicator;
    std::vector<std::shared_ptr<kit::MoviePlayerController>> m_media_players;
    std::vector<std::shared_ptr<kit::LazyImageView>> m_lazy_image_views;
    std::shared_ptr<NewsItem> m_news_item;
    LinkTappedBlock m_link_tapped_block;
};
