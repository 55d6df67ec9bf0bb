#include "fuzz/richtext/HTMLRichTextEntry.h"

#include "kit/platform/GuiSetup.h"
#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextLayout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool finite(const kit::Rect& r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

} // namespace

int fuzzHTMLRichText(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        kit::platform::ensureGuiApplication();
        return true;
    }();
    (void)ready;

    const auto text = kit::HTMLReader::read(std::string_view(reinterpret_cast<const char*>(data), size));
    int next = 0, objects = 0;
    for (const auto& run : text.runs()) {
        check(run.start == next && run.length > 0, "runs cover the text in order");
        next += run.length;
        if (run.attributes.attachment) {
            check(run.length == 1, "an attachment is one character");
            check(text.qstring()[run.start] == QChar(kit::RichTextString::kObjectReplacement),
                  "an attachment stands on an object-replacement character");
            ++objects;
        }
    }
    check(next == text.length(), "runs reach the end");
    check(int(text.qstring().count(QChar(kit::RichTextString::kObjectReplacement))) == objects,
          "every object-replacement character is an attachment");
    for (const auto& anchor : text.anchors())
        check(anchor.position >= 0 && anchor.position <= text.length(), "anchors lie within the text");
    check(text.plainText().find("\xEF\xBF\xBC") == std::string::npos, "plain text has no attachments");

    // Hostile sizes are clamped by the reader; bound the layout's work too.
    if (text.length() > 20000)
        return 0;
    kit::RichTextLayout layout(text, 320);
    check(std::isfinite(layout.size().height) && layout.size().height >= 0, "finite height");
    for (const auto& a : layout.attachmentFrames())
        check(finite(a.frame), "finite attachment frames");
    for (const auto& l : layout.linkFrames()) {
        check(finite(l.frame), "finite link frames");
        check(l.start >= 0 && l.length > 0 && l.start + l.length <= text.length(), "link ranges within the text");
    }
    return 0;
}
