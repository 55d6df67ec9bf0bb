#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// A URL reference (RFC 3986): absolute ("https://host/path?q#f") or
// relative ("path/x"). Text holding characters a URL may not hold (blanks,
// quotes, non-ASCII, a "%" not followed by two hex digits...) is no URL;
// run it through addPercentEscapes() first.
class URL {
public:
    static std::optional<URL> parse(std::string_view text);
    // "file://" + the absolute path, escaped.
    static URL fileURL(const std::filesystem::path& path);

    // Components as written (still escaped), except path(), which is
    // decoded. Absent components are nullopt; an empty one is "".
    const std::optional<std::string>& scheme() const { return m_scheme; } // lower case
    const std::optional<std::string>& host() const { return m_host; }
    std::optional<int> port() const { return m_port; }
    const std::optional<std::string>& user() const { return m_user; }
    std::string path() const;
    const std::string& percentEncodedPath() const { return m_path; }
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }
    const std::string& absoluteString() const { return m_text; }
    bool isFileURL() const { return m_scheme && *m_scheme == "file"; }
    // The local path of a file URL.
    std::filesystem::path filePath() const { return path(); }

    bool operator==(const URL& other) const { return m_text == other.m_text; }

private:
    URL() = default;
    std::string m_text;
    std::optional<std::string> m_scheme;
    std::optional<std::string> m_user;
    std::optional<std::string> m_host;
    std::optional<int> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

// Escapes, as %XX of the UTF-8 bytes, every character a URL may not hold,
// so that a URL text typed or stored by a person becomes a URL. Kept as
// they are: ASCII letters and digits, the unreserved "-._~", the reserved
// ":/?#@!$&'()*+,;=", "[" and "]" only in the host part (an IPv6
// literal), and "%" when it already starts an escape ("%" followed by two
// hex digits), so escaping twice changes nothing. Every other byte (blank,
// control characters, '"', "<", ">", "\", "^", "`", "{", "|", "}", "[" and
// "]" elsewhere, a lone "%", and all non-ASCII) is escaped: a blank becomes
// "%20".
std::string addPercentEscapes(std::string_view utf8);

// Decodes %XX escapes; an invalid escape is left as it stands.
std::string percentDecode(std::string_view text);

// A link from outside content as a web browser reads it before anything
// else: leading and trailing C0 control characters and spaces dropped, and
// every ASCII tab, line feed and carriage return removed wherever it
// stands ("java\tscript:" is "javascript:" to a browser).
std::string browserLinkText(std::string_view link);

// The scheme a web browser finds in a link, in lower case: after
// browserLinkText, a letter followed by letters, digits, "+", "-" or "."
// up to a ":". nullopt for a link without one (a relative reference, or
// one whose first characters are not those of a scheme).
std::optional<std::string> browserLinkScheme(std::string_view link);

// The one rule for links that come from feeds, notices and posts: they are
// opened, loaded or embedded in a web view only when the browser would
// read an http or https scheme in them.
bool isWebLink(std::string_view link);

} // namespace kit
