#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class AlertView;
class ScrollView;
class View;

// Told what happened to an alert. Indexes are the alert's button indexes:
// the cancel button is 0 when there is one, the other buttons follow in
// the order they were given.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // A button was tapped (not called for dismissWithClickedButtonIndex).
    virtual void clickedButtonAtIndex(AlertView&, long /*buttonIndex*/) { }
    virtual void willDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) { }
    // The alert is off the screen.
    virtual void didDismissWithButtonIndex(AlertView&, long /*buttonIndex*/) { }
};

// A modal message over the key window: a title, a message and buttons. The
// alert keeps itself alive while it is shown; alerts shown while another is
// up wait their turn.
class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    static constexpr double kWidth = 270;
    static constexpr double kButtonHeight = 44;
    static constexpr double kFadeDuration = 0.2;

    static std::shared_ptr<AlertView> make(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate = {},
                                           std::optional<std::string> cancelButtonTitle = std::nullopt,
                                           std::vector<std::string> otherButtonTitles = {});
    ~AlertView();

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    const std::string& message() const { return m_message; }
    void setMessage(std::string message) { m_message = std::move(message); }
    std::shared_ptr<AlertViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<AlertViewDelegate> delegate) { m_delegate = std::move(delegate); }

    long addButtonWithTitle(std::string title);
    long numberOfButtons() const { return long(m_buttons.size()); }
    // Empty for an index out of range.
    std::string buttonTitleAtIndex(long index) const;
    long cancelButtonIndex() const { return m_cancel_index; } // -1: none
    void setCancelButtonIndex(long index);
    long firstOtherButtonIndex() const;

    void show();
    bool isVisible() const { return m_overlay != nullptr; }
    // Closes the alert as if the button had been chosen, without telling
    // the delegate of a tap.
    void dismissWithClickedButtonIndex(long index, bool animated);

    // What is on screen, for tests: the overlay and a button's view.
    std::shared_ptr<View> overlayView() const { return m_overlay; }
    std::shared_ptr<View> buttonViewAtIndex(long index) const;
    // The title and message, which scroll when they need more room than
    // the window leaves above the buttons.
    std::shared_ptr<ScrollView> textView() const { return m_text_view; }

private:
    AlertView() = default;
    void present();
    void buttonTapped(long index);
    void close(long index, bool animated);
    void finishClose(long index);

    std::string m_title;
    std::string m_message;
    std::weak_ptr<AlertViewDelegate> m_delegate;
    std::vector<std::string> m_buttons;
    long m_cancel_index { -1 };
    std::shared_ptr<View> m_overlay;
    std::vector<std::shared_ptr<View>> m_button_views;
    std::shared_ptr<ScrollView> m_text_view;
    bool m_closing { false };
};

} // namespace kit
