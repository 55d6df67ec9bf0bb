/*
 * Reads the fuzz bytes as HTML into rich text, checks the text itself (runs, attachments, anchors,
 * plain text), then lays short texts out and checks the geometry. The headless GUI is started
 * before anything is read, since rich text is measured with the GUI's fonts.
 */
#include "fuzz/richtext/HTMLRichTextEntry.h"

#include "fuzz/foundation/FuzzCheck.h"
#include "fuzz/richtext/RichTextFuzzing.h"

#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextLayout.h"

#include <string_view>

namespace {

using fuzzing::finite;

} // namespace

int fuzzHTMLRichText(const uint8_t* data, size_t size)
{
    fuzzing::ensureHeadlessGui();

    const auto text = kit::HTMLReader::read(std::string_view(reinterpret_cast<const char*>(data), size));
    // next is where the following run must begin; objects counts attachment runs so the total can
    // be matched against the object-replacement characters in the string.
    int next = 0, objects = 0;
    for (const auto& run : text.runs()) {
        // A run starting anywhere but next would leave a gap or an overlap: runs (0,3) then (3,2)
        // pass and leave next at 5.
        FUZZ_CHECK(run.start == next && run.length > 0, "runs cover the text in order");
        next += run.length;
        if (run.attributes.attachment) {
            FUZZ_CHECK(run.length == 1, "an attachment is one character");
            FUZZ_CHECK(text.qstring()[run.start] == QChar(kit::RichTextString::kObjectReplacement),
                       "an attachment stands on an object-replacement character");
            ++objects;
        }
    }
    FUZZ_CHECK(next == text.length(), "runs reach the end");
    // Together with the per-run check, this makes attachments and object-replacement characters
    // match one to one; a stray one outside an attachment run would make the count exceed objects.
    FUZZ_CHECK(int(text.qstring().count(QChar(kit::RichTextString::kObjectReplacement))) == objects,
               "every object-replacement character is an attachment");
    for (const auto& anchor : text.anchors())
        FUZZ_CHECK(anchor.position >= 0 && anchor.position <= text.length(), "anchors lie within the text");
    // Checked on the plain text rather than the QString, so flattening the text must drop its
    // attachments.
    FUZZ_CHECK(text.plainText().find("\xEF\xBF\xBC") == std::string::npos, "plain text has no attachments");

    // Hostile sizes are clamped by the reader; bound the layout's work too.
    if (text.length() > 20000)
        return 0;
    // Laid out at 320 wide; only finiteness and link ranges are checked here, not the order of
    // link pieces or line rectangles.
    kit::RichTextLayout layout(text, 320);
    FUZZ_CHECK(std::isfinite(layout.size().height) && layout.size().height >= 0, "finite height");
    for (const auto& a : layout.attachmentFrames())
        FUZZ_CHECK(finite(a.frame), "finite attachment frames");
    for (const auto& l : layout.linkFrames()) {
        FUZZ_CHECK(finite(l.frame), "finite link frames");
        FUZZ_CHECK(l.start >= 0 && l.length > 0 && l.start + l.length <= text.length(), "link ranges within the text");
    }
    return 0;
}
