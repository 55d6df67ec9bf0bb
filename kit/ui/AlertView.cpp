/*
 * Shows modal alerts one at a time over the key window. show appends an alert to a process-wide
 * queue and presents it only when it is first in line; present builds a dimmed overlay holding a
 * rounded box with scrolling title and message above a row or stack of buttons, then fades it in.
 * A tap or key reaches buttonTapped, which tells the delegate and calls close; close fades the
 * overlay out and finishClose removes the views, drops the alert from the queue and presents the
 * next one waiting. The queue's shared pointers keep alerts alive while they wait or show, and the
 * views' callbacks hold only weak pointers back to the alert.
 */
#include "kit/ui/AlertView.h"

#include "kit/foundation/ProcessState.h"
#include "kit/ui/Application.h"
#include "kit/ui/ChromeButton.h"
#include "kit/ui/Label.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <deque>
#include <functional>

namespace kit {

namespace {

constexpr Color kDimming { 0, 0, 0, 0.4 };
constexpr Color kBoxColor { 0.97, 0.97, 0.97, 1 };
constexpr Color kSeparatorColor { 0, 0, 0, 0.2 };
constexpr Color kButtonColor = Color::rgb255(0, 122, 255);
constexpr Color kPressedColor { 0.85, 0.85, 0.85, 1 };
// kPadding is the text's side inset; kMargin is the space above and below the title and message
// block.
constexpr double kPadding = 16;
constexpr double kMargin = 20;
// What an alert leaves free at the top and bottom of the window.
constexpr double kScreenMargin = 20;

// Alerts wait here in the order they were shown; the first is on screen.
std::deque<std::shared_ptr<AlertView>>& queue()
{
    static std::deque<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

// On a process-state reset, every queued alert is dropped from the queue; views already on screen
// are not touched here.
const ProcessStateReset g_reset_alerts { ResetOrder::Screens, [] { queue().clear(); } };

std::shared_ptr<Label> makeText(const std::string& text, const Font& font, double width)
{
    auto label = Label::make();
    label->setText(text);
    label->setFont(font);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setBackgroundColor(std::nullopt);
    // Measured at the given width with unlimited word-wrapped lines; the caller moves the frame
    // into place.
    const Size size = label->sizeThatFits({ width, 0 });
    label->setFrame({ 0, 0, width, size.height });
    return label;
}

// The dimmed cover over the window; it fits the alert to the window each
// time it is laid out.
class AlertOverlay : public View {
public:
    static std::shared_ptr<AlertOverlay> make(const Rect& frame)
    {
        auto view = create<AlertOverlay>();
        view->initFrame(frame);
        return view;
    }
    std::function<void(const Rect&)> fit;
    // The alert is modal: it takes every key, pressing a button for Escape
    // and Enter.
    std::function<void(KeyCommand)> onKey;

    bool handleKeyCommand(KeyCommand command) override
    {
        if (onKey)
            onKey(command);
        // Returns true even without onKey, so no key reaches views behind the alert.
        return true;
    }

    void layoutSubviews() override
    {
        View::layoutSubviews();
        // Runs after the base layout, using the overlay's bounds, which follow the window through
        // the autoresizing mask set in present.
        if (fit)
            fit(bounds());
    }

protected:
    AlertOverlay() = default;
};

std::shared_ptr<View> separator(const Rect& frame)
{
    auto line = View::make(frame);
    line->setBackgroundColor(kSeparatorColor);
    line->setUserInteractionEnabled(false);
    return line;
}

} // namespace

std::shared_ptr<AlertView> AlertView::make(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate,
                                           std::optional<std::string> cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles)
{
    // The constructor is private, so the object is made with new here rather than through
    // make_shared.
    auto alert = std::shared_ptr<AlertView>(new AlertView());
    alert->m_title = std::move(title);
    alert->m_message = std::move(message);
    alert->m_delegate = std::move(delegate);
    if (cancelButtonTitle)
        alert->m_cancel_index = alert->addButtonWithTitle(std::move(*cancelButtonTitle));
    for (auto& t : otherButtonTitles)
        alert->addButtonWithTitle(std::move(t));
    return alert;
}

AlertView::~AlertView() = default;

long AlertView::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    // Returns the new button's index; duplicate titles are allowed.
    return long(m_buttons.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(long index) const
{
    return index >= 0 && index < numberOfButtons() ? m_buttons[size_t(index)] : std::string();
}

void AlertView::setCancelButtonIndex(long index)
{
    // An out-of-range index clears the cancel button to -1 instead of keeping the old one.
    m_cancel_index = index >= 0 && index < numberOfButtons() ? index : -1;
}

long AlertView::firstOtherButtonIndex() const
{
    // Gives 0 unless the cancel button is 0, then 1; -1 when the cancel button is the only one or
    // there are none.
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancel_index)
            return i;
    return -1;
}

std::shared_ptr<View> AlertView::buttonViewAtIndex(long index) const
{
    // Empty until present runs and again after finishClose, so any index gives null then.
    return index >= 0 && size_t(index) < m_button_views.size() ? m_button_views[size_t(index)] : nullptr;
}

void AlertView::show()
{
    KIT_ASSERT_MAIN_THREAD();
    auto& alerts = queue();
    // Showing an alert that is already waiting or on screen does nothing.
    if (std::find(alerts.begin(), alerts.end(), shared_from_this()) != alerts.end())
        return;
    alerts.push_back(shared_from_this());
    // Only the alert first in line is presented now; later ones wait for finishClose.
    if (alerts.front().get() == this)
        present();
}

void AlertView::present()
{
    auto app = Application::shared();
    auto window = app ? app->keyWindow() : nullptr;
    if (!window) {
        // Nowhere to show it; waiting would hold up every later alert.
        std::erase(queue(), shared_from_this());
        return;
    }
    const Rect bounds = window->bounds();
    auto overlay = AlertOverlay::make(bounds);
    std::weak_ptr<AlertView> weakSelf = weak_from_this();
    // The overlay is owned by the alert, so its key handler keeps only a weak pointer to avoid a
    // cycle.
    overlay->onKey = [weakSelf](KeyCommand command) {
        if (auto alert = weakSelf.lock())
            alert->keyPressed(command);
    };
    m_overlay = overlay;
    m_overlay->setBackgroundColor(kDimming);
    // Flexible size keeps the overlay matching the window, which lays it out again and calls fit.
    m_overlay->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);

    auto box = View::make();
    box->setBackgroundColor(kBoxColor);
    box->setCornerRadius(7);
    // Clipping lets the rounded corners cut off the buttons and separators at the bottom.
    box->setClipsToBounds(true);

    // Title and message scroll in what the window leaves above the buttons,
    // so a long message never pushes the buttons off the screen.
    const double textWidth = kWidth - 2 * kPadding;
    auto text = ScrollView::make();
    // Accumulates the content height: 20 + title + 4 (only when both texts exist) + message + 20;
    // a 21-point title and 32-point message give 97.
    double textHeight = kMargin;
    if (!m_title.empty()) {
        auto title = makeText(m_title, Font::boldSystemFont(17), textWidth);
        title->setFrame({ kPadding, textHeight, textWidth, title->bounds().height() });
        text->addSubview(title);
        textHeight += title->bounds().height();
    }
    if (!m_message.empty()) {
        textHeight += m_title.empty() ? 0 : 4;
        auto message = makeText(m_message, Font::systemFont(13), textWidth);
        message->setFrame({ kPadding, textHeight, textWidth, message->bounds().height() });
        text->addSubview(message);
        textHeight += message->bounds().height();
    }
    textHeight += kMargin;
    text->setContentSize({ kWidth, textHeight });
    box->addSubview(text);
    m_text_view = text;

    // Filled by button index, not by display order, so buttonViewAtIndex matches the delegate's
    // indexes.
    m_button_views.assign(m_buttons.size(), nullptr);
    auto buttons = View::make();
    // Captures the raw alert pointer only for building; the tap handler inside uses a weak one.
    auto makeButton = [this](long index, const Rect& frame) {
        TextAttributes attributes;
        attributes.font = index == m_cancel_index ? Font::boldSystemFont(17) : Font::systemFont(17);
        attributes.foregroundColor = kButtonColor;
        auto button = ChromeButton::make(m_buttons[size_t(index)], attributes);
        button->setHighlightColor(kPressedColor);
        button->setFrame(frame);
        std::weak_ptr<AlertView> weak = weak_from_this();
        button->addTarget(
            [weak, index](Control&) {
                if (auto alert = weak.lock())
                    alert->buttonTapped(index);
            },
            ControlEvent::TouchUpInside);
        m_button_views[size_t(index)] = button;
        return button;
    };
    double buttonsHeight = 0;
    if (m_buttons.size() == 2) {
        // Two buttons share a row, the cancel button (or the first) left.
        const long left = m_cancel_index >= 0 ? m_cancel_index : 0;
        // With exactly two buttons the indexes are 0 and 1, so 1 − left is the other one.
        const long right = 1 - left;
        buttons->addSubview(separator({ 0, 0, kWidth, 0.5 }));
        buttons->addSubview(makeButton(left, { 0, 0, kWidth / 2, kButtonHeight }));
        buttons->addSubview(makeButton(right, { kWidth / 2, 0, kWidth / 2, kButtonHeight }));
        // The vertical divider is added after both buttons so it draws on top of them.
        buttons->addSubview(separator({ kWidth / 2, 0, 0.5, kButtonHeight }));
        buttonsHeight = kButtonHeight;
    } else {
        // Stacked, the cancel button last.
        std::vector<long> order;
        // Three buttons with cancel 0 are stacked in the order 1, 2, 0.
        for (long i = 0; i < numberOfButtons(); ++i)
            if (i != m_cancel_index)
                order.push_back(i);
        if (m_cancel_index >= 0)
            order.push_back(m_cancel_index);
        for (long index : order) {
            // Each button gets a hairline above it, separating it from the text or the button
            // before.
            buttons->addSubview(separator({ 0, buttonsHeight, kWidth, 0.5 }));
            buttons->addSubview(makeButton(index, { 0, buttonsHeight, kWidth, kButtonHeight }));
            buttonsHeight += kButtonHeight;
        }
    }
    box->addSubview(buttons);
    m_overlay->addSubview(box);

    // Fitted again whenever the window changes size (a turn of the device).
    std::weak_ptr<View> weakBox = box, weakText = text, weakButtons = buttons;
    // Heights are captured by value; the views only weakly, so fit does nothing once they are
    // gone.
    overlay->fit = [weakBox, weakText, weakButtons, textHeight, buttonsHeight](const Rect& area) {
        auto box = weakBox.lock();
        auto text = std::static_pointer_cast<ScrollView>(weakText.lock());
        auto buttons = weakButtons.lock();
        if (!box || !text || !buttons)
            return;
        // The text gets what the window leaves above the buttons, but at least one button's
        // height; a 480-point window with three buttons (132) leaves 480 − 40 − 132 = 308.
        const double room = std::max(kButtonHeight, area.height() - 2 * kScreenMargin - buttonsHeight);
        const double shown = std::min(textHeight, room);
        text->setFrame({ 0, 0, kWidth, shown });
        text->setScrollEnabled(textHeight > shown);
        // A shorter frame after a resize can leave the old offset past the end; it is clamped back
        // into range.
        text->setContentOffset(text->clampedOffset(text->contentOffset()));
        buttons->setFrame({ 0, shown, kWidth, buttonsHeight });
        const double height = shown + buttonsHeight;
        // The box is centred both ways in the overlay.
        box->setFrame({ (area.width() - kWidth) / 2, (area.height() - height) / 2, kWidth, height });
    };
    overlay->fit(bounds);
    // Starts fully transparent and fades to opaque over kFadeDuration after being added to the
    // window.
    m_overlay->setAlpha(0);
    window->addSubview(m_overlay);
    View::animate(kFadeDuration, [overlay] { overlay->setAlpha(1); });
}

// Enter presses the button drawn in bold (the cancel button, else the
// first). Escape declines: of two buttons the one not in bold, else the
// cancel button, else the only one.
void AlertView::keyPressed(KeyCommand command)
{
    if (m_closing || m_buttons.empty())
        return;
    // Three buttons without a cancel button: Enter presses 0 and Escape finds no index, so nothing
    // happens.
    const long boldIndex = m_cancel_index >= 0 ? m_cancel_index : 0;
    long index = -1;
    if (command == KeyCommand::Accept)
        index = boldIndex;
    else if (command == KeyCommand::Cancel && m_buttons.size() == 2)
        index = 1 - boldIndex;
    else if (command == KeyCommand::Cancel)
        index = m_cancel_index >= 0 ? m_cancel_index : (m_buttons.size() == 1 ? 0 : -1);
    if (index >= 0)
        buttonTapped(index);
}

void AlertView::buttonTapped(long index)
{
    if (m_closing)
        return;
    // Holds the alert while the delegate runs and while close removes it from the queue, which may
    // drop its last owner.
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->clickedButtonAtIndex(*this, index);
    close(index, true);
}

void AlertView::dismissWithClickedButtonIndex(long index, bool animated)
{
    KIT_ASSERT_MAIN_THREAD();
    close(index, animated);
}

void AlertView::close(long index, bool animated)
{
    auto& alerts = queue();
    const bool queued = std::find(alerts.begin(), alerts.end(), shared_from_this()) != alerts.end();
    // Ignores a second close, and an alert neither waiting nor shown; a waiting alert without an
    // overlay skips the fade and finishes at once.
    if (m_closing || (!queued && !m_overlay))
        return;
    m_closing = true;
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->willDismissWithButtonIndex(*this, index);
    if (m_overlay && animated) {
        auto overlay = m_overlay;
        // No more taps or keys reach the buttons during the fade.
        overlay->setUserInteractionEnabled(false);
        View::animate(
            kFadeDuration, [overlay] { overlay->setAlpha(0); }, [keep, index](bool) { keep->finishClose(index); });
    } else {
        finishClose(index);
    }
}

void AlertView::finishClose(long index)
{
    if (!m_closing)
        return;
    m_closing = false; // before removing animations, whose completion comes back here
    auto keep = shared_from_this();
    if (m_overlay) {
        // Removing the animations may run the fade's completion, which returns at once because
        // m_closing is already false.
        m_overlay->removeAllAnimations();
        m_overlay->removeFromSuperview();
        m_overlay.reset();
    }
    m_button_views.clear();
    m_text_view.reset();
    auto& alerts = queue();
    // Only closing the alert that was on screen brings up the next one; closing a waiting alert
    // does not.
    const bool wasShown = !alerts.empty() && alerts.front() == keep;
    std::erase(alerts, keep);
    if (auto d = delegate())
        d->didDismissWithButtonIndex(*this, index);
    // The next waiting alert comes up (each that cannot leaves the queue).
    while (wasShown && !alerts.empty() && !alerts.front()->isVisible()) {
        auto next = alerts.front();
        next->present();
        if (!next->isVisible() && !alerts.empty() && alerts.front() == next)
            alerts.pop_front();
    }
}

} // namespace kit
