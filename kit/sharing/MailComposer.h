#pragma once

#include "kit/foundation/Error.h"
#include "kit/sharing/ComposeSheetController.h"
#include "kit/sharing/MailComposerDelegate.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class Button;
class Label;

// A mail ready to send: shown to the person (subject, body, attachments)
// with Cancel and Send. Send hands the message to the desktop's mail
// program, which opens it for the person to address and send: the
// attachments are written to a private folder and passed, with subject and
// body, to `xdg-email` as separate arguments (no shell is involved). An
// HTML body goes as its plain text, as mail programs take it there.
class MailComposer : public ComposeSheetController {
public:
    struct Attachment {
        std::string data;
        std::string mimeType;
        std::string fileName;
    };
    struct Message {
        std::string subject;
        std::string body;
        bool bodyIsHTML { false };
        std::vector<Attachment> attachments;
    };
    // Hands a message to the mail program; an error when that failed.
    using Sender = std::function<std::optional<Error>(const Message& message)>;

    static constexpr const char* kErrorDomain = "kit.mail";
    static constexpr const char* kMailProgram = "xdg-email";

    // Whether the desktop has a way to hand mail on.
    static bool canSendMail();
    // Tests replace the desktop: availability and the sender (nothing
    // restores the desktop's own).
    static void setMailAvailability(std::optional<bool> available);
    static void setSender(Sender sender);

    std::shared_ptr<MailComposerDelegate> mailComposeDelegate() const { return m_delegate.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MailComposerDelegate> delegate) { m_delegate = std::move(delegate); }

    void setSubject(std::string subject);
    void setMessageBody(std::string body, bool isHTML);
    // A file name with a path part is reduced to its last part.
    void addAttachmentData(std::string data, std::string mimeType, std::string fileName);
    const Message& message() const { return m_message; }

    // The buttons' actions.
    void send();
    void cancel() override;

    // The plain text of an HTML body.
    static std::string plainText(const std::string& html);

    const std::shared_ptr<Button>& sendButton() const { return actionButton(); }

protected:
    MailComposer() = default;
    void loadView() override;
    void viewWillLayoutSubviews() override;
    void performAction() override { send(); }

private:
    void refresh();
    void finish(MailComposeResult result, std::optional<Error> error);
    static std::optional<Error> sendWithDesktop(const Message& message);

    std::weak_ptr<MailComposerDelegate> m_delegate;
    Message m_message;
    std::shared_ptr<Label> m_subject_label;
    std::shared_ptr<Label> m_body_label;
    std::shared_ptr<Label> m_attachments_label;
};

} // namespace kit
