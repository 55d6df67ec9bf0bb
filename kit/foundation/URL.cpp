/*
 * Turns URL text into its components and back. parse() first rejects any text holding a character
 * a URL may not hold. It then cuts the text from the outside in: scheme, then fragment and query
 * from the end, then the "//" authority, then the path. Each component is checked against the
 * characters it may contain. addPercentEscapes() and fileURL() escape raw text so that parse()
 * accepts it, and percentDecode() undoes the escaping. The browserLink helpers read a link the way
 * a web browser does.
 */
#include "kit/foundation/URL.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool isAlpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isUnreserved(char c)
{
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c)
{
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
bool isGenDelim(char c)
{
    return std::string_view(":/?#[]@").find(c) != std::string_view::npos;
}

// True only when a "%" at i has two hex digits after it that lie inside the text, so a "%4" at the
// very end is no escape.
bool startsEscape(std::string_view text, size_t i)
{
    return i + 2 < text.size() && text[i] == '%' && isHex(text[i + 1]) && isHex(text[i + 2]);
}

// Every character is one a URL may hold: unreserved, reserved or a whole
// %XX escape.
bool onlyURLCharacters(std::string_view text)
{
    // Skipping the two digits of an escape keeps them from being checked again as plain
    // characters.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (!startsEscape(text, i))
                return false;
            i += 2;
        } else if (!isUnreserved(c) && !isSubDelim(c) && !isGenDelim(c)) {
            return false;
        }
    }
    return true;
}

// Within a component, `extra` lists the delimiters it may contain besides
// unreserved characters, sub-delims and escapes.
bool componentHolds(std::string_view text, std::string_view extra)
{
    // A "%" passes here without its digits being checked, because parse() has already run
    // onlyURLCharacters over the whole text.
    for (char c : text)
        if (!isUnreserved(c) && !isSubDelim(c) && c != '%' && extra.find(c) == std::string_view::npos)
            return false;
    return true;
}

const char* kHex = "0123456789ABCDEF";

// Writes the high nibble, then the low one, from kHex: a blank, byte 0x20, becomes "%20".
void appendEscaped(std::string& out, unsigned char byte)
{
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

} // namespace

std::optional<URL> URL::parse(std::string_view text)
{
    if (text.empty() || !onlyURLCharacters(text))
        return std::nullopt;
    URL url;
    // Kept exactly as written, scheme case included; operator== compares only this text.
    url.m_text = std::string(text);
    std::string_view rest = text;

    // Scheme: a letter, then letters, digits, "+", "-", ".", up to ":".
    size_t colon = rest.find(':');
    // A scheme needs a leading letter and a non-empty run before the first ":". So
    // "localhost:8080" parses with scheme "localhost" and path "8080", while "a/b:c" has no scheme
    // and is all path.
    if (colon != std::string_view::npos && colon > 0 && isAlpha(rest[0])) {
        auto candidate = rest.substr(0, colon);
        bool isScheme = std::all_of(candidate.begin(), candidate.end(), [](char c) {
            return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
        });
        if (isScheme && candidate.find_first_of("/?#") == std::string_view::npos) {
            std::string scheme(candidate);
            std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            url.m_scheme = scheme;
            rest.remove_prefix(colon + 1);
        }
    }

    // Fragment and query come off the end first.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
        // The split is at the first "#", so a "?" after it belongs to the fragment. A second "#",
        // or a "[" or "]", in the fragment makes the text no URL.
        auto fragment = rest.substr(hash + 1);
        if (!componentHolds(fragment, ":@/?"))
            return std::nullopt;
        url.m_fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    // Only what is left before the fragment is searched, so the query runs from the first "?" up
    // to the "#".
    if (size_t question = rest.find('?'); question != std::string_view::npos) {
        auto query = rest.substr(question + 1);
        if (!componentHolds(query, ":@/?"))
            return std::nullopt;
        url.m_query = std::string(query);
        rest = rest.substr(0, question);
    }

    // The authority runs up to the next "/" or the end. What follows it is either empty or starts
    // with "/".
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // The user part may contain ":" as in "user:password", but no "@".
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
            auto user = authority.substr(0, at);
            if (!componentHolds(user, ":"))
                return std::nullopt;
            url.m_user = std::string(user);
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        // A bracketed IPv6 host keeps its brackets in m_host. Only ":" and a port may follow the
        // "]", and inside the brackets ":" is allowed.
        if (authority.starts_with('[')) {
            size_t close = authority.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            host = authority.substr(0, close + 1);
            auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':')
                    return std::nullopt;
                port = after.substr(1);
            }
            if (!componentHolds(host.substr(1, host.size() - 2), ":"))
                return std::nullopt;
        } else {
            // The split is at the first ":", so "h:1:2" gives port "1:2", which fails the digit
            // check below.
            if (size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
                host = authority.substr(0, portColon);
                port = authority.substr(portColon + 1);
            }
            if (!componentHolds(host, ""))
                return std::nullopt;
        }
        url.m_host = std::string(host);
        if (!port.empty()) {
            // Allowing at most five digits keeps stoi in range before the 65535 check: "00080"
            // gives 80, and "host:" with nothing after the colon leaves the port absent.
            if (port.size() > 5 || !std::all_of(port.begin(), port.end(), isDigit))
                return std::nullopt;
            int number = std::stoi(std::string(port));
            if (number > 65535)
                return std::nullopt;
            url.m_port = number;
        }
    }

    // The path may not hold "[", "]", "?" or "#"; the last two were already cut off above.
    if (!componentHolds(rest, ":@/"))
        return std::nullopt;
    url.m_path = std::string(rest);
    return url;
}

URL URL::fileURL(const std::filesystem::path& path)
{
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    // When the path cannot be made absolute, the path as given is escaped instead.
    std::string raw = (ec ? path : absolute).string();
    std::string escaped;
    for (unsigned char c : raw) {
        if (isUnreserved(static_cast<char>(c)) || c == '/' || c == ':' || c == '@'
            || (isSubDelim(static_cast<char>(c))))
            escaped += static_cast<char>(c);
        else
            appendEscaped(escaped, c);
    }
    // Always valid: everything outside the kept set was escaped.
    return *parse("file://" + escaped);
}

std::string URL::path() const
{
    return percentDecode(m_path);
}

std::string addPercentEscapes(std::string_view utf8)
{
    // "[" and "]" belong only around an IPv6 host; anywhere else they would
    // make a text that is no URL.
    size_t hostStart = std::string_view::npos;
    size_t hostEnd = std::string_view::npos;
    // The host counts only when a non-empty part before "://" holds no "/", "?" or "#". Without
    // that, hostStart stays npos and every "[" and "]" is escaped.
    if (size_t mark = utf8.find("://"); mark != std::string_view::npos && mark > 0
        && utf8.substr(0, mark).find_first_of("/?#") == std::string_view::npos) {
        hostStart = mark + 3;
        hostEnd = std::min(utf8.find_first_of("/?#", hostStart), utf8.size());
    }
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        // An existing escape is copied as it stands, which is why escaping twice changes nothing.
        if (c == '%' && startsEscape(utf8, i))
            out += c;
        else if ((c == '[' || c == ']') && !(i >= hostStart && i < hostEnd))
            appendEscaped(out, static_cast<unsigned char>(c));
        else if (isUnreserved(c) || isSubDelim(c) || isGenDelim(c))
            out += c;
        else
            appendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (startsEscape(text, i)) {
            // The two hex digits are read in base 16 and become one byte: "%2F" becomes "/".
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string browserLinkText(std::string_view link)
{
    // Comparing as unsigned keeps bytes of 0x80 and above, which are non-ASCII, from being
    // stripped.
    auto strippable = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!link.empty() && strippable(link.front()))
        link.remove_prefix(1);
    while (!link.empty() && strippable(link.back()))
        link.remove_suffix(1);
    std::string out;
    out.reserve(link.size());
    for (char c : link) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

std::optional<std::string> browserLinkScheme(std::string_view link)
{
    const std::string text = browserLinkText(link);
    if (text.empty() || !isAlpha(text[0]))
        return std::nullopt;
    std::string scheme;
    for (char c : text) {
        if (c == ':')
            return scheme;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Text without any ":" has no scheme and is read as a relative reference.
    return std::nullopt;
}

bool isWebLink(std::string_view link)
{
    const auto scheme = browserLinkScheme(link);
    // "java\tscript:x" is read as "javascript", so it is not a web link.
    return scheme && (*scheme == "http" || *scheme == "https");
}

} // namespace kit
