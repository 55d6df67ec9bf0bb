// libFuzzer target: URL texts come from feeds and the notice list. Parsing
// must accept exactly what it can give back, and escaping must keep the
// promises its callers build on.
#include "fuzz/foundation/FuzzCheck.h"
#include "kit/foundation/URL.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool startsEscape(std::string_view text, std::size_t i)
{
    return i + 2 < text.size() && text[i] == '%' && isHex(text[i + 1]) && isHex(text[i + 2]);
}

// Letters, digits, "-._~", the reserved characters and whole %XX escapes.
bool onlyURLCharacters(std::string_view text)
{
    static constexpr std::string_view kept = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '%') {
            if (!startsEscape(text, i))
                return false;
            i += 2;
        } else if (!alnum && kept.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool holdsEscape(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (startsEscape(text, i))
            return true;
    return false;
}

void checkParsed(const kit::URL& url, std::string_view text)
{
    FUZZ_CHECK(url.absoluteString() == text, "a parsed URL gives back its text");
    FUZZ_CHECK(onlyURLCharacters(text), "a URL holds only URL characters");
    if (auto port = url.port())
        FUZZ_CHECK(*port >= 0 && *port <= 65535, "port in range");
    if (const auto& scheme = url.scheme())
        for (char c : *scheme)
            FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), "scheme in lower case");
    FUZZ_CHECK(url.path() == kit::percentDecode(url.percentEncodedPath()), "path is the decoded path");

    auto again = kit::URL::parse(url.absoluteString());
    FUZZ_CHECK(again.has_value(), "a URL's text parses again");
    FUZZ_CHECK(again->scheme() == url.scheme() && again->user() == url.user() && again->host() == url.host()
                   && again->port() == url.port() && again->percentEncodedPath() == url.percentEncodedPath()
                   && again->query() == url.query() && again->fragment() == url.fragment(),
               "parsing a URL's text again gives the same components");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto url = kit::URL::parse(text))
        checkParsed(*url, text);

    const std::string escaped = kit::addPercentEscapes(text);
    FUZZ_CHECK(onlyURLCharacters(escaped), "escaping leaves only URL characters");
    FUZZ_CHECK(kit::addPercentEscapes(escaped) == escaped, "escaping twice changes nothing");
    // Without escapes of its own, a text comes back whole from its escaped form.
    if (!holdsEscape(text))
        FUZZ_CHECK(kit::percentDecode(escaped) == text, "decoding undoes escaping");
    if (auto url = kit::URL::parse(escaped))
        checkParsed(*url, escaped);

    const std::string decoded = kit::percentDecode(text);
    FUZZ_CHECK(decoded.size() <= text.size(), "decoding never lengthens");

    // Any byte may appear in a local path; its file URL must hold and give
    // the path back.
    const std::string path = "/" + std::string(text);
    const kit::URL file = kit::URL::fileURL(path);
    FUZZ_CHECK(file.isFileURL(), "a file URL has the file scheme");
    FUZZ_CHECK(file.filePath().string() == path, "a file URL gives its path back");
    return 0;
}
