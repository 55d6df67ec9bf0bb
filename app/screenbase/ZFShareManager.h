#pragma once

#include "kit/sharing/MailComposerDelegate.h"
#include "kit/ui/ActionSheet.h"

#include <memory>

class MediaItem;
namespace kit {
class Photo;
class ViewController;
}

// Shares one comic: an action sheet offers Facebook, Twitter and Email.
// The two networks get a social compose sheet with the share text, the
// picture and the comic's page; Email gets a mail with the page as a link
// and the picture attached. Everything is presented by the root controller
// of the application's window. Nothing in the application starts a share.
class ZFShareManager : public kit::ActionSheetDelegate,
                       public kit::MailComposerDelegate,
                       public std::enable_shared_from_this<ZFShareManager> {
public:
    static constexpr const char* kShareText = "Check out this comic from Zorvane & Farrowind!";
    static constexpr const char* kMailBodyFormat = "<a href=\"%@\">%@</a><br/>";
    static constexpr const char* kAttachmentName = "ZFcomic.png";

    static std::shared_ptr<ZFShareManager> make();

    std::shared_ptr<kit::ViewController> viewController() const { return m_view_controller.lock(); }
    const std::shared_ptr<MediaItem>& savedMediaItem() const { return m_saved_media_item; }
    const std::shared_ptr<kit::Photo>& savedPhoto() const { return m_saved_photo; }

    void shareMediaItem(std::shared_ptr<MediaItem> item, std::shared_ptr<kit::Photo> photo,
                        std::shared_ptr<kit::ViewController> viewController);
    void startSharing();
    void facebookPhoto();
    void twitterPhoto();
    void emailPhoto();

    void didDismissWithButtonIndex(kit::ActionSheet& sheet, long buttonIndex) override;
    void mailComposeControllerDidFinish(kit::MailComposer& composer, kit::MailComposeResult result,
                                        std::optional<kit::Error> error) override;

    // The button indexes of the last sheet built, for every share manager.
    static long facebookButtonIndex();
    static long twitterButtonIndex();
    static long emailButtonIndex();

    // The mail body for a comic page address.
    static std::string mailBody(const std::string& destination);

private:
    ZFShareManager() = default;

    std::weak_ptr<kit::ViewController> m_view_controller;
    std::shared_ptr<MediaItem> m_saved_media_item;
    std::shared_ptr<kit::Photo> m_saved_photo;
};
