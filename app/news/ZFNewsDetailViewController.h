#pragma once

#include "kit/attachments/LazyImageView.h"
#include "kit/attachments/TextAttachmentViews.h"
#include "kit/richtext/RichTextContentViewDelegate.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class NewsItem;
namespace kit {
class LinkButton;
class MoviePlayerController;
class RichTextView;
}

// The page of one news post: its title, a line per author with the
// author's picture, and the body with its pictures, videos, embedded
// players and links, drawn by the rich-text renderer.
//
// To open a post (the news list and the dashboard do it this way):
//     auto page = kit::ViewController::make<ZFNewsDetailViewController>();
//     page->setNewsItem(item);
//     navigationController()->pushViewController(page, true);
// The post must be set before the page's view loads; the page text is built
// once, then, and follows no later change of the post or of vulgar mode.
class ZFNewsDetailViewController : public kit::ViewController,
                                   public kit::RichTextContentViewDelegate,
                                   public kit::LazyImageViewDelegate {
public:
    static constexpr double kLinkMinimumHitSize = 25;

    // The page's interface file is named after the class; pass none.
    explicit ZFNewsDetailViewController(std::string nibName = {});
    ~ZFNewsDetailViewController() override;

    const std::shared_ptr<NewsItem>& newsItem() const { return m_news_item; }
    void setNewsItem(std::shared_ptr<NewsItem> item) { m_news_item = std::move(item); }
    const std::shared_ptr<kit::RichTextView>& contentView() const { return m_content_view; }
    void setContentView(std::shared_ptr<kit::RichTextView> view) { m_content_view = std::move(view); }
    const std::vector<std::shared_ptr<kit::MoviePlayerController>>& mediaPlayers() const { return m_media_players; }
    void setMediaPlayers(std::vector<std::shared_ptr<kit::MoviePlayerController>> players)
    {
        m_media_players = std::move(players);
    }
    const std::vector<std::shared_ptr<kit::LazyImageView>>& lazyImageViews() const { return m_lazy_image_views; }
    void setLazyImageViews(std::vector<std::shared_ptr<kit::LazyImageView>> views)
    {
        m_lazy_image_views = std::move(views);
    }

    // The whole page text: style sheet, headline, author lines and body.
    static std::string HTMLForNewsItem(const NewsItem& item);

    // The action of every link button of the page.
    void linkPushed(kit::LinkButton& sender);

    // Renderer callbacks.
    std::shared_ptr<kit::View> viewForAttachment(kit::RichTextContentView& contentView,
                                                 const std::shared_ptr<kit::TextAttachment>& attachment,
                                                 const kit::Rect& frame) override;
    std::shared_ptr<kit::View> viewForAttributedString(kit::RichTextContentView& contentView,
                                                       const kit::RichTextString& text,
                                                       const kit::Rect& frame) override;
    void didChangeImageSize(kit::LazyImageView& view, const kit::Size& size) override;

protected:
    void initialize() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<kit::LinkButton> makeLinkButton(const kit::Rect& frame, std::optional<kit::URL> url,
                                                    std::string identifier);
    // makeLinkButton for the shared attachment views; used at once, never kept.
    kit::LinkButtonMaker linkButtonMaker();

    std::vector<std::shared_ptr<kit::MoviePlayerController>> m_media_players;
    std::vector<std::shared_ptr<kit::LazyImageView>> m_lazy_image_views;
    std::shared_ptr<NewsItem> m_news_item;
    std::shared_ptr<kit::RichTextView> m_content_view;
};
