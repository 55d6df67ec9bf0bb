/*
 * Shows an About page as rich text built from HTML, where link runs become tappable buttons.
 * viewDidLoad creates the text view, makes this controller its content delegate and listens for
 * the vulgar-menu notification. viewWillAppear rebuilds the page from aboutPageHTML with the
 * unread marker of that moment and scrolls it to the top. viewForAttributedString returns a
 * LinkButton for the text run it is given, and a tap on that button calls linkPushed. linkPushed
 * sends links in the application's own scheme to the support desk and opens any other link the
 * application can open in a browser pushed on the navigation stack.
 */
#include "app/about/ZFAboutViewController.h"

#include "app/screenbase/ZFMenuItemType.h"
#include "app/screenbase/ZFUnreadMarker.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "kit/attachments/LinkButton.h"
#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextView.h"
#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/web/WebBrowserViewController.h"

namespace {

// The same string is both the http target and the visible text of the link.
std::string outsideLink(const std::string& address)
{
    return "<a href='http://" + address + "'>" + address + "</a>";
}

// Puts four spaces between neighbours and none at either end, so {"x", "y"} gives "x    y" and a
// single piece comes back unchanged.
std::string joinedPieces(const std::vector<std::string>& pieces)
{
    std::string text;
    for (const auto& piece : pieces) {
        if (!text.empty())
            text += "    ";
        text += piece;
    }
    return text;
}

} // namespace

ZFAboutViewController::ZFAboutViewController(std::string nibName) : ZFViewController(std::move(nibName))
{
}

void ZFAboutViewController::viewDidLoad()
{
    ZFViewController::viewDidLoad();
    titleLabel()->setText(menuTitleForItem(ZFMenuItemAbout, false).value_or(""));

    // Sized to the view's bounds here and again in viewWillAppear, because the bounds can still
    // change before the page first shows.
    m_text_view = kit::RichTextView::make(view()->bounds());
    auto me = std::static_pointer_cast<ZFAboutViewController>(self());
    // The delegate is handed over as a weak pointer, so the text view does not keep this
    // controller alive.
    m_text_view->setTextDelegate(std::weak_ptr<kit::RichTextContentViewDelegate>(me));
    view()->addSubview(m_text_view);

    std::weak_ptr<ZFAboutViewController> weak = me;
    // The lambda holds only a weak pointer, so a notification that arrives after the controller is
    // gone does nothing; m_vulgar_observer keeps the registration for the controller's lifetime.
    m_vulgar_observer = kit::NotificationCenter::defaultCenter().addObserver(kVulgarMenuKey,
                                                                             [weak](const kit::Notification& n) {
                                                                                 if (auto page = weak.lock())
                                                                                     page->vulgarKeyUpdated(n);
                                                                             });
}

void ZFAboutViewController::viewWillAppear(bool animated)
{
    ZFViewController::viewWillAppear(animated);
    m_text_view->setFrame(view()->bounds());
    // Built again on every appearance, so the marker from unreadMarker() is always that of the
    // moment the page shows.
    m_text_view->setAttributedString(HTMLForAboutPage());
    // The page always opens at its top, also when it was left scrolled.
    m_text_view->setContentOffset(kit::Point(0, -m_text_view->contentInset().top), false);
}

void ZFAboutViewController::vulgarKeyUpdated(const kit::Notification&)
{
    // Screen titles never take the vulgar form.
    titleLabel()->setText(menuTitleForItem(ZFMenuItemAbout, false).value_or(""));
}

std::string ZFAboutViewController::aboutPageHTML(const std::string& marker)
{
    // Support and feedback links are written in this scheme with hosts "support" and "feedback";
    // linkPushed compares these hosts with kSupportHost and kFeedbackHost, so the two places must
    // stay in step.
    const std::string scheme = kAppURLScheme;
    return joinedPieces({
        "<style type='text/css'>",
        "p { font-family: 'Avenir Next'; color: #222; padding-left: 16px; padding-right: 16px; }",
        "p.header { font-size: 20px; line-height: 22px; }",
        "p.body { font-size: 15px; line-height: 16px; }",
        "div.support { padding-top: 9px; padding-bottom: 9px; }",
        "a { color: #A74; }",
        "</style>",
        "<p class='header'><br/>Zorvane & Farrowind has delivered daily comics to many of your faceholes since 2009.</p>",
        "<p class='body'><br/>Official Website:<br/>" + outsideLink("zorvane.example") + "</p>",
        "<p class='body'>YouTube:<br/>" + outsideLink("video.example/zorvane") + "</p>",
        "<p class='body'>Facebook:<br/>" + outsideLink("friends.example/zorvane") + "</p>",
        "<p class='body'>Twitter:<br/>" + outsideLink("chirps.example/zorvane") + "</p>",
        "<p class='body'>Store:<br/>" + outsideLink("store.zorvane.example") + "</p>",
        "<div class='support'>",
        "<p class='body'><b>For help with the app, visit:</b><br/><a href='" + scheme
            + "://support'>Z&amp;F App Support</a> " + marker + "</p>",
        "<p class='body'><b>To give feedback on the app (please!), visit:</b><br/><a href='" + scheme
            + "://feedback'>Z&amp;F App Feedback</a></p>",
        "</div>",
        "<p class='body'>Special thanks to all the folks that have sent us great feedback!</p>",
    });
}

kit::RichTextString ZFAboutViewController::HTMLForAboutPage() const
{
    // Builds the HTML around the current unread marker and lets HTMLReader turn it into the
    // attributed text the view renders.
    return kit::HTMLReader::read(aboutPageHTML(unreadMarker()));
}

std::shared_ptr<kit::View> ZFAboutViewController::viewForAttributedString(kit::RichTextContentView& contentView,
                                                                          const kit::RichTextString& text,
                                                                          const kit::Rect& frame)
{
    auto button = kit::LinkButton::make(frame);
    // The URL and identifier come from the attributes of the run's first character, so the whole
    // button follows that character's link.
    const kit::RichTextAttributes first = text.attributesAt(0);
    button->setURL(first.linkURL);
    // Ensures the tappable area is at least kLinkMinimumHitSize in both directions, even for a
    // short run of text.
    button->setMinimumHitSize(kit::Size(kLinkMinimumHitSize, kLinkMinimumHitSize));
    button->setLinkIdentifier(first.linkIdentifier);
    // The normal image is the run as drawn; the highlighted one is the content view's highlighted
    // drawing, shown while the button is held.
    button->setImage(contentView.contentImageWithBounds(frame, false), kit::ControlStates::Normal);
    button->setImage(contentView.contentImageWithBounds(frame, true), kit::ControlStates::Highlighted);
    std::weak_ptr<ZFAboutViewController> weak = std::static_pointer_cast<ZFAboutViewController>(self());
    // The target holds the controller weakly, so a button left over after the controller is gone
    // does nothing when tapped.
    button->addTarget(
        [weak](kit::Control& sender) {
            if (auto page = weak.lock())
                page->linkPushed(static_cast<kit::LinkButton&>(sender));
        },
        kit::ControlEvent::TouchUpInside);
    return button;
}

void ZFAboutViewController::linkPushed(kit::LinkButton& sender)
{
    // A run without a URL makes a button that ignores taps.
    if (!sender.url())
        return;
    const kit::URL& url = *sender.url();
    const std::string& text = url.absoluteString();
    // The scheme as written: the parsed one is lower-cased, and the
    // comparison with our own scheme is exact.
    const std::string scheme = text.substr(0, text.find(':'));
    // A link written as kAppURLScheme followed by ':' takes this branch. Its host picks the
    // feedback form or the support portal. Any other host does nothing, and such a link never
    // reaches the browser.
    if (scheme == kAppURLScheme) {
        const std::string host = url.host().value_or("");
        if (host == kFeedbackHost)
            kit::SupportDeskClient::shared()->presentFeedbackForm(self());
        else if (host == kSupportHost)
            kit::SupportDeskClient::shared()->presentSupportPortal(self());
        return;
    }
    auto app = kit::Application::shared();
    // With no application object, or a URL the application cannot open, the tap is dropped.
    if (!app || !app->canOpenURL(text))
        return;
    auto browser = kit::WebBrowserViewController::make(url, kit::WebBrowserViewController::Mode::Navigation);
    browser->setBarStyle(kit::BarStyle::Default);
    browser->setBarTintColor(kit::Color::rgb255(230, 138, 27));
    // Without a navigation stack the browser is built but never shown.
    if (auto stack = navigationController())
        stack->pushViewController(browser, true);
}
