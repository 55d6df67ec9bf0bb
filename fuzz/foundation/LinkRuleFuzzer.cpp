// libFuzzer target: the rule that decides which links from feeds, posts and
// notices may be opened, loaded or embedded in a web view (the short player
// page, a post's links and frames, the dashboard rows, notices). It is held
// to a second reading of the scheme written the way a browser's URL parser
// walks the text, one character at a time, skipping what it skips.
#include "fuzz/foundation/FuzzCheck.h"
#include "kit/foundation/URL.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool isC0OrSpace(unsigned char c)
{
    return c <= 0x20;
}
bool isTabOrNewline(char c)
{
    return c == '\t' || c == '\n' || c == '\r';
}
bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The scheme start and scheme states: the text between its trimmed ends,
// tabs and line breaks passed over wherever they stand.
std::optional<std::string> referenceScheme(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && isC0OrSpace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isC0OrSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string buffer;
    bool started = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (isTabOrNewline(c))
            continue;
        if (!started) {
            if (!isAlpha(c))
                return std::nullopt;
            started = true;
            buffer += char(c | 0x20);
            continue;
        }
        if (c == ':')
            return buffer;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        buffer += isAlpha(c) ? char(c | 0x20) : c;
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto scheme = kit::browserLinkScheme(text);
    FUZZ_CHECK(scheme == referenceScheme(text), "the scheme is the one a browser reads");
    const bool web = kit::isWebLink(text);
    FUZZ_CHECK(web == (scheme && (*scheme == "http" || *scheme == "https")), "only http and https are web links");

    const std::string cleaned = kit::browserLinkText(text);
    FUZZ_CHECK(cleaned.find_first_of("\t\n\r") == std::string::npos, "no tab or line break is left");
    FUZZ_CHECK(cleaned.empty()
                   || (!isC0OrSpace(static_cast<unsigned char>(cleaned.front()))
                       && !isC0OrSpace(static_cast<unsigned char>(cleaned.back()))),
               "no control or space is left at either end");
    FUZZ_CHECK(kit::browserLinkText(cleaned) == cleaned, "reading a read link changes nothing");
    FUZZ_CHECK(kit::browserLinkScheme(cleaned) == scheme, "the read link has the same scheme");
    if (web) {
        // What passes starts, once read, with its scheme and a colon.
        FUZZ_CHECK(cleaned.size() > scheme->size() && cleaned[scheme->size()] == ':',
                   "a web link starts with its scheme");
        // And a URL made of it keeps that scheme.
        if (auto url = kit::URL::parse(cleaned))
            FUZZ_CHECK(url->scheme() == scheme, "a parsed web link keeps its scheme");
    }
    return 0;
}
