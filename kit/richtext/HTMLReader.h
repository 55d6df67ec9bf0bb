#pragma once

#include "kit/richtext/RichTextString.h"

#include <string_view>

namespace kit {

// Reads an HTML text (UTF-8) into a RichTextString: paragraphs with their
// spacing, headings, bold and italic, lists, line breaks, links (URL and an
// identifier per link element), anchors, and attachments for pictures,
// videos and embedded pages, styled by the text's own style sheets and
// style attributes over the defaults below.
//
// HTML texts come from outside: reading never touches the network or the
// disk, always ends, and a malformed text gives whatever can be read.
class HTMLReader {
public:
    // The defaults where the text's style leaves things open.
    static constexpr double kDefaultFontSize = 12;
    static constexpr const char* kDefaultFontFamily = "serif";
    static constexpr Color kLinkColor = Color::rgb255(0, 0, 0xEE);

    static RichTextString read(std::string_view html);
};

} // namespace kit
