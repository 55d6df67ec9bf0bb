/*
 * Drives the share manager through the shell harness. Each test shares a stored media item that
 * has a page link and a loaded 80 by 50 picture from the window's root controller. It then taps
 * through the sheet and the social and mail composers, checking what each carries and what posting
 * opens. The URL opener set in SetUp records every address the app opens, so a post's effect is
 * read from that list. TearDown resets the mail composer's availability and sender hooks so later
 * tests see the default mail path.
 */
#include "ShellTestSupport.h"

#include "app/model/MediaItem.h"
#include "app/screenbase/ZFShareManager.h"
#include "kit/photos/Photo.h"
#include "kit/sharing/MailComposer.h"
#include "kit/sharing/SocialComposer.h"
#include "kit/store/Store.h"
#include "kit/ui/Button.h"
#include "kit/ui/ChromeButton.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

#include <QImage>

namespace {

class ShareManagerTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The app is launched and settled first, because the opener, the store's default context
        // and the root controller are only read once launch has run.
        ShellTest::SetUp();
        launch();
        settle();
        // Returning true reports the open as handled; addresses are appended in order, so a test
        // can clear the list and then count exactly what one action opened.
        harness().application()->setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The item is inserted in the store's default context, so launch must already have run;
        // its destination is the link every share target is checked for.
        comic = MediaItem::insertInManagedObjectContext(*kit::store::Store::defaultContext());
        comic->setDestination(std::string("https://zorvane.example/comics/2026-12-11"));
        // A solid 80 by 50 picture gives known numbers to compare with the size of the decoded
        // mail attachment.
        QImage pixels(80, 50, QImage::Format_ARGB32);
        pixels.fill(Qt::magenta);
        loaded = kit::Photo::withImage(kit::Image::fromQImage(pixels), std::string("Dec 11, 2026"));
        manager = ZFShareManager::make();
    }

    void TearDown() override
    {
        // Availability and sender are composer-wide settings; putting them back keeps one test's
        // forced availability or capturing sender out of the next test.
        kit::MailComposer::setMailAvailability(std::nullopt);
        kit::MailComposer::setSender({});
        ShellTest::TearDown();
    }

    std::shared_ptr<kit::ViewController> root() { return app().window()->rootViewController(); }

    // The titles of the sheet's (or alert's) rows now on screen, top first.
    std::vector<std::string> shownButtons()
    {
        // Only chrome buttons are collected, in the order the harness reports visible views, so an
        // empty result means no sheet or alert rows are showing.
        std::vector<std::string> titles;
        for (const auto& view : harness().visibleViews())
            if (auto button = std::dynamic_pointer_cast<kit::ChromeButton>(view))
                titles.push_back(button->title());
        return titles;
    }

    void choose(const std::string& title)
    {
        // The button is found by exact title; on failure the ASSERTs end this helper with the
        // wanted title in the message, and the settle after a tap lets dismissals and
        // presentations finish.
        auto button = harness().findView<kit::ChromeButton>(
            [&](const kit::ChromeButton& b) { return b.title() == title; });
        ASSERT_TRUE(button) << title;
        ASSERT_TRUE(harness().tap(*button));
        settle();
    }

    bool showsText(const std::string& text)
    {
        // Matches a label's whole text exactly; a partial string is never found.
        return harness().findView<kit::Label>([&](const kit::Label& l) { return l.text() == text; }) != nullptr;
    }

    // Rebuilt by SetUp for every test; opened is filled only by the URL opener installed there.
    std::shared_ptr<MediaItem> comic;
    std::shared_ptr<kit::Photo> loaded;
    std::shared_ptr<ZFShareManager> manager;
    std::vector<std::string> opened;
};

TEST_F(ShareManagerTest, SheetOffersTheThreeTargetsOnlyOnceThePictureHasLoaded)
{
    // A photo made from no URL has no picture yet, so no sheet appears, yet the item is still
    // saved for a later share or email; the presenter here is null as well.
    manager->shareMediaItem(comic, kit::Photo::withURL(std::nullopt), nullptr);
    settle();
    EXPECT_TRUE(shownButtons().empty());
    EXPECT_EQ(manager->savedMediaItem(), comic);

    // With a loaded picture the sheet lists the three targets and Cancel, top to bottom in the
    // order the manager's index accessors report.
    manager->shareMediaItem(comic, loaded, root());
    settle();
    EXPECT_EQ(shownButtons(), std::vector<std::string>({ "Facebook", "Twitter", "Email", "Cancel" }));
    EXPECT_EQ(ZFShareManager::facebookButtonIndex(), 0);
    EXPECT_EQ(ZFShareManager::twitterButtonIndex(), 1);
    EXPECT_EQ(ZFShareManager::emailButtonIndex(), 2);

    // Cancel closes the sheet and presents no composer.
    choose("Cancel");
    EXPECT_TRUE(shownButtons().empty());
    EXPECT_FALSE(root()->presentedViewController()) << "cancelling shares nothing";
}

TEST_F(ShareManagerTest, EachNetworkGetsAComposeSheetWhosePostOpensItsShareAddress)
{
    struct Case {
        const char* button;
        kit::SocialComposer::Service service;
        const char* addressStart;
    };
    // Each case pairs a button with its composer service and the start of the address that posting
    // must open; the item's link goes in as an encoded query value, so its slashes appear as %2F.
    const Case cases[] = {
        { "Facebook", kit::SocialComposer::Service::Facebook,
          "https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2F" },
        { "Twitter", kit::SocialComposer::Service::Twitter,
          "https://twitter.com/intent/tweet?text=Check%20out%20this%20comic%20from%20Zorvane%20%26%20Farrowind%21&url=" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared each pass so the single-entry check counts only this network's post.
        opened.clear();
        manager->shareMediaItem(comic, loaded, root());
        settle();
        choose(c.button);
        auto composer = std::dynamic_pointer_cast<kit::SocialComposer>(root()->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->service(), c.service);
        EXPECT_EQ(composer->initialText(), ZFShareManager::kShareText);
        ASSERT_EQ(composer->images().size(), 1u);
        EXPECT_EQ(composer->images()[0], loaded->underlyingImage());
        ASSERT_EQ(composer->urls().size(), 1u);
        EXPECT_EQ(composer->urls()[0].absoluteString(), "https://zorvane.example/comics/2026-12-11");
        // Writes a picture of the composer to the test artifacts; the expectation checks only that
        // the write succeeded.
        EXPECT_TRUE(harness().snapshotPNG(artifactPath(std::string("compose-") + c.button + ".png")));

        // Posting leaves through the application's URL opener, so exactly one address is recorded
        // and the composer is dismissed.
        ASSERT_TRUE(harness().tap(*composer->postButton()));
        settle();
        ASSERT_EQ(opened.size(), 1u);
        // rfind starting at position 0 can only match at the very start, so a result of 0 means
        // the address begins with the expected prefix.
        EXPECT_EQ(opened[0].rfind(c.addressStart, 0), 0u) << opened[0];
        EXPECT_NE(opened[0].find("comics%2F2026-12-11"), std::string::npos) << opened[0];
        EXPECT_FALSE(root()->presentedViewController());
    }
}

TEST_F(ShareManagerTest, WithoutMailTheAlertComesEvenBeforeThePictureHasLoaded)
{
    // With mail forced off, emailPhoto shows the alert at once, even though the photo has no
    // picture yet, and presents no composer.
    kit::MailComposer::setMailAvailability(false);
    manager->shareMediaItem(comic, kit::Photo::withURL(std::nullopt), root());
    manager->emailPhoto();
    settle();
    EXPECT_TRUE(showsText("Email Not Configured"));
    EXPECT_TRUE(showsText("Cannot send email with your current configuration. Please check your device's email "
                          "settings and try again."));
    EXPECT_EQ(shownButtons(), std::vector<std::string>({ "OK" }));
    EXPECT_FALSE(root()->presentedViewController());
}

TEST_F(ShareManagerTest, MailCarriesThePageLinkAndThePictureAndReportsOnlyAFailure)
{
    kit::MailComposer::setMailAvailability(true);
    std::vector<kit::MailComposer::Message> sent;
    std::optional<kit::Error> failure;
    // The hook keeps each message and returns whatever failure holds at send time, so the same
    // hook first reports success and later an error.
    kit::MailComposer::setSender([&](const kit::MailComposer::Message& message) {
        sent.push_back(message);
        return failure;
    });
    manager->shareMediaItem(comic, loaded, root());
    settle();
    choose("Email");
    auto composer = std::dynamic_pointer_cast<kit::MailComposer>(root()->presentedViewController());
    ASSERT_TRUE(composer);
    const auto& message = composer->message();
    EXPECT_EQ(message.subject, ZFShareManager::kShareText);
    EXPECT_TRUE(message.bodyIsHTML);
    // The body is HTML: the page link serves as both the href and the visible text, followed by a
    // line break.
    EXPECT_EQ(message.body,
              "<a href=\"https://zorvane.example/comics/2026-12-11\">"
              "https://zorvane.example/comics/2026-12-11</a><br/>");
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].fileName, "ZFcomic.png");
    EXPECT_EQ(message.attachments[0].mimeType, "image/png");
    QImage attached;
    // The attachment bytes are decoded back as PNG, which shows they form a real image of the 80
    // by 50 picture.
    ASSERT_TRUE(attached.loadFromData(QByteArray::fromStdString(message.attachments[0].data), "PNG"));
    EXPECT_EQ(attached.size(), QSize(80, 50));
    EXPECT_TRUE(harness().snapshotPNG(artifactPath("mail-composer.png")));

    // A send with no error dismisses the composer and shows no alert.
    ASSERT_TRUE(harness().tap(*composer->sendButton()));
    settle();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(root()->presentedViewController());
    EXPECT_TRUE(shownButtons().empty()) << "a sent mail shows nothing";

    // The composer object outlives its dismissal, so the style it used on a phone can still be
    // read here.
    EXPECT_EQ(composer->modalPresentationStyle(), kit::ModalPresentationStyle::FullScreen);

    // On a tablet the composer comes as a page sheet.
    failure = kit::Error { kit::MailComposer::kErrorDomain, 1, "The mail program could not be started." };
    // The idiom only needs to be Pad while emailPhoto builds the composer; it is set back to Phone
    // before settling, and the page-sheet style stays.
    kit::Screen::main().setIdiom(kit::UserInterfaceIdiom::Pad);
    manager->emailPhoto();
    kit::Screen::main().setIdiom(kit::UserInterfaceIdiom::Phone);
    settle();
    composer = std::dynamic_pointer_cast<kit::MailComposer>(root()->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->modalPresentationStyle(), kit::ModalPresentationStyle::PageSheet);
    // Sending directly now takes the failing path: the composer closes, and an alert shows a fixed
    // lead-in followed by the error's own message.
    composer->send();
    settle();
    EXPECT_FALSE(root()->presentedViewController());
    EXPECT_TRUE(showsText("Error Sending Email"));
    EXPECT_TRUE(showsText("Email failed to send. The mail program could not be started."));
}

} // namespace
