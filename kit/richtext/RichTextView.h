#pragma once

#include "kit/richtext/RichTextContentView.h"
#include "kit/ui/ScrollView.h"

namespace kit {

// A scrolling rich text: a RichTextContentView as wide as the view less
// the horizontal content insets, as high as its text, with the scroll
// view's content size following it.
class RichTextView : public ScrollView {
public:
    static std::shared_ptr<RichTextView> make(const Rect& frame = {});

    const std::shared_ptr<RichTextContentView>& attributedTextContentView() const { return m_content; }

    const RichTextString& attributedString() const { return m_content->attributedString(); }
    void setAttributedString(RichTextString text);

    std::weak_ptr<RichTextContentViewDelegate> textDelegate() const { return m_content->delegate(); }
    void setTextDelegate(std::weak_ptr<RichTextContentViewDelegate> delegate);

    bool shouldDrawImages() const { return m_content->shouldDrawImages(); }
    void setShouldDrawImages(bool on) { m_content->setShouldDrawImages(on); }

    // Moves the offset to the resting place of the new insets, so the text
    // starts inside them.
    void setContentInset(const EdgeInsets& inset);

    // Lays the text out again (after attachment sizes changed).
    void relayoutText();

    // Scrolls so the line holding the anchor is at the top (as far as the
    // content allows). An unknown name does nothing.
    void scrollToAnchorNamed(const std::string& name, bool animated);

    std::vector<std::shared_ptr<TextAttachment>> attachmentsMatching(
        const std::function<bool(const TextAttachment&)>& predicate) const
    {
        return m_content->attachmentsMatching(predicate);
    }
    std::vector<std::shared_ptr<TextAttachment>> attachmentsWithContentURL(const URL& url) const
    {
        return m_content->attachmentsWithContentURL(url);
    }

    void layoutSubviews() override;

protected:
    RichTextView() = default;

private:
    void fitContent();
    std::shared_ptr<RichTextContentView> m_content;
};

} // namespace kit
