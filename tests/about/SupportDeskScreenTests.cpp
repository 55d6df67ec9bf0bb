// The support desk's own screens, opened from the About page against a desk
// on the loopback server: the portal with its help articles, and the
// anonymous feedback form.

#include "AboutTestSupport.h"

#include "kit/attachments/LinkButton.h"
#include "kit/richtext/RichTextView.h"
#include "kit/supportdesk/SupportArticleViewController.h"
#include "kit/supportdesk/SupportFeedbackViewController.h"
#include "kit/supportdesk/SupportMessageView.h"
#include "kit/supportdesk/SupportPortalViewController.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

#include "kit/platform/WindowPresenter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

using Portal = kit::SupportPortalViewController;
using Form = kit::SupportFeedbackViewController;

// Adds helpers that reach the desk's screens the way a user does, by tapping on the About page,
// and that read the rows, the form and the loopback server's request log.
class SupportDeskScreenTest : public AboutTest {
protected:
    // Returns the portal on top of the presented stack, or null when the support link, the stack
    // or the portal is missing. EXPECT_TRUE records a missing link as a failure, and the null
    // return lets the caller stop with ASSERT_TRUE.
    std::shared_ptr<Portal> openPortal()
    {
        launchWithDesk();
        showAboutPage();
        auto link = linkTo(std::string(ZFAboutViewController::kAppURLScheme) + "://support");
        EXPECT_TRUE(link);
        if (!link)
            return nullptr;
        harness().tap(*link);
        auto stack = presentedStack();
        auto portal = stack ? std::dynamic_pointer_cast<Portal>(stack->topViewController()) : nullptr;
        // Waits only while the portal is still loading, so it comes back in its Loaded or Failed
        // state with rows that reflect the desk's answer.
        if (portal)
            harness().runUntil([&] { return portal->state() != Portal::State::Loading; });
        settle();
        return portal;
    }
    // Gives "<no cell>" instead of dereferencing null when no cell exists, so a wrong row shows up
    // in the failure message.
    std::string rowText(Portal& portal, long section, long row)
    {
        portal.tableView()->layoutIfNeeded();
        auto cell = portal.tableView()->cellForRowAtIndexPath({ section, row });
        return cell ? cell->textLabel()->text() : "<no cell>";
    }
    // Taps the first contact row and returns the form from the portal's own navigation stack.
    // Gives null if the cell is missing, the tap is refused or the new top is not a form.
    std::shared_ptr<Form> openFormFromPortal(Portal& portal)
    {
        portal.tableView()->layoutIfNeeded();
        auto contact = portal.tableView()->cellForRowAtIndexPath({ Portal::kContactSection, 0 });
        if (!contact || !harness().tap(*contact))
            return nullptr;
        settle();
        return std::dynamic_pointer_cast<Form>(portal.navigationController()->topViewController());
    }
    // Keeps the server's requests for the feedback path in the order they were recorded, so a test
    // can count how many sends reached the desk.
    std::vector<zorvane::ContentServer::Request> feedbackRequests()
    {
        std::vector<zorvane::ContentServer::Request> found;
        for (const auto& request : server().requests())
            if (request.path == "/api/v1/feedback")
                found.push_back(request);
        return found;
    }
};

} // namespace

TEST_F(SupportDeskScreenTest, PortalListsTheDesksArticlesAndOpensOne)
{
    auto portal = openPortal();
    ASSERT_TRUE(portal);
    ASSERT_EQ(portal->state(), Portal::State::Loaded);
    // The entry without a title is no article.
    ASSERT_EQ(portal->articles().size(), 2u);
    EXPECT_EQ(rowText(*portal, Portal::kContactSection, 0), Portal::kContactTitle);
    EXPECT_EQ(rowText(*portal, Portal::kArticlesSection, 0), "Pictures do not load");
    EXPECT_EQ(rowText(*portal, Portal::kArticlesSection, 1), "Where are the shorts?");
    ASSERT_TRUE(harness().snapshotPNG(artifactPath("support-portal.png")));

    // Tapping the first article row pushes an article screen onto the portal's stack.
    auto row = portal->tableView()->cellForRowAtIndexPath({ Portal::kArticlesSection, 0 });
    ASSERT_TRUE(row && harness().tap(*row));
    settle();
    auto article = std::dynamic_pointer_cast<kit::SupportArticleViewController>(
        portal->navigationController()->topViewController());
    ASSERT_TRUE(article);
    // The desk's text is shown as written, not read as markup.
    EXPECT_NE(article->textView()->attributedString().plainText().find("Check the <connection>."), std::string::npos);
}

TEST_F(SupportDeskScreenTest, PortalSaysSoWhenTheDeskFailsAndDoneDismissesIt)
{
    // Set before launch, so the articles request is already answered with a server error and the
    // portal ends in Failed.
    m_desk->articlesStatus = 500;
    auto portal = openPortal();
    ASSERT_TRUE(portal);
    EXPECT_EQ(portal->state(), Portal::State::Failed);
    EXPECT_EQ(rowText(*portal, Portal::kArticlesSection, 0), Portal::kFailedText);

    // Done is the left bar item; it dismisses the whole presented stack, after which
    // presentedStack() gives null.
    auto done = portal->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(done);
    done->trigger();
    settle();
    EXPECT_FALSE(presentedStack());
}

TEST_F(SupportDeskScreenTest, FeedbackIsSentAnonymouslyWithTheCredentialsInTheHeaderOnly)
{
    auto portal = openPortal();
    ASSERT_TRUE(portal);
    auto form = openFormFromPortal(*portal);
    ASSERT_TRUE(form);
    // Send stays disabled for an empty message and for blanks only, and turns on once there is
    // some non-blank text.
    EXPECT_FALSE(form->sendButton()->isEnabled());
    form->messageView()->insertText("   ");
    EXPECT_FALSE(form->sendButton()->isEnabled()) << "blanks are no message";
    form->messageView()->insertText("Love the app!");
    ASSERT_TRUE(form->sendButton()->isEnabled());

    form->send();
    form->send(); // a second tap while sending sends nothing more
    // runUntil reports whether sending ended; the overlay then shows the sent text in its
    // custom-view mode.
    ASSERT_TRUE(harness().runUntil([&] { return !form->isSending(); }));
    auto overlay = kit::ProgressOverlay::forView(*form->view());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->labelText(), Form::kSentText);
    EXPECT_EQ(overlay->mode(), kit::ProgressOverlay::Mode::CustomView);

    auto sent = feedbackRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    // Anonymous here means no query parameters. The credentials appear only in the Basic
    // authorization header, which is the base64 of key:secret, and the user identifier has its own
    // header.
    EXPECT_TRUE(sent[0].query.empty());
    EXPECT_EQ(sent[0].headers["authorization"], "Basic " + QByteArray("test-key:test-secret").toBase64().toStdString());
    EXPECT_EQ(sent[0].headers["x-support-user"], kit::SupportDeskClient::shared()->userIdentifier());
    EXPECT_EQ(sent[0].headers["content-type"], "application/json");

    // Thanked, then back on the portal.
    settle(Form::kCloseDelay + 1);
    EXPECT_EQ(portal->navigationController()->topViewController(), portal);
}

TEST_F(SupportDeskScreenTest, FeedbackTheDeskRefusesStaysInTheFormAfterAnAlert)
{
    // The desk refuses with 503. The form must then show the alert label, keep the typed text,
    // enable Send again and stay on top.
    m_desk->feedbackStatus = 503;
    auto portal = openPortal();
    ASSERT_TRUE(portal);
    auto form = openFormFromPortal(*portal);
    ASSERT_TRUE(form);
    form->messageView()->insertText("The shorts do not play");
    form->send();
    ASSERT_TRUE(harness().runUntil([&] { return !form->isSending(); }));
    settle();
    EXPECT_TRUE(
        harness().findView<kit::Label>([](const kit::Label& label) { return label.text() == Form::kFailedMessage; }));
    EXPECT_EQ(form->messageView()->text(), "The shorts do not play");
    EXPECT_TRUE(form->sendButton()->isEnabled());
    EXPECT_EQ(portal->navigationController()->topViewController(), form);
}

TEST_F(SupportDeskScreenTest, TheDesktopWindowTypesIntoTheOpenForm)
{
    auto portal = openPortal();
    ASSERT_TRUE(portal);
    auto form = openFormFromPortal(*portal);
    ASSERT_TRUE(form);
    // The message view is the first responder once the form opens, so window key events have a
    // target.
    ASSERT_TRUE(form->messageView()->isFirstResponder());

    // Key events go to the platform window presenter around the harness window; the expected text
    // shows they reach the focused message view.
    kit::platform::WindowPresenter presenter(harness().window());
    auto press = [&](int key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&presenter, &event);
    };
    press(Qt::Key_H, "H");
    press(Qt::Key_I, "i");
    press(Qt::Key_Exclam, "!");
    // Backspace removes "!", Return adds a newline and Escape adds nothing, which leaves "Hi\n".
    press(Qt::Key_Backspace, "\b");
    press(Qt::Key_Return, "\r");
    press(Qt::Key_Escape, "\x1b"); // not text
    EXPECT_EQ(form->messageView()->text(), "Hi\n");
    EXPECT_TRUE(form->sendButton()->isEnabled());
}

TEST(SupportMessageView, TypingKeepsWholeCharactersWithinTheLimit)
{
    // A standalone view with no application launched.
    auto box = kit::SupportMessageView::make(kit::Rect(0, 0, 200, 100));
    int changes = 0;
    box->setTextChangedHandler([&](kit::SupportMessageView&) { ++changes; });
    box->insertText("ok \U0001F195");
    box->deleteBackward(); // the whole symbol, not half of it
    EXPECT_EQ(box->text(), "ok ");
    // Fills the box to one unit below kMaxLength. The multi-unit symbol does not fit, so it is
    // refused whole and the length stays the same.
    box->setText(std::string(kit::SupportMessageView::kMaxLength - 1, 'x'));
    box->insertText("\U0001F195"); // one code unit of room: not half a symbol
    EXPECT_EQ(box->text().size(), kit::SupportMessageView::kMaxLength - 1);
    // Only one unit of room is left, so "y" is kept, "z" is dropped and the text reaches
    // kMaxLength.
    box->insertText("yz");
    EXPECT_EQ(box->text().back(), 'y');
    // The handler ran at least once for these edits.
    EXPECT_GT(changes, 0);
}
