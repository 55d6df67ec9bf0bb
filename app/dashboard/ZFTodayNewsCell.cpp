#include "app/dashboard/ZFTodayNewsCell.h"

#include "app/dashboard/ZFTodayCellSupport.h"
#include "app/feeds/ZFComicSite.h"
#include "app/model/NewsItem.h"
#include "app/shell/ZFAppDelegate.h"
#include "kit/components/HTMLReader.h"
#include "kit/components/LinkButton.h"
#include "kit/components/MoviePlayerController.h"
#include "kit/components/TextAttachment.h"
#include "kit/components/WebVideoView.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <QString>

#include <cmath>

namespace {

constexpr double kMinimumHitSize = 25;
constexpr double kAuthorPictureSize = 16;
// The row's text is narrower than the row by its margins.
constexpr double kTextMargins = 32;

const kit::DateFormatter& longDateFormatter()
{
    static const std::unique_ptr<kit::DateFormatter> formatter = zf_today::makeLongDateFormatter();
    return *formatter;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::shared_ptr<ZFTodayNewsCell> ZFTodayNewsCell::make(kit::TableViewCellStyle style, const std::string& reuseIdentifier)
{
    auto cell = create<ZFTodayNewsCell>();
    cell->initRichTextCell(style, reuseIdentifier);
    const double width = cell->bounds().width();

    cell->m_title_view = kit::ImageView::make(kit::Image::named("hot_news.png"));
    cell->addSubview(cell->m_title_view);

    cell->m_date_label = zf_today::makeDateLabel(width);
    cell->addSubview(cell->m_date_label);

    cell->m_indicator = zf_today::makeIndicator(*cell->contentView());
    cell->contentView()->addSubview(cell->m_indicator);

    cell->attributedTextContextView()->setShouldDrawImages(true);
    cell->attributedTextContextView()->setDelegate(std::weak_ptr<kit::RichTextContentViewDelegate>(cell));
    return cell;
}

ZFTodayNewsCell::~ZFTodayNewsCell()
{
    // A late size report must never reach a row that is gone.
    for (const auto& view : m_lazy_image_views)
        view->setDelegate({});
}

void ZFTodayNewsCell::setNewsItem(std::shared_ptr<NewsItem> item)
{
    m_news_item = std::move(item);
    m_indicator->stopAnimating();
    setAttributedString(kit::HTMLReader::read(HTMLForNewsItem(m_news_item)));
    m_date_label->setText(zf_today::dateText(longDateFormatter(), m_news_item ? m_news_item->created() : std::nullopt));
}

std::string ZFTodayNewsCell::HTMLForNewsItem(const std::shared_ptr<NewsItem>& item)
{
    std::string body;
    if (item && item->content()) {
        body = *item->content();
        if (ZFAppDelegate::vulgarityActive())
            body = ZFAppDelegate::vulgarizedText(body);
        body = replaceAll(std::move(body), "<div><br></div>", "<div class='spacer'>&nbsp;</div>");
        body = QString::fromStdString(body).trimmed().toStdString();
    }

    std::string authors;
    if (item && item->authorName()) {
        const std::string names = *item->authorName();
        size_t start = 0;
        for (;;) {
            const size_t bar = names.find("||", start);
            authors += names.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (bar == std::string::npos)
                break;
            authors += ", ";
            start = bar + 2;
        }
    }

    const std::string headline = item ? item->title().value_or("") : std::string();
    return "<style type='text/css'>    "
           "div { font-family: 'Avenir Next'; color: #222; padding-left: 10px; padding-right: 10px; }    "
           "div.author { font-family: 'Helvetica Neue'; font-size: 13px; color: #999; }    "
           "div.headline { font-size: 14px; font-weight: bold; padding-top: 35px; }    "
           "div.date { font-size: 15px; }    "
           "div.body { font-size: 15px; line-height: 18px; padding-bottom: 10px; }    "
           "a { color: #554; }    "
           "</style>    "
           "<div class='headline'>" + headline + "</div>    "
           "<div class='author'>" + authors + "<br/></div>    "
           "<div class='body'>" + body + "</div>";
}

void ZFTodayNewsCell::linkPushed(kit::LinkButton& sender)
{
    if (m_link_tapped_block && sender.url())
        m_link_tapped_block(*sender.url());
}

std::shared_ptr<kit::LinkButton> ZFTodayNewsCell::makeLinkButton(const kit::Rect& frame, std::optional<kit::URL> url,
                                                                std::string identifier)
{
    auto button = kit::LinkButton::make(frame);
    button->setURL(std::move(url));
    button->setMinimumHitSize(kit::Size(kMinimumHitSize, kMinimumHitSize));
    button->setLinkIdentifier(std::move(identifier));
    std::weak_ptr<ZFTodayNewsCell> weak = std::static_pointer_cast<ZFTodayNewsCell>(shared_from_this());
    button->addTarget([weak](kit::Control& sender) {
        if (auto cell = weak.lock())
            cell->linkPushed(static_cast<kit::LinkButton&>(sender));
    }, kit::ControlEvent::TouchUpInside);
    return button;
}

std::shared_ptr<kit::View> ZFTodayNewsCell::viewForAttachment(kit::RichTextContentView&,
                                                              const std::shared_ptr<kit::TextAttachment>& attachment,
                                                              const kit::Rect& frame)
{
    switch (attachment->kind()) {
    case kit::TextAttachmentKind::Video:
        return videoView(attachment, frame);
    case kit::TextAttachmentKind::Image:
        return imageView(attachment, frame);
    case kit::TextAttachmentKind::Iframe:
        return kit::WebVideoView::make(frame, attachment);
    }
    return nullptr;
}

std::shared_ptr<kit::View> ZFTodayNewsCell::videoView(const std::shared_ptr<kit::TextAttachment>& attachment,
                                                      const kit::Rect& frame)
{
    auto box = kit::View::make(frame);
    box->setBackgroundColor(kit::Color::black());
    const auto& url = attachment->contentURL();
    if (!url)
        return box;
    // One player per movie, shared by every element that shows it.
    std::shared_ptr<kit::MoviePlayerController> player;
    for (const auto& candidate : m_media_players) {
        if (candidate->contentURL() == *url) {
            player = candidate;
            break;
        }
    }
    if (!player) {
        player = kit::MoviePlayerController::make(*url);
        m_media_players.push_back(player);
    }
    if (attachment->attribute("x-webkit-airplay") == std::optional<std::string>("allow"))
        player->setAllowsAirPlay(true);
    player->setControlStyle(attachment->hasAttribute("controls") ? kit::MovieControlStyle::Embedded
                                                                 : kit::MovieControlStyle::None);
    player->setRepeatMode(attachment->hasAttribute("loop") ? kit::MovieRepeatMode::One : kit::MovieRepeatMode::None);
    player->setShouldAutoplay(attachment->hasAttribute("autoplay"));
    player->prepareToPlay();
    auto playerView = player->view();
    playerView->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
    playerView->setFrame(box->bounds());
    box->addSubview(playerView);
    return box;
}

std::shared_ptr<kit::View> ZFTodayNewsCell::imageView(const std::shared_ptr<kit::TextAttachment>& attachment,
                                                      const kit::Rect& frame)
{
    auto view = kit::LazyImageView::make(frame);
    view->setDelegate(std::weak_ptr<kit::LazyImageViewDelegate>(
        std::static_pointer_cast<ZFTodayNewsCell>(shared_from_this())));
    if (attachment->image())
        view->setImage(attachment->image());
    view->setURL(attachment->contentURL());
    if (attachment->hyperLinkURL()) {
        view->setUserInteractionEnabled(true);
        view->addSubview(makeLinkButton(view->bounds(), attachment->hyperLinkURL(), attachment->hyperLinkIdentifier()));
    }
    m_lazy_image_views.push_back(view);
    return view;
}

std::shared_ptr<kit::View> ZFTodayNewsCell::viewForAttributedString(kit::RichTextContentView& contentView,
                                                                    const kit::RichTextString& text,
                                                                    const kit::Rect& frame)
{
    const kit::RichTextAttributes first = text.attributesAt(0);
    auto button = makeLinkButton(frame, first.linkURL, first.linkIdentifier);
    button->setImage(contentView.contentImageWithBounds(frame, false), kit::ControlStates::Normal);
    button->setImage(contentView.contentImageWithBounds(frame, true), kit::ControlStates::Highlighted);
    return button;
}

void ZFTodayNewsCell::didChangeImageSize(kit::LazyImageView& view, const kit::Size& size)
{
    if (!view.url())
        return;
    const std::string urlText = view.url()->absoluteString();
    const bool authorPicture = urlText.find(std::string(kZFComicWebHost) + "/contact") != std::string::npos;
    const double width = bounds().width() - kTextMargins;
    bool sized = false;
    for (const auto& attachment : attributedTextContextView()->attachmentsWithContentURL(*view.url())) {
        if (attachment->originalSize().width != 0 || attachment->originalSize().height != 0)
            continue;
        if (authorPicture) {
            attachment->setOriginalSize(kit::Size(kAuthorPictureSize, kAuthorPictureSize));
        } else {
            // A response that was no picture has no width to scale by.
            if (!(size.width > 0) || !std::isfinite(size.height))
                continue;
            attachment->setOriginalSize(kit::Size(width, size.height * (width / size.width) + 10));
            view.setContentMode(kit::ContentMode::ScaleAspectFit);
        }
        sized = true;
    }
    if (!sized)
        return;
    attributedTextContextView()->relayoutText();
    // The dashboard measures the row again.
    zf_today::reloadEnclosingTable(*this);
}

void ZFTodayNewsCell::layoutSubviews()
{
    kit::RichTextTableViewCell::layoutSubviews();
    const kit::Rect title = m_title_view->frame();
    m_title_view->setFrame(kit::Rect(12, 4, title.width(), title.height()));
    m_date_label->setFrame(kit::Rect(0, 4, bounds().width() - 16, 20));
    zf_today::centreOn(*m_indicator, *contentView());
    for (const auto& view : m_lazy_image_views) {
        const kit::Rect f = view->frame();
        view->setFrame(kit::Rect(16, f.y(), f.width(), f.height()));
    }
}
