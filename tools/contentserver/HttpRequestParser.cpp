/*
 * Splits one request head off the front of a buffer and checks it. parse skips leading blank lines
 * and looks for the earliest blank-line terminator, whether CRLF CRLF or bare LF LF. It applies
 * the size limits, resets the members and hands the head without its terminator to parseHead.
 * parseHead splits the head into lines, checks the request line and folds the header fields into a
 * map keyed by lower-cased name. It then derives the body length, the chunked flag and keep-alive
 * from those fields. The accessors report whatever the last parse that reached the reset left
 * behind.
 */
#include "tools/contentserver/HttpRequestParser.h"

#include <algorithm>
#include <charconv>

namespace zorvane {

namespace {

// Accepts ASCII letters, digits and the listed punctuation; method and header names must consist
// only of these.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Strips only spaces and tabs; a trailing CR was already removed by parseHead.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Lower-cases ASCII letters only, going through unsigned char so bytes above 127 pass through
// unchanged.
std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return out;
}

// Matches whole comma-separated items case-insensitively after trimming, so "Keep-Alive, Upgrade"
// contains "keep-alive" but "closed" does not contain "close"; `token` must already be lower case.
bool containsToken(std::string_view list, std::string_view token)
{
    std::string l = lower(list);
    std::size_t start = 0;
    // Using <= also tests the empty item after a trailing comma, as in "a,".
    while (start <= l.size()) {
        std::size_t comma = l.find(',', start);
        std::string_view item = trim(
            std::string_view(l).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item == token)
            return true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return false;
}

} // namespace

HttpRequestParser::Status HttpRequestParser::parse(std::string_view buffer)
{
    // Clients may send stray empty lines between requests; they are not a request.
    std::size_t skipped = 0;
    while (skipped < buffer.size() && (buffer[skipped] == '\r' || buffer[skipped] == '\n'))
        ++skipped;
    std::string_view rest = buffer.substr(skipped);

    // The earlier terminator wins: in "GET / HTTP/1.1\n\nX\r\n\r\n" the head ends at the bare LF
    // LF and the terminator length is 2.
    std::size_t end = rest.find("\r\n\r\n");
    std::size_t terminator = 4;
    std::size_t bareEnd = rest.find("\n\n");
    if (bareEnd != std::string_view::npos && (end == std::string_view::npos || bareEnd < end)) {
        end = bareEnd;
        terminator = 2;
    }
    // Without a terminator, skipped blank lines count toward the 16 KiB limit; once one is found,
    // only the head and terminator count.
    if (end == std::string_view::npos)
        return skipped + rest.size() > kMaxHeadBytes ? Status::TooLarge : Status::Incomplete;
    if (end + terminator > kMaxHeadBytes)
        return Status::TooLarge;

    // Resetting here keeps fields from an earlier request out of this one.
    m_request = {};
    m_content_length = 0;
    m_chunked = false;
    m_keep_alive = false;
    // The body, if any, starts at buffer[headLength()], after the skipped lines, the head and its
    // terminator.
    m_head_length = skipped + end + terminator;
    return parseHead(rest.substr(0, end));
}

HttpRequestParser::Status HttpRequestParser::parseHead(std::string_view head)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The <= test makes the loop run at least once, so lines.front() exists even for an empty
    // head.
    while (start <= head.size()) {
        std::size_t nl = head.find('\n', start);
        std::string_view line = head.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }

    // Request line: METHOD SP target SP HTTP/1.x
    std::string_view requestLine = lines.front();
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    // sp1 == 0 rejects an empty method; a third space falls into the version, so "HTTP/1.1 x"
    // fails the version check.
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0)
        return Status::Bad;
    std::string_view method = requestLine.substr(0, sp1);
    std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = requestLine.substr(sp2 + 1);
    if (!std::all_of(method.begin(), method.end(), isTokenChar))
        return Status::Bad;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Status::Bad;
    if (target.empty() || target.front() != '/')
        return Status::Bad;
    // Rejects control bytes, space and DEL; bytes above 0x7f are accepted.
    for (char c : target) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return Status::Bad;
    }
    // The fragment is cut off before the query is split, so "/a?b#c" gives path "/a" and query
    // "b".
    std::size_t hash = target.find('#');
    if (hash != std::string_view::npos)
        target = target.substr(0, hash);
    std::size_t question = target.find('?');
    m_request.method = std::string(method);
    m_request.path = std::string(target.substr(0, question));
    m_request.query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));

    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            return Status::Bad; // obsolete line folding
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return Status::Bad;
        std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), isTokenChar))
            return Status::Bad;
        std::string key = lower(name);
        std::string value(trim(line.substr(colon + 1)));
        // A repeated field is joined as "first, second".
        auto [it, inserted] = m_request.headers.emplace(key, value);
        if (!inserted) {
            // Two differing lengths would let a request be read two ways.
            if (key == "content-length" && it->second != value)
                return Status::Bad;
            it->second += ", " + value;
        }
    }

    // from_chars rejects signs, spaces and values that overflow size_t, and any trailing text
    // makes the request Bad; for example, "12a" is Bad, while 2000000 is TooLarge.
    if (auto it = m_request.headers.find("content-length"); it != m_request.headers.end()) {
        std::string_view text = it->second;
        std::size_t length = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
            return Status::Bad;
        if (length > kMaxBodyBytes)
            return Status::TooLarge;
        m_content_length = length;
    }
    // Any Transfer-Encoding value, whatever it names, marks the body as chunked.
    if (auto it = m_request.headers.find("transfer-encoding"); it != m_request.headers.end())
        m_chunked = true;

    std::string connection;
    if (auto it = m_request.headers.find("connection"); it != m_request.headers.end())
        connection = it->second;
    // HTTP/1.1 stays open unless "close" is listed; HTTP/1.0 stays open only with "keep-alive".
    if (version == "HTTP/1.1")
        m_keep_alive = !containsToken(connection, "close");
    else
        m_keep_alive = containsToken(connection, "keep-alive");
    return Status::Complete;
}

} // namespace zorvane
