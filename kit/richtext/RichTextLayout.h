#pragma once

#include "kit/graphics/Rect.h"
#include "kit/richtext/RichTextString.h"

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QString;
class QTextDocument;

namespace kit {

// A RichTextString laid out in a width (a QTextDocument does the line
// breaking): its height, where each attachment and each piece of a link
// sits, where anchors are, and drawing. Positions are in points from the
// top left of the text. Needs the Qt GUI application (fonts).
class RichTextLayout {
public:
    struct AttachmentFrame {
        std::shared_ptr<TextAttachment> attachment;
        int position { 0 };
        Rect frame;
    };
    // One line's part of one link; a link broken over lines has several.
    struct LinkFrame {
        int start { 0 };
        int length { 0 };
        Rect frame;
    };

    // Attachments are laid out no wider than their paragraph's column nor
    // than `maxAttachmentWidth`, in their own proportions, whatever size
    // they ask for: the text has no room to the side to show more.
    RichTextLayout(const RichTextString& text, double width,
                   double maxAttachmentWidth = std::numeric_limits<double>::infinity());
    ~RichTextLayout();
    RichTextLayout(const RichTextLayout&) = delete;
    RichTextLayout& operator=(const RichTextLayout&) = delete;

    double width() const { return m_width; }
    // The width and the height the text takes, in whole points.
    Size size() const { return m_size; }

    const std::vector<AttachmentFrame>& attachmentFrames() const { return m_attachments; }
    const std::vector<LinkFrame>& linkFrames() const { return m_links; }
    // The line that holds a character: its top and height.
    std::optional<Rect> lineRectForPosition(int position) const;

    // Draws what falls into `clip`. Pictures of image attachments are drawn
    // only with `drawImages`; `highlightLinks` draws links as pressed.
    void draw(QPainter& painter, const Rect& clip, bool drawImages, bool highlightLinks) const;

    // The colour behind pressed links.
    static constexpr Color kLinkHighlightColor { 0, 0, 0, 0.25 };

    // The part of `rect` (in the painter's coordinates) that can reach the
    // painter's device, inside its clip; empty when none can. What lies
    // outside need not be drawn, nor made ready to be drawn.
    static Rect paintablePart(const QPainter& painter, const Rect& rect);

private:
    void build(const RichTextString& text);
    void measure(const RichTextString& text);
    // Long words: where zero-width spaces go (before which characters of
    // the text), the text of a run with them, and positions both ways.
    void breakLongWords(const RichTextString& text, int start, int end, double lineWidth);
    QString withBreaks(const QString& s, int a, int b) const;
    int documentPosition(int position) const;
    int textPosition(int documentPosition) const;

    double m_width { 0 };
    double m_max_attachment_width { 0 };
    Size m_size;
    // The laid-out size of the attachment at each text position.
    std::map<int, Size> m_attachment_sizes;
    std::unique_ptr<QTextDocument> m_document;
    std::vector<AttachmentFrame> m_attachments;
    std::vector<LinkFrame> m_links;
    std::vector<int> m_breaks; // sorted
};

} // namespace kit
