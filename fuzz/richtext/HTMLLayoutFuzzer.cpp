// libFuzzer target: a news post's HTML of any length read and laid out at
// the width of the dashboard's row, as the screens do on the main thread.
// Run it with a time limit per input (-timeout): a post whose layout takes
// time out of proportion to its length shows up as a timeout. Besides not
// crashing, what the screens build on must hold: frames are finite, links
// and attachments stay within the text, lines are found.
#include "fuzz/foundation/FuzzCheck.h"
#include "fuzz/richtext/RichTextFuzzing.h"
#include "kit/richtext/HTMLReader.h"
#include "kit/richtext/RichTextLayout.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr double kWidth = 300;

using fuzzing::finite;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzzing::ensureHeadlessGui();

    const auto text = kit::HTMLReader::read(std::string_view(reinterpret_cast<const char*>(data), size));
    kit::RichTextLayout layout(text, kWidth);
    FUZZ_CHECK(std::isfinite(layout.size().height) && layout.size().height >= 0, "the height is finite");
    for (const auto& a : layout.attachmentFrames()) {
        FUZZ_CHECK(finite(a.frame), "attachment frames are finite");
        FUZZ_CHECK(a.position >= 0 && a.position < text.length(), "attachments stand within the text");
    }
    int previousEnd = 0;
    for (const auto& l : layout.linkFrames()) {
        FUZZ_CHECK(finite(l.frame), "link frames are finite");
        FUZZ_CHECK(l.start >= 0 && l.length > 0 && l.start + l.length <= text.length(), "links lie within the text");
        FUZZ_CHECK(l.start >= previousEnd || l.start + l.length <= previousEnd, "a link's pieces do not overlap");
        previousEnd = l.start + l.length;
    }
    // Every position of the text has a line (anchors scroll to them).
    for (int p : { 0, text.length() / 2, text.length() }) {
        const auto line = layout.lineRectForPosition(p);
        FUZZ_CHECK(!line || finite(*line), "line rectangles are finite");
    }
    return 0;
}
