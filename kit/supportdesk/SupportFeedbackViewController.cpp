/*
 * Runs the anonymous feedback form. viewDidLoad builds the bar buttons, the prompt and a
 * SupportMessageView, whose text-changed handler keeps Send enabled only for a non-blank message
 * while nothing is sending. send trims the message, sets m_sending, shows a progress overlay and
 * hands the text to the SupportDeskClient. The client's callback lands in finishSending, which
 * either alerts and keeps the text or shows a thank-you and calls close after kCloseDelay. close
 * pops or dismisses, depending on where the controller sits in its navigation stack.
 */
#include "kit/supportdesk/SupportFeedbackViewController.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/supportdesk/SupportMessageView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/BarButtonItem.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/NavigationItem.h"
#include "kit/ui/ProgressOverlay.h"

#include <QString>

namespace kit {

namespace {
constexpr double kMargin = 16;
constexpr double kPromptHeight = 60;
constexpr double kMessageHeight = 180;
}

std::shared_ptr<SupportFeedbackViewController> SupportFeedbackViewController::make(
    std::shared_ptr<SupportDeskClient> client)
{
    return ViewController::make<SupportFeedbackViewController>(std::move(client));
}

SupportFeedbackViewController::SupportFeedbackViewController(std::shared_ptr<SupportDeskClient> client)
    : m_client(std::move(client))
{
}

void SupportFeedbackViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(kTitle);
    navigationItem()->setTitle(kTitle);
    view()->setBackgroundColor(Color::rgb255(239, 239, 244));

    // The closures capture a weak pointer because the controller holds m_send_button; a strong
    // capture in that button's action would let the controller keep itself alive through its own
    // button.
    std::weak_ptr<SupportFeedbackViewController> weak = std::static_pointer_cast<SupportFeedbackViewController>(self());
    navigationItem()->setLeftBarButtonItem(
        BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Cancel, [weak](BarButtonItem&) {
            if (auto me = weak.lock())
                me->close();
        }));
    m_send_button = BarButtonItem::withTitle("Send", BarButtonItem::Style::Done, [weak](BarButtonItem&) {
        if (auto me = weak.lock())
            me->send();
    });
    navigationItem()->setRightBarButtonItem(m_send_button);

    m_prompt = Label::make();
    m_prompt->setNumberOfLines(0);
    m_prompt->setFont(Font::systemFont(14));
    m_prompt->setTextColor(Color(0.3, 0.3, 0.35));
    m_prompt->setBackgroundColor(Color::clear());
    m_prompt->setText(kPrompt);
    view()->addSubview(m_prompt);

    m_message_view = SupportMessageView::make();
    m_message_view->setPlaceholder(kPlaceholder);
    m_message_view->setTextChangedHandler([weak](SupportMessageView&) {
        if (auto me = weak.lock())
            me->updateSendButton();
    });
    view()->addSubview(m_message_view);
    updateSendButton();
}

void SupportFeedbackViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    m_message_view->becomeFirstResponder();
}

void SupportFeedbackViewController::viewDidLayoutSubviews()
{
    const Rect b = view()->bounds();
    // Width is the bounds minus both margins, clamped at zero. At 320 points wide both views get
    // 288; the prompt starts at y 8 and the message box at 8 + 60 + 4 = 72.
    const double width = std::max(0.0, b.width() - 2 * kMargin);
    m_prompt->setFrame(Rect(kMargin, 8, width, kPromptHeight));
    m_message_view->setFrame(Rect(kMargin, 8 + kPromptHeight + 4, width, kMessageHeight));
}

void SupportFeedbackViewController::updateSendButton()
{
    // The text-changed handler can arrive before the button exists, so this returns early in that
    // case.
    if (!m_send_button)
        return;
    // Whitespace-only text counts as blank.
    const bool blank = QString::fromStdString(m_message_view->text()).trimmed().isEmpty();
    m_send_button->setEnabled(!blank && !m_sending);
}

void SupportFeedbackViewController::send()
{
    if (m_sending || !m_message_view)
        return;
    const std::string message = QString::fromStdString(m_message_view->text()).trimmed().toStdString();
    if (message.empty())
        return;
    m_sending = true;
    updateSendButton();
    auto overlay = ProgressOverlay::showAddedTo(view(), true);
    // The checkmark only appears after a successful send, when finishSending switches the overlay
    // to CustomView mode.
    overlay->setCustomView(ImageView::make(Image::named("checkmark.png")));
    overlay->setLabelText(kSendingText);

    // The strong capture keeps the controller alive until the client answers, even if the form is
    // closed in the meantime.
    auto me = std::static_pointer_cast<SupportFeedbackViewController>(self());
    m_client->sendFeedback(message, [me](std::optional<Error> error) { me->finishSending(std::move(error)); });
}

void SupportFeedbackViewController::finishSending(std::optional<Error> error)
{
    m_sending = false;
    auto overlay = ProgressOverlay::forView(*view());
    // On failure the overlay goes at once, Send is re-enabled to match the text still in the box,
    // and an alert tells the user.
    if (error) {
        if (overlay)
            overlay->hide(false, 0);
        updateSendButton();
        AlertView::make(kFailedTitle, kFailedMessage, {}, std::string("OK"))->show();
        return;
    }
    // Clearing the box fires its text-changed handler, which disables Send again.
    m_message_view->setText({});
    if (overlay) {
        overlay->setMode(ProgressOverlay::Mode::CustomView);
        overlay->setLabelText(kSentText);
        overlay->hide(true, kCloseDelay);
    }
    auto me = std::static_pointer_cast<SupportFeedbackViewController>(self());
    // Uses the same delay that hides the overlay, so the thank-you stays visible for kCloseDelay
    // seconds before the form goes.
    DispatchQueue::main()->after(kCloseDelay, [me] { me->close(); });
}

void SupportFeedbackViewController::close()
{
    auto stack = navigationController();
    // A form pushed above another screen and on top is popped. A form at the root of its stack is
    // dismissed together with that stack. In any other position, or without a stack, nothing
    // happens.
    if (stack && stack->viewControllers().size() > 1 && stack->topViewController() == self()) {
        stack->popViewController(true);
        return;
    }
    if (stack && stack->viewControllers().front() == self())
        dismissViewController(true);
}

} // namespace kit
