/*
 * Renders the dashboard's newest news post as rich text. setNewsItem builds HTML from the post
 * (headline, comma-joined authors, and a body that is optionally vulgarised) and hands it to the
 * base cell's renderer. As the renderer's delegate, the cell then supplies views for attachments
 * and links. Image attachment views are kept for two reasons: layout pins them to the picture
 * margin, and their size reports, which relayout the text and reload the table, can be cut off
 * when the cell is destroyed. Link buttons send taps to the block the dashboard sets.
 */
#include "app/dashboard/ZFTodayNewsCell.h"

#include "app/dashboard/ZFTodayCellSupport.h"
#include "app/model/NewsItem.h"
#include "app/screenbase/ZFNewsAuthors.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/attachments/LinkButton.h"
#include "kit/attachments/TextAttachmentViews.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Strings.h"
#include "kit/graphics/Image.h"
#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/TextAttachment.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/web/MoviePlayerController.h"
#include "kit/web/WebVideoView.h"

#include <QString>

namespace {

// The smallest tappable size, passed to every link button this cell makes.
constexpr double kMinimumHitSize = 25;
// The row's text is narrower than the row by its margins.
constexpr double kTextMargins = 32;
// Half of the margins, so pictures start 16 points in from the left.
constexpr double kPictureX = kTextMargins / 2;

const kit::DateFormatter& longDateFormatter()
{
    static const std::unique_ptr<kit::DateFormatter> formatter = zf_today::makeLongDateFormatter();
    return *formatter;
}

} // namespace

std::shared_ptr<ZFTodayNewsCell> ZFTodayNewsCell::make(kit::TableViewCellStyle style,
                                                       const std::string& reuseIdentifier)
{
    auto cell = create<ZFTodayNewsCell>();
    cell->initRichTextCell(style, reuseIdentifier);
    const double width = cell->bounds().width();

    cell->m_title_view = kit::ImageView::make(kit::Image::named("hot_news.png"));
    cell->addSubview(cell->m_title_view);

    cell->m_date_label = zf_today::makeDateLabel(width);
    cell->addSubview(cell->m_date_label);

    cell->m_indicator = zf_today::makeIndicator(*cell->contentView());
    // Unlike the title and the date, the spinner goes into the content view, which is the view it
    // is centred on.
    cell->contentView()->addSubview(cell->m_indicator);

    // Pictures, players and embedded pages stay inside the row's margins
    // whatever size their elements ask for.
    cell->attributedTextContextView()->setAttachmentWidthInset(kTextMargins);
    cell->attributedTextContextView()->setShouldDrawImages(true);
    // The renderer holds the cell only weakly as its delegate, so it does not keep the row alive.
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
    // The post is shown at once, so the spinner stops before rendering instead of waiting for a
    // load.
    m_indicator->stopAnimating();
    setAttributedString(kit::HTMLReader::read(HTMLForNewsItem(m_news_item)));
    m_date_label->setText(zf_today::dateText(longDateFormatter(), m_news_item ? m_news_item->created() : std::nullopt));
}

std::string ZFTodayNewsCell::HTMLForNewsItem(const std::shared_ptr<NewsItem>& item)
{
    std::string body;
    if (item && item->content()) {
        body = *item->content();
        if (ZFVulgarMode::vulgarityActive())
            body = ZFVulgarMode::vulgarizedText(body);
        // Empty paragraphs made of a lone line break become spacer divs holding a non-breaking
        // space; the whole body is then trimmed of surrounding whitespace.
        body = kit::replaceAll(std::move(body), "<div><br></div>", "<div class='spacer'>&nbsp;</div>");
        body = QString::fromStdString(body).trimmed().toStdString();
    }

    std::string authors;
    if (item && item->authorName()) {
        const auto names = ZFNewsAuthors::splitAuthors(*item->authorName());
        // Names are joined with ", ": for the names X and Y, the author line reads "X, Y", and a
        // single name gets no separator.
        for (size_t i = 0; i < names.size(); ++i)
            authors += (i ? ", " : "") + names[i];
    }

    // A missing item or a missing title gives an empty headline div, but the div is still present.
    const std::string headline = item ? item->title().value_or("") : std::string();
    return "<style type='text/css'>    "
           "div { font-family: 'Avenir Next'; color: #222; padding-left: 10px; padding-right: 10px; }    "
           "div.author { font-family: 'Helvetica Neue'; font-size: 13px; color: #999; }    "
           "div.headline { font-size: 14px; font-weight: bold; padding-top: 35px; }    "
           "div.date { font-size: 15px; }    "
           "div.body { font-size: 15px; line-height: 18px; padding-bottom: 10px; }    "
           "a { color: #554; }    "
           "</style>    "
           "<div class='headline'>"
        + headline
        + "</div>    "
          "<div class='author'>"
        + authors
        + "<br/></div>    "
          "<div class='body'>"
        + body + "</div>";
}

void ZFTodayNewsCell::linkPushed(kit::LinkButton& sender)
{
    // A tap does nothing unless the dashboard has set a block and the button carries a URL.
    if (m_link_tapped_block && sender.url())
        m_link_tapped_block(*sender.url());
}

std::shared_ptr<kit::LinkButton> ZFTodayNewsCell::makeLinkButton(const kit::Rect& frame, std::optional<kit::URL> url,
                                                                 std::string identifier)
{
    // Each button holds the cell weakly, so a tap on a button that outlives the row does nothing.
    std::weak_ptr<ZFTodayNewsCell> weak = std::static_pointer_cast<ZFTodayNewsCell>(shared_from_this());
    return kit::makeLinkButton(frame, std::move(url), std::move(identifier), kMinimumHitSize,
                               [weak](kit::LinkButton& sender) {
                                   if (auto cell = weak.lock())
                                       cell->linkPushed(sender);
                               });
}

std::shared_ptr<kit::View> ZFTodayNewsCell::viewForAttachment(kit::RichTextContentView&,
                                                              const std::shared_ptr<kit::TextAttachment>& attachment,
                                                              const kit::Rect& frame)
{
    switch (attachment->kind()) {
    case kit::TextAttachmentKind::Video: return kit::makeVideoAttachmentView(attachment, frame, m_media_players);
    case kit::TextAttachmentKind::Image: {
        // Pictures sit at the row's picture margin, also those made when the
        // text is laid out again after the row's own layout.
        const kit::Rect placed(kPictureX, frame.y(), frame.width(), frame.height());
        // The image view reports its loaded size back to this cell through didChangeImageSize, and
        // it builds its link buttons with linkButtonMaker.
        auto view = kit::makeImageAttachmentView(attachment, placed,
                                                 std::weak_ptr<kit::LazyImageViewDelegate>(
                                                     std::static_pointer_cast<ZFTodayNewsCell>(shared_from_this())),
                                                 linkButtonMaker());
        // Kept so that layoutSubviews can re-pin its x and the destructor can detach it as
        // delegate.
        m_lazy_image_views.push_back(view);
        return view;
    }
    case kit::TextAttachmentKind::Iframe: return kit::WebVideoView::make(frame, attachment);
    }
    return nullptr;
}

std::shared_ptr<kit::View> ZFTodayNewsCell::viewForAttributedString(kit::RichTextContentView& contentView,
                                                                    const kit::RichTextString& text,
                                                                    const kit::Rect& frame)
{
    return kit::makeLinkTextButton(contentView, text, frame, linkButtonMaker());
}

kit::LinkButtonMaker ZFTodayNewsCell::linkButtonMaker()
{
    // The maker holds the raw cell pointer, so it may only be called while the cell exists; the
    // buttons it makes hold the cell weakly.
    return [this](const kit::Rect& frame, std::optional<kit::URL> url, std::string identifier) {
        return makeLinkButton(frame, std::move(url), std::move(identifier));
    };
}

void ZFTodayNewsCell::didChangeImageSize(kit::LazyImageView& view, const kit::Size& size)
{
    // Without a URL, the matching attachments cannot be looked up, so the report is ignored.
    if (!view.url())
        return;
    // Author pictures are as small as on the post's page.
    constexpr double side = ZFNewsAuthors::kAuthorPictureSize;
    const bool authorPicture = ZFNewsAuthors::isAuthorPictureURL(*view.url());
    // Pictures may span the row minus its margins: a 320-point row leaves 288 points.
    const double width = bounds().width() - kTextMargins;
    const bool sized = kit::sizeAttachmentsForLoadedImage(
        attributedTextContextView()->attachmentsWithContentURL(*view.url()), view, size, width,
        authorPicture ? std::optional<kit::Size>(kit::Size(side, side)) : std::nullopt);
    // When sizing reports no change, the text and the table are left as they are.
    if (!sized)
        return;
    // The text is laid out again before the reload, so that the table measures the new height.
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
    // Every tracked picture view is moved back to x 16, keeping the y and size the renderer gave
    // it.
    for (const auto& view : m_lazy_image_views) {
        const kit::Rect f = view->frame();
        view->setFrame(kit::Rect(kPictureX, f.y(), f.width(), f.height()));
    }
}
