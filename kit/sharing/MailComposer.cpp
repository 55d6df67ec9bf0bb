/*
 * Implements the mail compose screen. The setters store into m_message, and refresh() mirrors it
 * into three labels once loadView has made them. send() passes the message to the test sender when
 * one is set, else to sendWithDesktop; finish() then marks the screen finished and either tells
 * the delegate or dismisses the screen itself. sendWithDesktop builds the xdg-email arguments,
 * writes any attachments into a fresh folder, and starts the program detached. The availability
 * and sender overrides are process-wide statics, cleared by a reset registered in the Services
 * order.
 */
#include "kit/sharing/MailComposer.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/ProcessState.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kit {

namespace {
std::optional<bool>& availabilityOverride()
{
    static std::optional<bool> available;
    return available;
}

MailComposer::Sender& senderOverride()
{
    static MailComposer::Sender sender;
    return sender;
}

const ProcessStateReset g_reset_overrides { ResetOrder::Services, [] {
                                               availabilityOverride().reset();
                                               senderOverride() = nullptr;
                                           } };

// The last part of a name, never empty, never "." or "..", never hidden.
std::string safeFileName(const std::string& name)
{
    std::string base = std::filesystem::path(name).filename().string();
    // Leading dots are stripped: "../.env" has filename ".env", which becomes "env". A name made
    // only of dots, such as "..", ends empty and becomes "attachment".
    while (!base.empty() && base.front() == '.')
        base.erase(base.begin());
    return base.empty() ? "attachment" : base;
}

Error mailError(std::string text)
{
    return Error { MailComposer::kErrorDomain, 1, std::move(text) };
}
} // namespace

bool MailComposer::canSendMail()
{
    // An override, even false, wins over searching PATH for the program.
    if (availabilityOverride())
        return *availabilityOverride();
    return !QStandardPaths::findExecutable(kMailProgram).isEmpty();
}

void MailComposer::setMailAvailability(std::optional<bool> available)
{
    availabilityOverride() = available;
}

void MailComposer::setSender(Sender sender)
{
    senderOverride() = std::move(sender);
}

void MailComposer::setSubject(std::string subject)
{
    m_message.subject = std::move(subject);
    refresh();
}

void MailComposer::setMessageBody(std::string body, bool isHTML)
{
    m_message.body = std::move(body);
    m_message.bodyIsHTML = isHTML;
    refresh();
}

void MailComposer::addAttachmentData(std::string data, std::string mimeType, std::string fileName)
{
    m_message.attachments.push_back({ std::move(data), std::move(mimeType), safeFileName(fileName) });
    refresh();
}

std::string MailComposer::plainText(const std::string& html)
{
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    return document.toPlainText().trimmed().toStdString();
}

void MailComposer::send()
{
    if (isFinished())
        return;
    // Any error means Failed, and the error is passed on; no error means Sent.
    auto error = senderOverride() ? senderOverride()(m_message) : sendWithDesktop(m_message);
    finish(error ? MailComposeResult::Failed : MailComposeResult::Sent, std::move(error));
}

void MailComposer::cancel()
{
    if (!isFinished())
        finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposer::finish(MailComposeResult result, std::optional<Error> error)
{
    // The screen is marked finished before the call-out, so a send or cancel made from the
    // delegate's callback does nothing.
    setFinished();
    // Without a live delegate, the composer dismisses itself.
    if (auto d = mailComposeDelegate())
        d->mailComposeControllerDidFinish(*this, result, std::move(error));
    else
        dismissViewController(true);
}

std::optional<Error> MailComposer::sendWithDesktop(const Message& message)
{
    const QString program = QStandardPaths::findExecutable(kMailProgram);
    if (program.isEmpty())
        return mailError("No mail program is set up on this computer.");
    QStringList arguments { "--utf8", "--subject", QString::fromStdString(message.subject) };
    // An HTML body is flattened with plainText. An empty body is left out rather than passed as an
    // empty --body.
    const std::string body = message.bodyIsHTML ? plainText(message.body) : message.body;
    if (!body.empty())
        arguments << "--body" << QString::fromStdString(body);
    if (!message.attachments.empty()) {
        // A folder only this user can read, left for the mail program,
        // which reads the files after this call returns.
        std::string pattern = (std::filesystem::temp_directory_path()
                               / (QString::fromStdString(Bundle::main().name()).toLower().toStdString()
                                  + "-mail-XXXXXX"))
                                  .string();
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's path; the
        // folder is created with mode 0700.
        if (!::mkdtemp(pattern.data()))
            return mailError("The attachment could not be prepared.");
        for (const auto& attachment : message.attachments) {
            const auto path = std::filesystem::path(pattern) / attachment.fileName;
            // O_EXCL with O_NOFOLLOW refuses an existing file or link, so a second attachment with
            // the same reduced name fails here.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                return mailError("The attachment could not be prepared.");
            const bool ok = ::write(fd, attachment.data.data(), attachment.data.size())
                == ssize_t(attachment.data.size());
            if (::close(fd) != 0 || !ok)
                return mailError("The attachment could not be prepared.");
            arguments << "--attach" << QString::fromStdString(path.string());
        }
    }
    // Arguments go to the program as they are: no shell reads them.
    if (!QProcess::startDetached(program, arguments))
        return mailError("The mail program could not be started.");
    return std::nullopt;
}

void MailComposer::loadView()
{
    auto root = makeSheet("Send");
    m_subject_label = Label::make();
    m_subject_label->setFont(Font::boldSystemFont(17));
    m_subject_label->setNumberOfLines(0);
    m_body_label = Label::make();
    m_body_label->setNumberOfLines(0);
    m_attachments_label = Label::make();
    m_attachments_label->setTextColor(Color::darkGrey());
    m_attachments_label->setNumberOfLines(0);
    for (auto v : std::initializer_list<std::shared_ptr<View>> { cancelButton(), sendButton(), m_subject_label,
                                                                 m_body_label, m_attachments_label })
        root->addSubview(v);
    setView(root);
    // Now that the labels exist, this fills them with anything set before the view loaded.
    refresh();
}

void MailComposer::viewWillLayoutSubviews()
{
    ComposeSheetController::viewWillLayoutSubviews();
    const Rect b = view()->bounds();
    const double width = std::max(0.0, b.width() - 2 * kMargin);
    const double top = layoutBar();
    // Labels stack 8 points below the bar and 12 points apart: with the status bar shown, the
    // subject starts at 20 + 44 + 8 = 72.
    double y = top + kBarHeight + 8;
    for (const auto& label : { m_subject_label, m_body_label, m_attachments_label }) {
        const Size fits = label->sizeThatFits({ width, b.height() });
        label->setFrame({ kMargin, y, width, fits.height });
        y += fits.height + 12;
    }
}

void MailComposer::refresh()
{
    // Before loadView the labels are null, so the setters only store, and the text appears when
    // the view loads.
    if (!m_subject_label)
        return;
    m_subject_label->setText(m_message.subject);
    // The body label shows the same flattened text that sendWithDesktop passes on.
    m_body_label->setText(m_message.bodyIsHTML ? plainText(m_message.body) : m_message.body);
    std::string files;
    for (const auto& attachment : m_message.attachments) {
        // Appended piece by piece (GCC 12 wrongly warns of overlapping copies
        // in "literal" + std::string when optimising).
        if (!files.empty())
            files += '\n';
        files += "📎 ";
        files += attachment.fileName;
    }
    m_attachments_label->setText(files);
    view()->setNeedsLayout();
}

} // namespace kit
