#pragma once

#include "kit/foundation/URL.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/TextDrawing.h"
#include "kit/richtext/TextAttachment.h"

#include <QFont>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// A font as a style sheet names it: a family (an application font name,
// a free font's family or a generic "serif", "sans-serif", "monospace"),
// a size in points and the two variations HTML asks for.
struct RichTextFont {
    std::string family { "serif" };
    double size { 12 };
    bool bold { false };
    bool italic { false };

    QFont toQFont() const;
    bool operator==(const RichTextFont&) const = default;
};

// How one paragraph sits: spacing in points around it, indents, line
// height (none: the fonts' own), alignment.
struct RichTextParagraphStyle {
    double marginTop { 0 };
    double marginBottom { 0 };
    double marginLeft { 0 };
    double marginRight { 0 };
    double firstLineIndent { 0 };
    std::optional<double> lineHeight {};
    TextAlignment alignment { TextAlignment::Natural };

    bool operator==(const RichTextParagraphStyle&) const = default;
};

// Middle applies to attachments: centred on the text's x-height.
enum class RichTextBaseline { Normal, Superscript, Subscript, Middle };

// The attributes of one character of an HTML text.
struct RichTextAttributes {
    RichTextFont font {};
    Color color { Color::black() };
    std::optional<Color> backgroundColor {};
    bool underline { false };
    bool strikethrough { false };
    RichTextBaseline baseline { RichTextBaseline::Normal };
    // A link: its URL and an identifier shared by every character (and
    // picture) of the one link element, so its pieces can act together.
    std::optional<URL> linkURL {};
    std::string linkIdentifier {};
    // Set on the object-replacement character that stands for it.
    std::shared_ptr<TextAttachment> attachment {};
    // The paragraph the character belongs to; shared by its characters.
    std::shared_ptr<const RichTextParagraphStyle> paragraphStyle {};

    bool operator==(const RichTextAttributes& o) const;
};

// Text with attributes over ranges, as the HTML reader makes it.
// Paragraphs end with "\n"; a line break inside a paragraph is U+2028; an
// attachment is U+FFFC. Indexes count UTF-16 code units.
class RichTextString {
public:
    static constexpr char16_t kParagraphSeparator = u'\n';
    static constexpr char16_t kLineSeparator = u'\u2028';
    static constexpr char16_t kObjectReplacement = u'\uFFFC';

    struct Run {
        int start { 0 };
        int length { 0 };
        RichTextAttributes attributes;
    };
    struct Anchor {
        std::string name;
        int position { 0 };
    };

    RichTextString() = default;

    const QString& qstring() const { return m_text; }
    std::string string() const { return m_text.toStdString(); }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }
    // The text for a reader: attachments left out, line breaks as "\n".
    std::string plainText() const;

    void append(const QString& text, const RichTextAttributes& attributes);
    void append(const RichTextString& other);
    // Attributes of the character at `index` (defaults when out of range).
    RichTextAttributes attributesAt(int index) const;
    const std::vector<Run>& runs() const { return m_runs; }
    // The part in [start, start + length), clamped to the text.
    RichTextString substring(int start, int length) const;

    // Named positions (<a name>, id attributes), in text order.
    const std::vector<Anchor>& anchors() const { return m_anchors; }
    void addAnchor(std::string name, int position) { m_anchors.push_back({ std::move(name), position }); }
    std::optional<int> positionOfAnchor(const std::string& name) const;

    // Every attachment, in text order.
    std::vector<std::shared_ptr<TextAttachment>> attachments() const;

private:
    QString m_text;
    std::vector<Run> m_runs;
    std::vector<Anchor> m_anchors;
};

} // namespace kit
