#pragma once

#include "kit/ui/TextInput.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace kit {

class Label;

// The message box of the feedback form: a framed area that shows what was
// typed, or a grey hint while it is empty. A tap makes it the first
// responder, which is where typed text goes (insertText, deleteBackward).
class SupportMessageView : public View, public TextInput {
public:
    static constexpr size_t kMaxLength = 5000; // characters

    static std::shared_ptr<SupportMessageView> make(const Rect& frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    // Called after every change of the text.
    void setTextChangedHandler(std::function<void(SupportMessageView&)> handler) { m_changed = std::move(handler); }

    // Typing: text beyond kMaxLength characters is dropped; deleting takes
    // away the last character (not the last byte).
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    bool canBecomeFirstResponder() const override { return true; }
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void layoutSubviews() override;

protected:
    SupportMessageView() = default;

private:
    void build();
    void update();

    std::string m_text;
    std::string m_placeholder;
    std::shared_ptr<Label> m_label;
    std::function<void(SupportMessageView&)> m_changed;
};

} // namespace kit
