#pragma once

#include "kit/ui/TableViewCell.h"

#include <memory>
#include <string>

class NewsItem;
namespace kit {
class ImageView;
class Label;
}

// One row of the news list: the post's picture, its date, its authors, its
// title and a one-line plain-text extract of its body. The views come from
// the interface file "ZFNewsItemCell"; the row places them itself so that
// the title can take as many lines as it needs and the row grows with it.
class ZFNewsItemCell : public kit::TableViewCell {
public:
    static constexpr const char* kFallbackImageName = "Icon-72.png";
    static constexpr const char* kNoAuthorsText = "The Z&F Team";

    // A row without the interface file's views (the spare sizing row).
    static std::shared_ptr<ZFNewsItemCell> make(kit::TableViewCellStyle style, const std::string& reuseIdentifier);
    // For the interface file, which then adds the views.
    static std::shared_ptr<ZFNewsItemCell> make(const kit::Rect& frame);
    // Makes the class known to interface files (idempotent, main thread).
    static void registerInterfaceClass();

    const std::shared_ptr<NewsItem>& newsItem() const { return m_news_item; }
    // Stores the post and fills the row.
    void setNewsItem(std::shared_ptr<NewsItem> item);

    // The texts of a row. Main thread (the date formatter is shared).
    static std::string dateStringForNewsItem(const NewsItem& item);
    // The author names, joined with ", "; "The Z&F Team" when there are none.
    static std::string authorForNewsItem(const NewsItem& item);
    // The body as one line of plain text, vulgarised while vulgar mode is on.
    static std::string bodyForNewsItem(const NewsItem& item);
    static std::string convertHTML(const std::string& html);

    std::shared_ptr<kit::ImageView> enclosureView() const { return m_enclosure_view.lock(); }
    std::shared_ptr<kit::Label> nameLabel() const { return m_name_label.lock(); }
    std::shared_ptr<kit::Label> dateLabel() const { return m_date_label.lock(); }
    std::shared_ptr<kit::Label> headlineLabel() const { return m_headline_label.lock(); }
    std::shared_ptr<kit::Label> bodyLabel() const { return m_body_label.lock(); }

    void layoutSubviews() override;
    kit::Size sizeThatFits(const kit::Size& size) const override;

protected:
    ZFNewsItemCell() = default;

private:
    void registerOutlets();
    // Shows the fallback picture when the load brought none, as long as the
    // row still shows `item`: a late failure must not cover another post.
    void thumbnailFallback(const std::shared_ptr<NewsItem>& item, bool gotImage);

    std::shared_ptr<NewsItem> m_news_item;
    std::weak_ptr<kit::ImageView> m_enclosure_view;
    std::weak_ptr<kit::Label> m_name_label;
    std::weak_ptr<kit::Label> m_date_label;
    std::weak_ptr<kit::Label> m_headline_label;
    std::weak_ptr<kit::Label> m_body_label;
};
