#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class ActionSheet;
class View;

// Told what happened to an action sheet, with the sheet's button indexes.
class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, long /*buttonIndex*/) { }
    virtual void willDismissWithButtonIndex(ActionSheet&, long /*buttonIndex*/) { }
    virtual void didDismissWithButtonIndex(ActionSheet&, long /*buttonIndex*/) { }
};

// A list of choices sliding up from the bottom of the window. Made with
// titles, the destructive button comes first, then the others, then the
// cancel button; buttons added later follow in order. The sheet keeps
// itself alive while it is shown.
class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
public:
    enum class Style { Automatic, Default, BlackTranslucent, BlackOpaque };
    static constexpr double kButtonHeight = 44;
    static constexpr double kSlideDuration = 0.3;

    static std::shared_ptr<ActionSheet> make(std::optional<std::string> title = std::nullopt,
                                             std::weak_ptr<ActionSheetDelegate> delegate = {},
                                             std::optional<std::string> cancelButtonTitle = std::nullopt,
                                             std::optional<std::string> destructiveButtonTitle = std::nullopt,
                                             std::vector<std::string> otherButtonTitles = {});
    ~ActionSheet();

    const std::optional<std::string>& title() const { return m_title; }
    std::shared_ptr<ActionSheetDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ActionSheetDelegate> delegate) { m_delegate = std::move(delegate); }
    Style actionSheetStyle() const { return m_style; }
    void setActionSheetStyle(Style style) { m_style = style; }

    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return long(m_buttons.size()); }
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return m_cancel_index; } // -1: none
    void setCancelButtonIndex(long index);
    long destructiveButtonIndex() const { return m_destructive_index; } // -1: none
    void setDestructiveButtonIndex(long index);

    // Shown over the window that holds `view`; nothing happens when the
    // view is in no window.
    void showInView(const std::shared_ptr<View>& view);
    bool isVisible() const { return m_overlay != nullptr; }
    void dismissWithClickedButtonIndex(long index, bool animated);

    std::shared_ptr<View> overlayView() const { return m_overlay; }
    std::shared_ptr<View> buttonViewAtIndex(long index) const;

private:
    ActionSheet() = default;
    void buttonTapped(long index);
    void close(long index, bool animated);
    void finishClose(long index);

    std::optional<std::string> m_title;
    std::weak_ptr<ActionSheetDelegate> m_delegate;
    Style m_style { Style::Automatic };
    std::vector<std::string> m_buttons;
    long m_cancel_index { -1 };
    long m_destructive_index { -1 };
    std::shared_ptr<View> m_overlay;
    std::shared_ptr<View> m_panel;
    std::vector<std::shared_ptr<View>> m_button_views;
    bool m_closing { false };
};

} // namespace kit
