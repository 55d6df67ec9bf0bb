/*
 * Builds a modal sheet from a dimming overlay added to the view's window. A panel of rounded
 * groups slides up from the bottom: the title and ordinary buttons in one group, the cancel button
 * alone below. A file-level list holds every shown sheet, keeping it alive until finishClose
 * removes it. Taps on buttons, taps on the dimmed area and Escape go through buttonTapped, which
 * tells the delegate and then calls close. close, like dismissWithClickedButtonIndex, slides the
 * panel away, and finishClose tears down the views and sends the final delegate call.
 */
#include "kit/ui/ActionSheet.h"

#include "kit/foundation/ProcessState.h"
#include "kit/ui/ChromeButton.h"
#include "kit/ui/Label.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Window.h"

#include <vector>

namespace kit {

namespace {

constexpr Color kDimming { 0, 0, 0, 0.4 };
constexpr Color kSeparatorColor { 0, 0, 0, 0.2 };
constexpr Color kButtonColor = Color::rgb255(0, 122, 255);
constexpr Color kDestructiveColor = Color::rgb255(255, 59, 48);
constexpr double kInset = 8; // around the groups
constexpr double kRadius = 4;

// The sheets on screen; each keeps itself alive until it is dismissed.
std::vector<std::shared_ptr<ActionSheet>>& shown()
{
    static std::vector<std::shared_ptr<ActionSheet>> sheets;
    return sheets;
}

// On a reset at the Screens stage, this drops the references that keep shown sheets alive.
const ProcessStateReset g_reset_sheets { ResetOrder::Screens, [] { shown().clear(); } };

// The dimmed area: a tap on it counts as the cancel button.
class SheetOverlay : public View {
public:
    static std::shared_ptr<SheetOverlay> make(const Rect& frame, std::function<void()> onTap)
    {
        auto view = create<SheetOverlay>();
        view->initFrame(frame);
        view->m_on_tap = std::move(onTap);
        return view;
    }
    void touchesEnded(const TouchSet&, const Event&) override
    {
        if (m_on_tap)
            m_on_tap();
    }
    void touchesBegan(const TouchSet&, const Event&) override { }
    void touchesMoved(const TouchSet&, const Event&) override { }
    // Escape counts as the cancel button too; the sheet is modal, so it
    // keeps every other key from the screen behind it.
    bool handleKeyCommand(KeyCommand command) override
    {
        if (command == KeyCommand::Cancel && m_on_tap)
            m_on_tap();
        return true;
    }

private:
    std::function<void()> m_on_tap;
};

} // namespace

std::shared_ptr<ActionSheet> ActionSheet::make(std::optional<std::string> title,
                                               std::weak_ptr<ActionSheetDelegate> delegate,
                                               std::optional<std::string> cancelButtonTitle,
                                               std::optional<std::string> destructiveButtonTitle,
                                               std::vector<std::string> otherButtonTitles)
{
    auto sheet = std::shared_ptr<ActionSheet>(new ActionSheet());
    sheet->m_title = std::move(title);
    sheet->m_delegate = std::move(delegate);
    // Adding in this order fixes the indexes. For example, cancel "Cancel", destructive "Delete"
    // and others {"A", "B"} give Delete 0, A 1, B 2 and Cancel 3.
    if (destructiveButtonTitle)
        sheet->m_destructive_index = sheet->addButtonWithTitle(std::move(*destructiveButtonTitle));
    for (auto& t : otherButtonTitles)
        sheet->addButtonWithTitle(std::move(t));
    if (cancelButtonTitle)
        sheet->m_cancel_index = sheet->addButtonWithTitle(std::move(*cancelButtonTitle));
    return sheet;
}

ActionSheet::~ActionSheet() = default;

long ActionSheet::addButtonWithTitle(std::string title)
{
    m_buttons.push_back(std::move(title));
    return long(m_buttons.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(long index) const
{
    return index >= 0 && index < numberOfButtons() ? m_buttons[size_t(index)] : std::string();
}

void ActionSheet::setCancelButtonIndex(long index)
{
    // An out-of-range index resets the setting to -1 rather than keeping the old value.
    m_cancel_index = index >= 0 && index < numberOfButtons() ? index : -1;
}

void ActionSheet::setDestructiveButtonIndex(long index)
{
    m_destructive_index = index >= 0 && index < numberOfButtons() ? index : -1;
}

std::shared_ptr<View> ActionSheet::buttonViewAtIndex(long index) const
{
    return index >= 0 && size_t(index) < m_button_views.size() ? m_button_views[size_t(index)] : nullptr;
}

void ActionSheet::showInView(const std::shared_ptr<View>& view)
{
    KIT_ASSERT_MAIN_THREAD();
    auto window = view ? view->window() : nullptr;
    // Returns when the view is in no window or the sheet is already visible, so a second show adds
    // neither a second overlay nor a second entry in the shown list.
    if (!window || isVisible())
        return;
    shown().push_back(shared_from_this());

    // Automatic and Default both take the light colours.
    const bool dark = m_style == Style::BlackOpaque || m_style == Style::BlackTranslucent;
    const Color groupColor = dark ? Color(0.12, 0.12, 0.12, m_style == Style::BlackOpaque ? 1.0 : 0.9)
                                  : Color(0.97, 0.97, 0.97, 1);
    const Color textColor = dark ? Color::white() : kButtonColor;
    const Color pressedColor = dark ? Color(0.3, 0.3, 0.3, 1) : Color(0.85, 0.85, 0.85, 1);

    const Rect bounds = window->bounds();
    std::weak_ptr<ActionSheet> weak = weak_from_this();
    m_overlay = SheetOverlay::make(bounds, [weak] {
        // Without a cancel button, a tap on the dimmed area does nothing.
        if (auto sheet = weak.lock(); sheet && sheet->m_cancel_index >= 0)
            sheet->buttonTapped(sheet->m_cancel_index);
    });
    m_overlay->setBackgroundColor(kDimming);
    m_overlay->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);

    const double width = bounds.width() - 2 * kInset;
    m_button_views.assign(m_buttons.size(), nullptr);
    // Each button captures its index and a weak pointer, so a tap after the sheet is gone is
    // ignored. m_button_views keeps each view at its button index. The cancel button is bold and
    // the destructive one red.
    auto makeButton = [&](long index, double y, View& group) {
        TextAttributes attributes;
        attributes.font = index == m_cancel_index ? Font::boldSystemFont(20) : Font::systemFont(20);
        attributes.foregroundColor = index == m_destructive_index ? kDestructiveColor : textColor;
        auto button = ChromeButton::make(m_buttons[size_t(index)], attributes);
        button->setHighlightColor(pressedColor);
        button->setFrame({ 0, y, width, kButtonHeight });
        button->addTarget(
            [weak, index](Control&) {
                if (auto sheet = weak.lock())
                    sheet->buttonTapped(index);
            },
            ControlEvent::TouchUpInside);
        // A hairline goes above every button except the first in its group. When a title sits
        // above, the first button gets one too, because y then equals the title height.
        if (y > 0) {
            auto line = View::make({ 0, y, width, 0.5 });
            line->setBackgroundColor(kSeparatorColor);
            group.addSubview(line);
        }
        group.addSubview(button);
        m_button_views[size_t(index)] = button;
    };
    auto makeGroup = [&] {
        auto group = View::make();
        group->setBackgroundColor(groupColor);
        group->setCornerRadius(kRadius);
        group->setClipsToBounds(true);
        return group;
    };

    // The choices (and the title) in one group, the cancel button alone
    // in a second one below.
    auto choices = makeGroup();
    double y = 0;
    if (m_title && !m_title->empty()) {
        auto label = Label::make();
        label->setText(*m_title);
        label->setFont(Font::systemFont(13));
        label->setTextColor(dark ? Color::lightGrey() : Color::grey());
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setBackgroundColor(std::nullopt);
        // The title row is its text height plus 28 points, inset 16 points on each side.
        const double h = label->sizeThatFits({ width - 32, 0 }).height + 28;
        label->setFrame({ 16, 0, width - 32, h });
        choices->addSubview(label);
        y = h;
    }
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i == m_cancel_index)
            continue;
        makeButton(i, y, *choices);
        y += kButtonHeight;
    }
    double panelHeight = 0;
    m_panel = View::make();
    m_panel->setBackgroundColor(std::nullopt);
    // Example without a title: three ordinary buttons end at y 132, so the height becomes 140
    // including the gap. The cancel group sits at 140 and the total is 192. The panel then starts
    // 192 points above the window's bottom, leaving 8 points under the cancel button.
    if (y > 0) {
        choices->setFrame({ 0, 0, width, y });
        m_panel->addSubview(choices);
        panelHeight = y + kInset;
    }
    if (m_cancel_index >= 0) {
        auto cancel = makeGroup();
        makeButton(m_cancel_index, 0, *cancel);
        cancel->setFrame({ 0, panelHeight, width, kButtonHeight });
        m_panel->addSubview(cancel);
        panelHeight += kButtonHeight + kInset;
    }
    const Rect panelFrame { kInset, bounds.height() - panelHeight, width, panelHeight };
    m_panel->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    m_overlay->addSubview(m_panel);
    window->addSubview(m_overlay);

    auto panel = m_panel;
    // The panel starts one panel height lower, just below the window's bottom, and slides up to
    // its final frame.
    panel->setFrame(panelFrame.offsetBy(0, panelHeight));
    View::animate(kSlideDuration, [panel, panelFrame] { panel->setFrame(panelFrame); });
}

void ActionSheet::buttonTapped(long index)
{
    if (m_closing || !isVisible())
        return;
    // Keeps the sheet alive through the delegate call, which may drop other references to it.
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->clickedButtonAtIndex(*this, index);
    close(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(long index, bool animated)
{
    KIT_ASSERT_MAIN_THREAD();
    close(index, animated);
}

void ActionSheet::close(long index, bool animated)
{
    // Stops a second close while one is animating, and ignores sheets that are not shown.
    if (m_closing || !isVisible())
        return;
    m_closing = true;
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->willDismissWithButtonIndex(*this, index);
    if (animated) {
        auto overlay = m_overlay;
        auto panel = m_panel;
        // Touches are off during the slide-out, so no button or overlay tap can start another
        // close.
        overlay->setUserInteractionEnabled(false);
        const Rect frame = panel->frame();
        View::animate(
            kSlideDuration,
            [overlay, panel, frame] {
                panel->setFrame(frame.offsetBy(0, frame.height()));
                overlay->setAlpha(0);
            },
            [keep, index](bool) { keep->finishClose(index); });
    } else {
        finishClose(index);
    }
}

void ActionSheet::finishClose(long index)
{
    if (!m_closing)
        return;
    m_closing = false; // before removing animations, whose completion comes back here
    auto keep = shared_from_this();
    m_overlay->removeAllAnimations();
    m_panel->removeAllAnimations();
    m_overlay->removeFromSuperview();
    m_overlay.reset();
    m_panel.reset();
    m_button_views.clear();
    // After this erase, keep still holds the sheet while didDismissWithButtonIndex runs.
    std::erase(shown(), keep);
    if (auto d = delegate())
        d->didDismissWithButtonIndex(*this, index);
}

} // namespace kit
