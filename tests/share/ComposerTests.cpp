/*
 * Tests the sharing pieces with no real mail or social service behind them. It checks the share
 * address the social composer builds from a per-service template, and the mail composer's
 * attachment names, plain-text body and delegate reports through a replaceable sender. It also
 * checks the share sheet's save and clipboard activities. Tests that replace a process-wide hook,
 * the mail sender or the pictures directory, set it back at the end.
 */
#include "kit/platform/GuiSetup.h"
#include "kit/sharing/MailComposer.h"
#include "kit/sharing/ShareSheet.h"
#include "kit/sharing/SocialComposer.h"
#include "kit/ui/Application.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace kit;

namespace {

std::shared_ptr<Image> picture()
{
    QImage pixels(20, 10, QImage::Format_ARGB32);
    pixels.fill(Qt::cyan);
    return Image::fromQImage(pixels);
}

TEST(SocialComposer, ShareAddressKeepsTextAndLinkInsideTheirParameters)
{
    auto composer = SocialComposer::composeViewControllerForServiceType(SocialComposer::Service::Twitter);
    ASSERT_TRUE(composer);
    composer->setInitialText("Tom & Jerry #1 = 100%?");
    composer->addURL(*URL::parse("https://example.org/a?b=c&d=e#f"));
    // Text and link are each percent-encoded as a whole, so &, #, = and ? inside them cannot start
    // a new parameter or a fragment.
    EXPECT_EQ(composer->shareAddress(),
              "https://twitter.com/intent/tweet?text=Tom%20%26%20Jerry%20%231%20%3D%20100%25%3F"
              "&url=https%3A%2F%2Fexample.org%2Fa%3Fb%3Dc%26d%3De%23f");
    // A replaced template applies to composers made afterwards; with no URL added, {url} becomes
    // empty.
    SocialComposer::setShareAddressTemplate(SocialComposer::Service::Facebook, "https://share.test/?u={url}");
    auto other = SocialComposer::composeViewControllerForServiceType(SocialComposer::Service::Facebook);
    EXPECT_EQ(other->shareAddress(), "https://share.test/?u=") << "no link given";
}

class MailWatcher : public MailComposerDelegate {
public:
    void mailComposeControllerDidFinish(MailComposer&, MailComposeResult result, std::optional<Error> error) override
    {
        results.push_back(result);
        errors.push_back(error);
    }
    std::vector<MailComposeResult> results;
    std::vector<std::optional<Error>> errors;
};

TEST(MailComposer, AttachmentNamesLoseAnyPathAndTheBodyGoesAsPlainText)
{
    auto composer = ViewController::make<MailComposer>();
    // Only the last path component is kept, and a leading dot is dropped; a name that ends up
    // empty, as from .., becomes attachment.
    composer->addAttachmentData("x", "image/png", "../../.bashrc");
    composer->addAttachmentData("x", "image/png", "/tmp/ZFcomic.png");
    composer->addAttachmentData("x", "image/png", "..");
    ASSERT_EQ(composer->message().attachments.size(), 3u);
    EXPECT_EQ(composer->message().attachments[0].fileName, "bashrc");
    EXPECT_EQ(composer->message().attachments[1].fileName, "ZFcomic.png");
    EXPECT_EQ(composer->message().attachments[2].fileName, "attachment");
    // Markup is stripped down to its text, so the link appears once and the href is not kept.
    EXPECT_EQ(MailComposer::plainText("<a href=\"https://z.example/c\">https://z.example/c</a><br/>"),
              "https://z.example/c");
}

TEST(MailComposer, TellsTheDelegateOnceWhetherTheMailWentOrWasCancelled)
{
    auto watcher = std::make_shared<MailWatcher>();
    std::optional<Error> failure;
    // The stub reads failure when send runs, so setting failure later makes only the later sends
    // fail.
    MailComposer::setSender([&](const MailComposer::Message&) { return failure; });

    auto composer = ViewController::make<MailComposer>();
    composer->setMailComposeDelegate(watcher);
    // The second send and the cancel on the same composer add nothing, because each composer
    // reports only once.
    composer->send();
    composer->send();
    composer->cancel();
    auto cancelled = ViewController::make<MailComposer>();
    cancelled->setMailComposeDelegate(watcher);
    cancelled->cancel();
    failure = Error { MailComposer::kErrorDomain, 1, "no" };
    auto failed = ViewController::make<MailComposer>();
    failed->setMailComposeDelegate(watcher);
    failed->send();
    EXPECT_EQ(watcher->results,
              std::vector<MailComposeResult>(
                  { MailComposeResult::Sent, MailComposeResult::Cancelled, MailComposeResult::Failed }));
    // The Failed result comes with the sender's own error.
    EXPECT_EQ(watcher->errors[2], failure);
    MailComposer::setSender({});
}

TEST(ShareSheet, SavingWritesANewPictureFileEachTimeAndNeverReplacesOne)
{
    // A per-process folder name keeps parallel runs apart; any folder left by an earlier run is
    // removed first.
    const auto folder = std::filesystem::temp_directory_path() / ("zorvane-share-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ShareSheet::setPicturesDirectory(folder);
    auto sheet = ShareSheet::make(picture(), std::string("A caption"));
    ASSERT_TRUE(sheet->perform(ShareSheet::Activity::SaveImage));
    const auto first = *sheet->savedPath();
    ASSERT_TRUE(sheet->perform(ShareSheet::Activity::SaveImage));
    const auto second = *sheet->savedPath();
    // Two saves from one sheet give different paths, and the folder then holds exactly two files.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), folder);
    EXPECT_EQ(first.extension(), ".png");
    QImage saved(QString::fromStdString(second.string()));
    EXPECT_EQ(saved.size(), QSize(20, 10));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
    ShareSheet::setPicturesDirectory(std::nullopt);
    std::filesystem::remove_all(folder);
}

TEST(ShareSheet, CopiesPictureAndTextToTheClipboardAndOffersTextOnlyWhenThereIsSome)
{
    // The clipboard needs a GUI application object.
    platform::ensureGuiApplication();
    auto sheet = ShareSheet::make(picture(), std::string("Dec 11, 2026"));
    EXPECT_EQ(sheet->activities(),
              std::vector<ShareSheet::Activity>({ ShareSheet::Activity::CopyImage, ShareSheet::Activity::SaveImage,
                                                  ShareSheet::Activity::CopyText }));
    ASSERT_TRUE(sheet->perform(ShareSheet::Activity::CopyText));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Dec 11, 2026");
    ASSERT_TRUE(sheet->perform(ShareSheet::Activity::CopyImage));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(20, 10));
    // Without text, or with empty text, only the two image activities are offered.
    EXPECT_EQ(ShareSheet::make(picture())->activities().size(), 2u);
    EXPECT_EQ(ShareSheet::make(picture(), std::string())->activities().size(), 2u);
}

} // namespace
