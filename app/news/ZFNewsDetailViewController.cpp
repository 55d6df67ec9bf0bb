/*
 * Shows one news post as a rich-text page. When the view loads, it builds an HTML page from the
 * post (headline, one line per author with a picture, and the body with vulgar mode applied),
 * reads it into attributed text and gives that to the content view, with this controller as the
 * text delegate. The renderer then calls back here for link text and for attachments. Link taps go
 * through linkPushed to the in-app browser, the system or an in-page anchor. Image attachments are
 * kept in m_lazy_image_views, and their size reports here lay the text out again.
 */
#include "app/news/ZFNewsDetailViewController.h"

#include "app/model/NewsItem.h"
#include "app/screenbase/ZFNewsAuthors.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/attachments/LinkButton.h"
#include "kit/attachments/TextAttachmentViews.h"
#include "kit/foundation/Strings.h"
#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextView.h"
#include "kit/foundation/URL.h"
#include "kit/ui/Application.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/web/WebBrowserViewController.h"
#include "kit/web/WebVideoView.h"

namespace {

// One line; the three "%@" take the title, the author lines and the body.
constexpr const char* kPageTemplate =
    "<style type='text/css'>"
    "    div { font-family: 'Avenir Next'; color: #222; }"
    "    div.spacer { line-height: 14px; }"
    "    div.headline { font-size: 24px; font-weight: bold; line-height: 26px; margin-bottom: 5px; }"
    "    div.author { font-size: 14px; color: #999; margin-left: -3px; line-height: 20px; }"
    "    div.date { font-size: 15px; }"
    "    div.body { font-size: 15px; line-height: 18px; }"
    "    a { color: #554; }"
    "    </style>"
    "    <div class='spacer'>&nbsp;</div>"
    "    <div class='headline'>%@</div>"
    "    <div class='author'>%@</div>"
    "    <div class='spacer'>&nbsp;</div>"
    "    <div class='body'>%@</div>";

// Opening of each author line: HTMLForNewsItem appends the escaped picture URL, closes the tag
// with "'/> " and then adds the name.
constexpr const char* kAuthorLineStart = "<img style='vertical-align: middle' src='";
// Bar tint of the browser that linkPushed pushes for web links.
constexpr kit::Color kBrowserBarTint = kit::Color::rgb255(240, 148, 37);

// The placeholders are filled in one pass, so a "%@" inside a title stays text.
std::string fillTemplate(const std::string& pattern, const std::vector<std::string>& values)
{
    std::string out;
    size_t start = 0;
    for (const auto& value : values) {
        // Each value takes the next "%@" after the previous one. The search runs over the pattern
        // only, never over the output, so inserted text is never scanned. Example: "a%@b%@c" with
        // {"X","Y"} gives "aXbYc".
        const size_t at = pattern.find("%@", start);
        // If the placeholders run out, the remaining values are dropped. With fewer values than
        // placeholders, the leftover "%@" are copied unchanged by the final append.
        if (at == std::string::npos)
            break;
        out.append(pattern, start, at - start);
        out += value;
        // Skips the two characters of the placeholder just filled.
        start = at + 2;
    }
    out.append(pattern, start, std::string::npos);
    return out;
}

// A quote in a name would end the src attribute early and drop the rest of
// the author line; as character references the URL stays the same.
std::string attributeValue(const std::string& text)
{
    std::string out;
    // Works one char at a time, so an existing "&amp;" becomes "&amp;amp;" rather than being kept.
    // Bytes of multi-byte UTF-8 characters never match a case and pass through unchanged.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '\'': out += "&#39;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

ZFNewsDetailViewController::ZFNewsDetailViewController(std::string nibName) : kit::ViewController(std::move(nibName))
{
}

ZFNewsDetailViewController::~ZFNewsDetailViewController()
{
    // A late size report must never reach a page that is gone.
    for (const auto& view : m_lazy_image_views)
        view->setDelegate({});
}

// Before the interface file is read, registers the rich-text view class as "RichTextView", a kind
// of "ScrollView", so the contentView outlet can be built from it. The check keeps the second and
// later pages from registering it again.
void ZFNewsDetailViewController::initialize()
{
    kit::ViewController::initialize();
    if (!kit::InterfaceFile::isClassRegistered("RichTextView"))
        kit::InterfaceFile::registerClass<kit::RichTextView>("RichTextView", "ScrollView");
    registerOutlet("contentView", m_content_view);
}

void ZFNewsDetailViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();

    // All setup of the content view is skipped when the outlet was not connected.
    if (m_content_view) {
        m_content_view->setAlwaysBounceVertical(true);
        m_content_view->setScrollEnabled(true);
        m_content_view->setContentInset(kit::EdgeInsets(10, 20, 10, 20));
        m_content_view->setShouldDrawImages(true);
        // The content view receives this controller as its text delegate, which brings
        // viewForAttachment and viewForAttributedString back here.
        m_content_view->setTextDelegate(std::dynamic_pointer_cast<ZFNewsDetailViewController>(self()));
    }

    auto title = ZFTitleLabel::make(kit::Rect(0, 0, 100, 35));
    // Shows an empty title when there is no post or the post has no title.
    title->setText(m_news_item ? m_news_item->title().value_or("") : std::string());
    navigationItem()->setTitleView(title);

    if (m_content_view && m_news_item) {
        // Pictures, videos and embedded players that ask for more than the
        // text column are fitted to it (in their own proportions) by the
        // text's layout, at the column's width of the moment.
        m_content_view->setAttributedString(kit::HTMLReader::read(HTMLForNewsItem(*m_news_item)));
    }
}

std::string ZFNewsDetailViewController::HTMLForNewsItem(const NewsItem& item)
{
    // A post with no content gets an empty body; the headline and author lines are still built.
    std::string body = item.content().value_or("");
    // Vulgar mode is applied to the HTML before the spacer replacement. The setting is read once
    // here, at build time.
    if (ZFVulgarMode::vulgarityActive())
        body = ZFVulgarMode::vulgarizedText(body);
    // Turns empty paragraphs into the template's spacer div, which has a fixed 14px line height.
    body = kit::replaceAll(std::move(body), "<div><br></div>", "<div class='spacer'>&nbsp;</div>");

    std::string authors;
    // Without an author name the author div stays empty.
    if (const auto names = item.authorName()) {
        for (const std::string& name : ZFNewsAuthors::splitAuthors(*names)) {
            if (!authors.empty()) // each line starts with the picture, so only the first finds it empty
                authors += "<br/>";
            // For names "A" and "B" this builds "<img … src='urlA'/> A<br/><img … src='urlB'/> B".
            authors += kAuthorLineStart + attributeValue(ZFNewsAuthors::authorPictureURL(name)) + "'/> " + name;
        }
    }

    // The order of the values matches the template's placeholders: headline, authors, body.
    return fillTemplate(kPageTemplate, { item.title().value_or(""), authors, body });
}

// --- links -------------------------------------------------------------------

void ZFNewsDetailViewController::linkPushed(kit::LinkButton& sender)
{
    // A button without a URL does nothing.
    const auto& url = sender.url();
    if (!url)
        return;
    // Only web pages open in the browser; a mail link goes to the desktop,
    // which opens nothing else.
    auto application = kit::Application::shared();
    if (application && kit::isWebLink(url->absoluteString())) {
        auto browser = kit::WebBrowserViewController::make(*url, kit::WebBrowserViewController::Mode::Navigation);
        browser->setBarStyle(kit::BarStyle::Default);
        browser->setBarTintColor(kBrowserBarTint);
        // Without a navigation stack a web link opens nothing, and the method still returns
        // without trying the other cases.
        if (auto stack = navigationController())
            stack->pushViewController(browser, true);
        return;
    }
    if (application && application->canOpenURL(url->absoluteString())) {
        application->openURL(url->absoluteString());
        return;
    }
    // Only a bare in-page reference is followed here, meaning no host and no path. For "#notes"
    // the page scrolls, unanimated, to the anchor "notes".
    if (url->host() || !url->percentEncodedPath().empty())
        return;
    if (url->fragment() && m_content_view)
        m_content_view->scrollToAnchorNamed(*url->fragment(), false);
}

std::shared_ptr<kit::LinkButton> ZFNewsDetailViewController::makeLinkButton(const kit::Rect& frame,
                                                                            std::optional<kit::URL> url,
                                                                            std::string identifier)
{
    // The button holds the controller only weakly, so buttons kept by the renderer do not keep the
    // page alive. After the page is gone, a tap does nothing.
    std::weak_ptr<kit::ViewController> weak = self();
    // kLinkMinimumHitSize (25) is passed as the minimum hit size for each link button.
    return kit::makeLinkButton(frame, std::move(url), std::move(identifier), kLinkMinimumHitSize,
                               [weak](kit::LinkButton& sender) {
                                   if (auto me = std::static_pointer_cast<ZFNewsDetailViewController>(weak.lock()))
                                       me->linkPushed(sender);
                               });
}

kit::LinkButtonMaker ZFNewsDetailViewController::linkButtonMaker()
{
    return [this](const kit::Rect& frame, std::optional<kit::URL> url, std::string identifier) {
        return makeLinkButton(frame, std::move(url), std::move(identifier));
    };
}

std::shared_ptr<kit::View> ZFNewsDetailViewController::viewForAttributedString(kit::RichTextContentView& contentView,
                                                                               const kit::RichTextString& text,
                                                                               const kit::Rect& frame)
{
    // Text runs the renderer hands over become buttons through this page's maker, so their taps
    // also reach linkPushed.
    return kit::makeLinkTextButton(contentView, text, frame, linkButtonMaker());
}

// --- attachments -------------------------------------------------------------

std::shared_ptr<kit::View> ZFNewsDetailViewController::viewForAttachment(
    kit::RichTextContentView&, const std::shared_ptr<kit::TextAttachment>& attachment, const kit::Rect& frame)
{
    // A null attachment gets no view.
    if (!attachment)
        return nullptr;
    switch (attachment->kind()) {
    // All video views of the page share m_media_players.
    case kit::TextAttachmentKind::Video: return kit::makeVideoAttachmentView(attachment, frame, m_media_players);
    case kit::TextAttachmentKind::Image: {
        // Image views get this controller as their LazyImageViewDelegate, so their size reports
        // arrive in didChangeImageSize.
        auto imageView = kit::makeImageAttachmentView(attachment, frame,
                                                      std::dynamic_pointer_cast<ZFNewsDetailViewController>(self()),
                                                      linkButtonMaker());
        // Kept so the destructor can clear the delegate of each image view.
        m_lazy_image_views.push_back(imageView);
        return imageView;
    }
    case kit::TextAttachmentKind::Iframe: return kit::WebVideoView::make(frame, attachment);
    }
    // Any kind not handled by the switch gets no view.
    return nullptr;
}

void ZFNewsDetailViewController::didChangeImageSize(kit::LazyImageView& view, const kit::Size& size)
{
    // Reports are ignored when there is no content view or the view has no URL.
    if (!m_content_view || !view.url())
        return;
    const kit::EdgeInsets inset = m_content_view->contentInset();
    // Width of the text column: bounds minus the side insets. For example, 320 wide with 20 + 20
    // insets gives 280.
    const double pageWidth = m_content_view->bounds().width() - inset.left - inset.right;
    // Every attachment with the same URL is sized from this one load. Author pictures get a fixed
    // square of kAuthorPictureSize; any other image is passed no fixed size.
    const bool sized = kit::sizeAttachmentsForLoadedImage(
        m_content_view->attachmentsWithContentURL(*view.url()), view, size, pageWidth,
        ZFNewsAuthors::isAuthorPictureURL(*view.url())
            ? std::optional<kit::Size>(kit::Size(ZFNewsAuthors::kAuthorPictureSize, ZFNewsAuthors::kAuthorPictureSize))
            : std::nullopt);
    // The text is laid out again only when the sizing reports a change, so repeated reports of an
    // unchanged size cost nothing.
    if (sized)
        m_content_view->relayoutText();
}
