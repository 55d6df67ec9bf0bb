#pragma once

#include <string>
#include <vector>

namespace kit::testing {

// Links as a hostile feed, post or notice may write them, for every place
// that opens, loads or embeds a link from outside: a browser drops ASCII
// tabs and line breaks anywhere and C0 controls and spaces at both ends,
// and reads the scheme without regard to case, so only what it would read
// as http or https may pass.
struct HostileLink {
    // As written inside an XML or HTML attribute: character references
    // are decoded by the reader.
    std::string markup;
    // What a JSON notice carries, and what a reader of the markup hands on
    // (an XML reader drops the control characters XML does not allow).
    std::string text;
    bool web;
};

inline const std::vector<HostileLink>& hostileLinks()
{
    static const std::vector<HostileLink> links {
        { "http://video.test/embed/plain", "http://video.test/embed/plain", true },
        { "HtTpS://video.test/embed/mixed-case", "HtTpS://video.test/embed/mixed-case", true },
        { "  https://video.test/embed/leading-spaces", "  https://video.test/embed/leading-spaces", true },
        { "ht&#9;tp://video.test/embed/tab-in-scheme", "ht\ttp://video.test/embed/tab-in-scheme", true },
        { "JaVaScRiPt:alert(1)", "JaVaScRiPt:alert(1)", false },
        { "java&#9;script:alert(2)", "java\tscript:alert(2)", false },
        { "java&#10;script:alert(3)", "java\nscript:alert(3)", false },
        { "java&#13;script:alert(4)", "java\rscript:alert(4)", false },
        { "&#1;&#31; javascript:alert(5)", "\x01\x1f javascript:alert(5)", false },
        { "&#106;ava&#x53;cript:alert(6)", "javaScript:alert(6)", false },
        { "javascript&amp;colon;alert(7)", "javascript&colon;alert(7)", false },
        { "vbscript:msgbox(8)", "vbscript:msgbox(8)", false },
        { "data:text/html,&lt;script&gt;alert(9)&lt;/script&gt;", "data:text/html,<script>alert(9)</script>", false },
        { "file:///etc/passwd", "file:///etc/passwd", false },
        { "example.zorvane.reader://support", "example.zorvane.reader://support", false },
    };
    return links;
}

// Text made safe to stand as the character data of an XML element (a
// post's HTML inside a feed entry).
inline std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace kit::testing
