#pragma once

#include "app/screenbase/ZFViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/richtext/RichTextContentViewDelegate.h"

#include <memory>
#include <string>

namespace kit {
class LinkButton;
class RichTextView;
}

// The About/Help page: one rendered page about the comic with links to its
// sites elsewhere and to the support desk. Support-desk links (the
// application's own URL scheme) open the desk's screens over the page;
// every other link opens the in-application browser on the About stack.
class ZFAboutViewController : public ZFViewController, public kit::RichTextContentViewDelegate {
public:
    // The application's own URL scheme; the support-desk links use it.
    static constexpr const char* kAppURLScheme = "example.zorvane.reader";
    static constexpr const char* kSupportHost = "support";
    static constexpr const char* kFeedbackHost = "feedback";
    static constexpr double kLinkMinimumHitSize = 25;

    // The page's HTML with `marker` after the support link.
    static std::string aboutPageHTML(const std::string& marker);
    // The page as the renderer reads it, with the marker of this moment.
    kit::RichTextString HTMLForAboutPage() const;

    void linkPushed(kit::LinkButton& sender);
    void vulgarKeyUpdated(const kit::Notification& notification);

    const std::shared_ptr<kit::RichTextView>& textView() const { return m_text_view; }
    void setTextView(std::shared_ptr<kit::RichTextView> textView) { m_text_view = std::move(textView); }

    std::shared_ptr<kit::View> viewForAttributedString(kit::RichTextContentView& contentView,
                                                       const kit::RichTextString& text,
                                                       const kit::Rect& frame) override;

protected:
    explicit ZFAboutViewController(std::string nibName = {});
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override { ZFViewController::didReceiveMemoryWarning(); }

private:
    std::shared_ptr<kit::RichTextView> m_text_view;
    kit::NotificationObserver m_vulgar_observer;
};
