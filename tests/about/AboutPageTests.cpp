// The About page of the running application: its text with the unread
// marker, where each kind of link leads, and that it always opens at its top.

#include "AboutTestSupport.h"

#include "app/screenbase/ZFNavigationController.h"
#include "app/screenbase/ZFUnreadMarker.h"
#include "app/screenbase/ZFTitleLabel.h"
#include "app/screenbase/ZFVulgarMode.h"
#include "app/settings/ZFSettingsViewController.h"
#include "kit/attachments/LinkButton.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/richtext/RichTextView.h"
#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/supportdesk/SupportFeedbackViewController.h"
#include "kit/supportdesk/SupportPortalViewController.h"
#include "kit/ui/NavigationController.h"
#include "kit/web/WebBrowserViewController.h"

namespace {

// The application's own URL scheme, which the desk links on the page are built from.
const std::string kScheme = ZFAboutViewController::kAppURLScheme;

// Polls the shared client until its unread count equals count and gives runUntil's result, which
// the tests assert on.
bool waitForUnreadCount(kit::testing::ScreenHarness& harness, int count)
{
    return harness.runUntil([&] { return kit::SupportDeskClient::shared()->unreadCount() == count; });
}

} // namespace

TEST_F(AboutTest, SupportLinkCarriesTheUnreadMarkerAfterTwoBlanksOnlyWhileRepliesAreUnread)
{
    // The fake desk is set before launch, so the count asked for on activation is already 2.
    m_desk->unread = 2;
    launchWithDesk();
    ASSERT_TRUE(waitForUnreadCount(harness(), 2));
    showAboutPage();

    // Plain text has no markup, so the ampersand appears as "&" here while the HTML check below
    // looks for "&amp;".
    const std::string text = page().textView()->attributedString().plainText();
    EXPECT_NE(text.find("Zorvane & Farrowind has delivered daily comics"), std::string::npos);
    EXPECT_NE(text.find("Z&F App Support \U0001F195"), std::string::npos) << text;
    EXPECT_NE(text.find("Special thanks to all the folks"), std::string::npos);
    // The HTML has a blank before the marker's own blank.
    const std::string html = ZFAboutViewController::aboutPageHTML(kUnreadMarker);
    EXPECT_NE(html.find("Z&amp;F App Support</a>  \U0001F195</p>"), std::string::npos);
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("about-unread.png")));

    // Every link is a button that takes touches over at least 25 by 25 points.
    for (const std::string& url : std::vector<std::string> { "http://zorvane.example", "http://store.zorvane.example",
                                                             kScheme + "://support", kScheme + "://feedback" }) {
        auto button = linkTo(url);
        ASSERT_TRUE(button) << url;
        EXPECT_GE(button->hitRect().width(), 25);
        EXPECT_GE(button->hitRect().height(), 25);
    }

    // The replies read: the marker is gone at the next appearance, not before.
    m_desk->unread = 0;
    kit::SupportDeskClient::shared()->refreshUnreadCount();
    ASSERT_TRUE(waitForUnreadCount(harness(), 0));
    EXPECT_NE(page().textView()->attributedString().plainText().find("\U0001F195"), std::string::npos);
    // Switching to another menu item and back makes the page appear again, which drops the marker.
    app().switchToControllerForItem(ZFMenuItemDashboard, false);
    showAboutPage();
    const std::string after = page().textView()->attributedString().plainText();
    EXPECT_EQ(after.find("\U0001F195"), std::string::npos);
    EXPECT_NE(after.find("Z&F App Support"), std::string::npos);
}

TEST_F(AboutTest, SupportDeskLinksPresentTheDeskScreensOverThePage)
{
    launchWithDesk();
    showAboutPage();

    auto feedback = linkTo(kScheme + "://feedback");
    ASSERT_TRUE(feedback);
    ASSERT_TRUE(harness().tap(*feedback));
    settle();
    auto stack = presentedStack();
    ASSERT_TRUE(stack);
    EXPECT_TRUE(std::dynamic_pointer_cast<kit::SupportFeedbackViewController>(stack->topViewController()));
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("about-feedback-form.png")));
    // Closing the form dismisses the presented stack, so nothing is presented before the support
    // link is tried.
    std::dynamic_pointer_cast<kit::SupportFeedbackViewController>(stack->topViewController())->close();
    settle();
    ASSERT_FALSE(presentedStack());

    auto support = linkTo(kScheme + "://support");
    ASSERT_TRUE(support);
    ASSERT_TRUE(harness().tap(*support));
    settle();
    stack = presentedStack();
    ASSERT_TRUE(stack);
    EXPECT_TRUE(std::dynamic_pointer_cast<kit::SupportPortalViewController>(stack->topViewController()));
    // Nothing went onto the About stack itself.
    EXPECT_EQ(aboutStack()->viewControllers().size(), 1u);
}

// Each URL goes straight to linkPushed through a button that is not part of the page. None of them
// may present anything or push onto the About stack.
TEST_F(AboutTest, OnlyTheExactSchemeWithAKnownHostReachesTheDesk)
{
    launchWithDesk();
    showAboutPage();
    // Links the page does not show, as a tampered text could hold them.
    for (const std::string& url : std::vector<std::string> { kScheme + "://portal", "EXAMPLE.zorvane.reader://support",
                                                             "ftp://zorvane.example/x" }) {
        auto button = kit::LinkButton::make();
        button->setURL(kit::URL::parse(url));
        page().linkPushed(*button);
        settle();
        EXPECT_FALSE(presentedStack()) << url;
        EXPECT_EQ(aboutStack()->viewControllers().size(), 1u) << url;
    }
}

TEST_F(AboutTest, OutsideLinkPushesTheOrangeBrowserAndThePageReturnsAtItsTop)
{
    launchWithDesk();
    showAboutPage();
    auto textView = page().textView();
    // The offset at which the content sits at its top under the inset. Scrolling 300 points below
    // it makes the later check meaningful.
    const double top = -textView->contentInset().top;
    textView->setContentOffset(kit::Point(0, 300), false);

    auto store = linkTo("http://store.zorvane.example");
    ASSERT_TRUE(store);
    ASSERT_TRUE(harness().tap(*store));
    settle();
    ASSERT_EQ(aboutStack()->viewControllers().size(), 2u);
    auto browser = std::dynamic_pointer_cast<kit::WebBrowserViewController>(aboutStack()->topViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->url().absoluteString(), "http://store.zorvane.example");
    EXPECT_EQ(browser->mode(), kit::WebBrowserViewController::Mode::Navigation);
    EXPECT_EQ(browser->barStyle(), kit::BarStyle::Default);
    // The browser pushed for an outside link has the default bar style tinted orange (230, 138,
    // 27).
    EXPECT_EQ(browser->barTintColor(), kit::Color::rgb255(230, 138, 27));

    aboutStack()->popViewController(true);
    settle();
    // After the browser is popped the page is back at its top, not at the 300 points it was
    // scrolled to.
    EXPECT_EQ(textView->contentOffset().y, top);
}

TEST_F(AboutTest, VulgarModeLeavesTitleAndTextAsTheyAre)
{
    launchWithDesk();
    showAboutPage();
    const std::string before = page().textView()->attributedString().plainText();
    // The order matters: store the setting, reset the cached vulgarity, then post the
    // notification. Only then is the page shown again to compare.
    kit::UserDefaults::standard().setBool(kVulgarMenuKey, true);
    ZFVulgarMode::resetVulgarity();
    kit::NotificationCenter::defaultCenter().post(kVulgarMenuKey);
    app().switchToControllerForItem(ZFMenuItemDashboard, false);
    showAboutPage();
    EXPECT_EQ(page().titleLabel()->text(), "About/Help");
    EXPECT_EQ(page().textView()->attributedString().plainText(), before);
}
