#pragma once

#include "kit/supportdesk/SupportDeskClient.h"
#include "kit/ui/ViewController.h"

#include <memory>

namespace kit {

class BarButtonItem;
class Label;
class SupportMessageView;

// The support desk's feedback form, anonymous: a message box and Send. The
// message goes to the desk without the user's name or address. Cancel (or
// a sent message) closes the form: dismissed when it is the first screen of
// its stack, popped otherwise. A message that could not be sent stays in
// the box after an alert.
class SupportFeedbackViewController : public ViewController {
public:
    static constexpr const char* kTitle = "Feedback";
    static constexpr const char* kPrompt =
        "Tell us what you think of the app. Your message is sent without your name or address.";
    static constexpr const char* kPlaceholder = "Your feedback";
    static constexpr const char* kSendingText = "Sending...";
    static constexpr const char* kSentText = "Thank you!";
    static constexpr const char* kFailedTitle = "Not Sent";
    static constexpr const char* kFailedMessage = "Your feedback could not be sent. Please try again later.";
    static constexpr double kCloseDelay = 1.0;

    static std::shared_ptr<SupportFeedbackViewController> make(std::shared_ptr<SupportDeskClient> client);

    const std::shared_ptr<SupportMessageView>& messageView() const { return m_message_view; }
    const std::shared_ptr<BarButtonItem>& sendButton() const { return m_send_button; }
    bool isSending() const { return m_sending; }

    // Sends the message in the box, when there is one and nothing is on its way.
    void send();
    void close();

protected:
    explicit SupportFeedbackViewController(std::shared_ptr<SupportDeskClient> client);
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void updateSendButton();
    void finishSending(std::optional<Error> error);

    std::shared_ptr<SupportDeskClient> m_client;
    std::shared_ptr<Label> m_prompt;
    std::shared_ptr<SupportMessageView> m_message_view;
    std::shared_ptr<BarButtonItem> m_send_button;
    bool m_sending { false };
};

} // namespace kit
