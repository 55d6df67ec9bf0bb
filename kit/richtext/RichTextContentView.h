#pragma once

#include "kit/graphics/Image.h"
#include "kit/richtext/RichTextContentViewDelegate.h"
#include "kit/richtext/RichTextLayout.h"
#include "kit/richtext/RichTextString.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kit {

// Lays a RichTextString out in its width and draws it; asks its delegate
// for views to place over attachments and links, and keeps them in place
// as long as the layout holds. The layout is made again when the text or
// the width changes, or on relayoutText().
class RichTextContentView : public View {
public:
    static std::shared_ptr<RichTextContentView> make(const Rect& frame = {});

    const RichTextString& attributedString() const { return m_text; }
    void setAttributedString(RichTextString text);

    std::weak_ptr<RichTextContentViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<RichTextContentViewDelegate> delegate);

    // Whether the view draws the pictures of image attachments itself (a
    // delegate's views cover them otherwise).
    bool shouldDrawImages() const { return m_draw_images; }
    void setShouldDrawImages(bool on);

    // Drops the layout (attachment sizes may have changed) and lays out
    // again at once, asking the delegate for fresh views.
    void relayoutText();

    // The layout at the current width (made on demand).
    const RichTextLayout& layout();
    // The size the whole text needs at `width`.
    Size suggestedFrameSizeToFitEntireString(double width);

    // Attachments of the laid-out text that pass `predicate`, in text order.
    std::vector<std::shared_ptr<TextAttachment>> attachmentsMatching(
        const std::function<bool(const TextAttachment&)>& predicate) const;
    std::vector<std::shared_ptr<TextAttachment>> attachmentsWithContentURL(const URL& url) const;

    // A picture of the text within `frame` (this view's coordinates), drawn
    // normally or with links pressed; at the screen's scale.
    std::shared_ptr<Image> contentImageWithBounds(const Rect& frame, bool highlightLinks);

    // The views the delegate gave for the current layout.
    const std::vector<std::shared_ptr<View>>& customViews() const { return m_custom_views; }

    Size sizeThatFits(const Size& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter& painter, const Rect& rect) override;
    bool drawsContent() const override { return true; }

protected:
    RichTextContentView() = default;

private:
    void removeCustomViews();
    void placeCustomViews();

    RichTextString m_text;
    std::weak_ptr<RichTextContentViewDelegate> m_delegate;
    bool m_draw_images { false };
    mutable std::unique_ptr<RichTextLayout> m_layout;
    // The size at the last width measured without a layout kept.
    mutable std::optional<std::pair<double, Size>> m_measured;
    bool m_views_placed { false };
    unsigned m_generation { 0 };
    std::vector<std::shared_ptr<View>> m_custom_views;
};

} // namespace kit
