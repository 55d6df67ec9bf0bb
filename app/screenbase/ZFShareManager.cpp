/*
 * Shares one comic picture. shareMediaItem stores the item and photo, keeps the calling screen
 * weakly, and starts the action sheet. The sheet's button indexes go into file-level globals, so
 * didDismissWithButtonIndex can send a tap to the Facebook, Twitter or Email path. Because those
 * globals are shared, a newer sheet from any manager overwrites them. The mail path makes this
 * manager the composer's delegate, and mailComposeControllerDidFinish reports a failure and
 * dismisses the composer. Each sheet and composer is shown from the window's root controller.
 */
#include "app/screenbase/ZFShareManager.h"

#include "app/model/MediaItem.h"
#include "app/screenbase/ZFScreenHost.h"
#include "kit/foundation/ProcessState.h"
#include "kit/photos/Photo.h"
#include "kit/sharing/MailComposer.h"
#include "kit/sharing/SocialComposer.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace {
// The indexes of the last sheet built, shared by every share manager.
long g_facebookIndex = -1;
long g_twitterIndex = -1;
long g_emailIndex = -1;

// When the process state resets with the services, all three indexes go back to the -1 they start
// with.
const kit::ProcessStateReset g_reset_indexes { kit::ResetOrder::Services, [] {
                                                  g_facebookIndex = -1;
                                                  g_twitterIndex = -1;
                                                  g_emailIndex = -1;
                                              } };

// Returns null when there is no application host, the host has no window, or the window has no
// root controller. Each caller then shows or dismisses nothing.
std::shared_ptr<kit::ViewController> rootController()
{
    auto app = ZFScreenHost::fromApplication();
    return app && app->window() ? app->window()->rootViewController() : nullptr;
}

void plainAlert(std::string title, std::string message)
{
    kit::AlertView::make(std::move(title), std::move(message), {}, std::string("OK"))->show();
}

// Replaces each "%@" from left to right. The next search starts just past the inserted value, so a
// value that itself contains "%@" is not expanded again. For example, "<a href=\"%@\">%@</a>" with
// "x" gives "<a href=\"x\">x</a>".
std::string replacePlaceholders(std::string format, const std::string& value)
{
    const std::string placeholder = "%@";
    for (size_t at = format.find(placeholder); at != std::string::npos;
         at = format.find(placeholder, at + value.size()))
        format.replace(at, placeholder.size(), value);
    return format;
}
} // namespace

// The constructor is private so that every manager is owned by a shared_ptr. startSharing and
// emailPhoto pass weak_from_this(), which would be empty for an object not owned that way.
std::shared_ptr<ZFShareManager> ZFShareManager::make()
{
    return std::shared_ptr<ZFShareManager>(new ZFShareManager);
}

long ZFShareManager::facebookButtonIndex()
{
    return g_facebookIndex;
}

long ZFShareManager::twitterButtonIndex()
{
    return g_twitterIndex;
}

long ZFShareManager::emailButtonIndex()
{
    return g_emailIndex;
}

// Fills both placeholders with the same address, so the link text is the address itself. An empty
// address gives an empty link.
std::string ZFShareManager::mailBody(const std::string& destination)
{
    return replacePlaceholders(kMailBodyFormat, destination);
}

// The item and photo stay held until the next share replaces them. viewController() returns null
// once the calling screen is gone.
void ZFShareManager::shareMediaItem(std::shared_ptr<MediaItem> item, std::shared_ptr<kit::Photo> photo,
                                    std::shared_ptr<kit::ViewController> viewController)
{
    m_saved_media_item = std::move(item);
    m_saved_photo = std::move(photo);
    m_view_controller = viewController;
    startSharing();
}

void ZFShareManager::startSharing()
{
    if (!m_saved_photo || !m_saved_photo->underlyingImage())
        return;
    auto root = rootController();
    if (!root)
        return;
    // The sheet has no title and gets the manager only as a weak reference, so the caller must
    // keep the manager alive while the sheet is up.
    auto sheet = kit::ActionSheet::make(std::nullopt, weak_from_this());
    sheet->setActionSheetStyle(kit::ActionSheet::Style::BlackOpaque);
    // The sheet assigns the indexes in the order the buttons are added. Cancel is added last and
    // is marked as the cancel button.
    g_facebookIndex = sheet->addButtonWithTitle("Facebook");
    g_twitterIndex = sheet->addButtonWithTitle("Twitter");
    g_emailIndex = sheet->addButtonWithTitle("Email");
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle("Cancel"));
    sheet->showInView(root->view());
}

void ZFShareManager::didDismissWithButtonIndex(kit::ActionSheet& sheet, long buttonIndex)
{
    // Cancel is checked first. An index matching none of the three globals does nothing.
    if (buttonIndex == sheet.cancelButtonIndex())
        return;
    if (buttonIndex == g_facebookIndex)
        facebookPhoto();
    else if (buttonIndex == g_twitterIndex)
        twitterPhoto();
    else if (buttonIndex == g_emailIndex)
        emailPhoto();
}

namespace {
// Shows nothing when there is no picture, no root controller, or no composer for this service.
// Otherwise the composer gets the share text, the picture and, when the page address parses as a
// URL, that link.
void postToService(kit::SocialComposer::Service service, const std::shared_ptr<kit::Photo>& photo,
                   const std::shared_ptr<MediaItem>& item)
{
    if (!photo || !photo->underlyingImage())
        return;
    auto root = rootController();
    auto composer = kit::SocialComposer::composeViewControllerForServiceType(service);
    if (!root || !composer)
        return;
    composer->setInitialText(ZFShareManager::kShareText);
    composer->addImage(photo->underlyingImage());
    // A comic without a page address, or one that is no URL, shares
    // without a link.
    if (item && item->destination())
        if (auto url = kit::URL::parse(*item->destination()))
            composer->addURL(*url);
    composer->setCompletionHandler([](kit::SocialComposer::Result) {});
    root->presentViewController(composer, true);
}
} // namespace

void ZFShareManager::facebookPhoto()
{
    postToService(kit::SocialComposer::Service::Facebook, m_saved_photo, m_saved_media_item);
}

void ZFShareManager::twitterPhoto()
{
    postToService(kit::SocialComposer::Service::Twitter, m_saved_photo, m_saved_media_item);
}

void ZFShareManager::emailPhoto()
{
    // Mail availability is checked before the picture, so a device without mail shows the alert
    // even when there is nothing to send.
    if (!kit::MailComposer::canSendMail()) {
        plainAlert("Email Not Configured",
                   "Cannot send email with your current configuration. Please check your device's email settings "
                   "and try again.");
        return;
    }
    if (!m_saved_photo || !m_saved_photo->underlyingImage())
        return;
    auto root = rootController();
    if (!root)
        return;
    auto composer = kit::ViewController::make<kit::MailComposer>();
    composer->setMailComposeDelegate(weak_from_this());
    composer->setSubject(kShareText);
    // A missing item and an item without an address both give the empty text.
    const std::string destination = m_saved_media_item ? m_saved_media_item->destination().value_or("") : "";
    composer->setMessageBody(mailBody(destination), true);
    composer->addAttachmentData(m_saved_photo->underlyingImage()->pngData(), "image/png", kAttachmentName);
    if (kit::Device::current().userInterfaceIdiom() == kit::UserInterfaceIdiom::Pad)
        composer->setModalPresentationStyle(kit::ModalPresentationStyle::PageSheet);
    root->presentViewController(composer, true);
}

void ZFShareManager::mailComposeControllerDidFinish(kit::MailComposer&, kit::MailComposeResult result,
                                                    std::optional<kit::Error> error)
{
    // Only a failed send shows an alert. It uses the error's description, or "Unknown error." when
    // there is no error or its description is empty. Any other result closes the composer
    // silently.
    if (result == kit::MailComposeResult::Failed) {
        const std::string reason = error && !error->localizedDescription.empty() ? error->localizedDescription
                                                                                 : "Unknown error.";
        plainAlert("Error Sending Email", replacePlaceholders("Email failed to send. %@", reason));
    }
    if (auto root = rootController())
        root->dismissViewController(true);
}
