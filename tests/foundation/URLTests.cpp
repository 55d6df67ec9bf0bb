/*
 * Tests URL parsing, percent escaping, file URLs and the rules for recognising web links. Parsing
 * is table driven: each row gives the expected components or marks the text invalid. Every valid
 * row must return its exact original text from absoluteString. Escaping must be idempotent and
 * produce parseable text. Link checks combine a shared list of hostile links with cases for scheme
 * extraction and cleaning.
 */
#include "kit/foundation/URL.h"
#include "tests/support/HostileLinks.h"

#include <gtest/gtest.h>

using kit::URL;

namespace {

// One row of the parse table; a row with only text and false expects parsing to fail, and the
// other fields go unused.
struct ParseCase {
    const char* text = nullptr;
    bool valid = false;
    const char* scheme = nullptr;
    const char* host = nullptr;
    int port = -1; // -1: none
    const char* path = nullptr;
    const char* query = nullptr;    // nullptr: none
    const char* fragment = nullptr; // nullptr: none
};

std::string orNone(const std::optional<std::string>& value)
{
    return value ? *value : "<none>";
}

} // namespace

TEST(URL, ParsesComponentsAndRefusesTextThatIsNoURL)
{
    const ParseCase cases[] = {
        { "https://comics.example/mobile-notifications.json", true, "https", "comics.example", -1,
          "/mobile-notifications.json", nullptr, nullptr },
        { "HTTP://Host:8080/a/b?since=1717200000#top", true, "http", "Host", 8080, "/a/b", "since=1717200000", "top" },
        { "http://host", true, "http", "host", -1, "", nullptr, nullptr },
        { "http://user:pw@host/p?", true, "http", "host", -1, "/p", "", nullptr },
        { "http://[::1]:80/x", true, "http", "[::1]", 80, "/x", nullptr, nullptr },
        { "http://host/a%20b", true, "http", "host", -1, "/a b", nullptr, nullptr },
        { "zorvane://support", true, "zorvane", "support", -1, "", nullptr, nullptr },
        { "mailto:someone@example.org", true, "mailto", nullptr, -1, "someone@example.org", nullptr, nullptr },
        { "relative/path?q=1", true, nullptr, nullptr, -1, "relative/path", "q=1", nullptr },
        { "", false },
        { "http://host/a b", false },
        { "http://host/caf\xc3\xa9", false },
        { "http://host/100%", false },
        { "http://host/%zz", false },
        { "http://host:port/", false },
        { "http://host:99999/", false },
        { "http://host/a#b#c", false },
        { "http://host/<tag>", false },
        { "http://[::1/x", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::parse(c.text);
        ASSERT_EQ(url.has_value(), c.valid);
        if (!url)
            continue;
        // The scheme comes back lower-cased (HTTP gives http) while the host keeps its case
        // (Host); a missing port compares as -1.
        EXPECT_EQ(orNone(url->scheme()), c.scheme ? c.scheme : "<none>");
        EXPECT_EQ(orNone(url->host()), c.host ? c.host : "<none>");
        EXPECT_EQ(url->port().value_or(-1), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(orNone(url->query()), c.query ? c.query : "<none>");
        EXPECT_EQ(orNone(url->fragment()), c.fragment ? c.fragment : "<none>");
        // The round trip is exact even for the upper-case scheme and %20, so absoluteString
        // returns the input text rather than rebuilding it from decoded parts.
        EXPECT_EQ(url->absoluteString(), c.text);
    }
}

TEST(URL, AddPercentEscapesMakesAURLTextLoadable)
{
    const std::pair<const char*, const char*> cases[] = {
        { "http://host/comics/my comic.png", "http://host/comics/my%20comic.png" },
        { "http://host/caf\xc3\xa9.png", "http://host/caf%C3%A9.png" },
        { "http://host/a?x=1&y=[2]#frag", "http://host/a?x=1&y=%5B2%5D#frag" },
        { "http://[::1]:8080/a b", "http://[::1]:8080/a%20b" },
        { "http://host/already%20escaped", "http://host/already%20escaped" },
        { "http://host/100%", "http://host/100%25" },
        { "http://host/\"q\"<>\\^`{|}", "http://host/%22q%22%3C%3E%5C%5E%60%7B%7C%7D" },
        { "", "" },
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        auto escaped = kit::addPercentEscapes(in);
        EXPECT_EQ(escaped, out);
        // Existing %XX sequences are kept, so a second pass changes nothing; a lone % becomes %25
        // because no two hex digits follow it.
        EXPECT_EQ(kit::addPercentEscapes(escaped), escaped) << "escaping twice changes nothing";
        // Skips the empty case, which does not parse.
        if (*in) {
            EXPECT_TRUE(URL::parse(escaped).has_value());
        }
    }
    // Valid %XX sequences become bytes, while malformed ones such as %zz and a trailing % pass
    // through unchanged.
    EXPECT_EQ(kit::percentDecode("a%20b%C3%A9%zz%"), "a b\xc3\xa9%zz%");
}

TEST(URL, FileURLsRoundTripTheirPath)
{
    auto url = URL::fileURL("/tmp/a dir/caf\xc3\xa9#1.png");
    EXPECT_TRUE(url.isFileURL());
    // The space, the non-ASCII bytes and # in the path are escaped, so # is not read as the start
    // of a fragment.
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20dir/caf%C3%A9%231.png");
    EXPECT_EQ(url.filePath(), "/tmp/a dir/caf\xc3\xa9#1.png");
    EXPECT_EQ(URL::parse(url.absoluteString()), url);
    EXPECT_FALSE(URL::parse("http://host/")->isFileURL());
}

TEST(URL, LinksAreWebLinksOnlyWhenABrowserWouldReadHttpOrHttps)
{
    for (const auto& link : kit::testing::hostileLinks())
        EXPECT_EQ(kit::isWebLink(link.text), link.web) << link.markup;

    struct Case {
        const char* text;
        std::optional<std::string> scheme;
        const char* cleaned;
    };
    const Case cases[] = {
        { "\x01 Ht\ttP\n:\r//a b\x1f ", "http", "HttP://a b" },
        { "mailto:x@y", "mailto", "mailto:x@y" },
        { "java\x0bscript:x", std::nullopt, "java\x0bscript:x" }, // only tab and line breaks go inside
        { "1http://x", std::nullopt, "1http://x" },
        { "x-y+z.1:", "x-y+z.1", "x-y+z.1:" },
        { "no-colon", std::nullopt, "no-colon" },
        { "/path:with-colon", std::nullopt, "/path:with-colon" },
        { " \t\n", std::nullopt, "" },
    };
    // The two calls share the cleaning: control characters and spaces at the ends are stripped and
    // tab and line breaks inside are dropped. A scheme must start with a letter, so "1http" and a
    // path with a colon after a slash give none. The cleaned text keeps the original letter case.
    for (const auto& c : cases) {
        EXPECT_EQ(kit::browserLinkScheme(c.text), c.scheme) << c.text;
        EXPECT_EQ(kit::browserLinkText(c.text), c.cleaned) << c.text;
    }
}
