/*
 * Answers requests from the data folder: only GET and HEAD are accepted, three fixed paths map to
 * documents whose host placeholder is replaced by a usable Host header or the fallback, and paths
 * under the listed folders are served as files. The comics feed alone is narrowed by a "since"
 * query through libxml. A file path is percent-decoded, checked segment by segment, then confirmed
 * inside the real data folder. Files carry an ETag and Last-Modified, and a matching conditional
 * request gets a bodiless 304.
 */
#include "tools/contentserver/DemoSite.h"

#include "kit/foundation/Hex.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

namespace zorvane {

namespace fs = std::filesystem;

namespace {

// Ties an exact request path to a file in the data folder and the content type it is sent with.
struct Route {
    std::string_view path;
    std::string_view file;
    std::string_view contentType;
};

// Compared with request.path, which excludes the query, so "/mobile-xml-comics.php?since=5" still
// matches the first entry.
constexpr Route kDocuments[] = {
    { "/mobile-xml-comics.php", "mobile-xml-comics.xml", "application/xml; charset=utf-8" },
    { "/mobile-xml-news.php", "mobile-xml-news.xml", "application/xml; charset=utf-8" },
    { "/mobile-notifications.json", "mobile-notifications.json", "application/json; charset=utf-8" },
};

// Only these folders of the data folder are served as files.
constexpr std::string_view kFileFolders[] = { "/images/", "/contact/" };

ContentServer::Response textResponse(int status, std::string body)
{
    ContentServer::Response response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = std::move(body);
    return response;
}

// Reads the whole file as bytes; an empty file gives an empty string, and only a file that cannot
// be opened gives nullopt.
std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string_view contentTypeFor(const fs::path& path)
{
    // The extension is compared case-sensitively, so "A.PNG" is sent as application/octet-stream.
    std::string ext = path.extension().string();
    if (ext == ".png")
        return "image/png";
    if (ext == ".jpg" || ext == ".jpeg")
        return "image/jpeg";
    if (ext == ".xml")
        return "application/xml; charset=utf-8";
    if (ext == ".json")
        return "application/json; charset=utf-8";
    return "application/octet-stream";
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Moving past the inserted text keeps a replacement that contains `from` from being
        // replaced again.
        pos += to.size();
    }
    return text;
}

// The feed date form, "yyyy-MM-ddTHH:mm:ssZ", read as UTC.
std::optional<long long> parseFeedDate(std::string_view text)
{
    // Only the exact 20-character form passes, with every separator checked by position before any
    // digit is read.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':'
        || text[19] != 'Z')
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + at + length, value);
        // The field must be consumed completely, so a two-digit field like "5x" is refused.
        if (ec != std::errc() || ptr != text.data() + at + length)
            return std::nullopt;
        return value;
    };
    auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    // timegm reads the fields as UTC and normalises out-of-range values instead of refusing them,
    // so a month of 13 rolls into the next year.
    return static_cast<long long>(timegm(&tm));
}

// Takes the first "&"-separated pair starting with "since=": "a=1&since=42" gives 42, and
// "since=&since=5" gives nullopt because the first pair decides. Values are not percent-decoded,
// and from_chars accepts a leading minus.
std::optional<long long> sinceFromQuery(std::string_view query)
{
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        std::string_view pair = query.substr(start,
                                             amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (pair.substr(0, 6) == "since=") {
            std::string_view value = pair.substr(6);
            long long since = 0;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), since);
            if (!value.empty() && ec == std::errc() && ptr == value.data() + value.size())
                return since;
            return std::nullopt;
        }
        if (amp == std::string_view::npos)
            break;
        start = amp + 1;
    }
    return std::nullopt;
}

// A strong validator made from the bytes, so it stays the same across
// restarts of the server for as long as the file does.
std::string entityTagFor(std::string_view bytes)
{
    // 64-bit FNV-1a over every byte; the tag is the quoted hash in 16 hex digits, a dash and the
    // size in hex, so a 255-byte file ends in "-ff\"". The 40-byte buffer holds the longest form.
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "\"%016llx-%zx\"", static_cast<unsigned long long>(hash), bytes.size());
    return text;
}

std::string httpDate(std::time_t when)
{
    std::tm tm {};
    gmtime_r(&when, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

std::optional<std::time_t> parseHttpDate(const std::string& text)
{
    std::tm tm {};
    // Only this one date form is accepted, and the whole text must be consumed; other forms make
    // If-Modified-Since count as absent.
    const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
    if (!end || *end != '\0')
        return std::nullopt;
    return timegm(&tm);
}

// If-None-Match decides when present (a list of tags, or "*"); otherwise
// If-Modified-Since, to the second.
bool isNotModified(const ContentServer::Request& request, const std::string& tag, std::time_t modified)
{
    // When If-None-Match is present it alone decides: a header that matches nothing returns false
    // even if If-Modified-Since would match.
    if (auto match = request.headers.find("if-none-match"); match != request.headers.end()) {
        std::string_view rest = match->second;
        while (!rest.empty()) {
            std::size_t comma = rest.find(',');
            std::string_view item = rest.substr(0, comma);
            while (!item.empty() && item.front() == ' ')
                item.remove_prefix(1);
            while (!item.empty() && item.back() == ' ')
                item.remove_suffix(1);
            // Dropping "W/" makes the comparison weak, so W/"x" matches the strong tag "x"; quotes
            // stay part of the comparison.
            if (item.starts_with("W/"))
                item.remove_prefix(2);
            if (item == "*" || item == tag)
                return true;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return false;
    }
    if (auto since = request.headers.find("if-modified-since"); since != request.headers.end()) {
        auto when = parseHttpDate(since->second);
        // Compared to the whole second, since the file time is cut to seconds before it gets here.
        return when && modified <= *when;
    }
    return false;
}

bool isNamed(const xmlNode* node, const char* name)
{
    // Compares the element's local name only; namespaces are ignored.
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

} // namespace

DemoSite::DemoSite(fs::path dataDir) : m_data_dir(std::move(dataDir))
{
}

ContentServer::Response DemoSite::answer(const ContentServer::Request& request, const std::string& fallbackHost) const
{
    // The method is checked first, so a POST gets 405 even when no data folder is set.
    if (request.method != "GET" && request.method != "HEAD") {
        auto response = textResponse(405, "Method not allowed\n");
        response.headers["Allow"] = "GET, HEAD";
        return response;
    }
    // Without a data folder nothing exists: every GET or HEAD is 404.
    if (m_data_dir.empty())
        return textResponse(404, "Not found\n");

    std::string host = fallbackHost;
    if (auto it = request.headers.find("host"); it != request.headers.end() && isUsableHost(it->second))
        host = it->second;

    for (const Route& route : kDocuments) {
        if (request.path != route.path)
            continue;
        auto text = readFile(m_data_dir / route.file);
        if (!text)
            return textResponse(404, "Not found\n");
        // Only the comics feed honours "since"; the news feed is always sent whole.
        if (route.file == "mobile-xml-comics.xml") {
            if (auto since = sinceFromQuery(request.query))
                *text = filterFeedSince(*text, *since);
        }
        ContentServer::Response response;
        response.contentType = std::string(route.contentType);
        // The placeholder is replaced after filtering, so the XML parser sees the file's own text.
        response.body = replaceAll(std::move(*text), kHostPlaceholder, host);
        return response;
    }

    for (std::string_view folder : kFileFolders) {
        // The prefix test runs on the raw path: "/images/a%20b.png" matches and decodes to
        // "/images/a b.png", while an encoded folder name does not match.
        if (request.path.compare(0, folder.size(), folder) != 0)
            continue;
        // Decoding before resolve() means "%2e%2e" becomes ".." and is refused there rather than
        // reaching the file system.
        auto decoded = percentDecode(request.path);
        if (!decoded)
            return textResponse(400, "Bad request\n");
        auto file = resolve(*decoded);
        if (!file)
            return textResponse(403, "Forbidden\n");
        std::error_code ec;
        if (!fs::is_regular_file(*file, ec))
            return textResponse(404, "Not found\n");
        auto bytes = readFile(*file);
        if (!bytes)
            return textResponse(404, "Not found\n");
        // Pictures carry validators, so that a client holding a copy asks
        // "has it changed?" and gets a bodiless "not modified".
        const std::string tag = entityTagFor(*bytes);
        auto fileTime = fs::last_write_time(*file, ec);
        // When the file time cannot be read, Last-Modified falls back to time zero.
        const std::time_t modified = ec
            ? 0
            : std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(fileTime)));
        ContentServer::Response response;
        response.headers["ETag"] = tag;
        response.headers["Last-Modified"] = httpDate(modified);
        // The 304 keeps ETag and Last-Modified but has no body; its content type stays the
        // default.
        if (isNotModified(request, tag, modified)) {
            response.status = 304;
            return response;
        }
        response.contentType = std::string(contentTypeFor(*file));
        response.body = std::move(*bytes);
        return response;
    }
    return textResponse(404, "Not found\n");
}

std::optional<std::string> DemoSite::percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two characters after it: "a%4" fails, while "%41" decodes to one byte. A '+'
        // is kept as it is.
        if (i + 2 >= text.size())
            return std::nullopt;
        int high = kit::hexDigitValue(text[i + 1]), low = kit::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<fs::path> DemoSite::resolve(std::string_view urlPath) const
{
    // Judge the segments before the file system sees them: "..", "." and
    // empty segments, NUL and backslashes never name a demo file.
    fs::path relative;
    std::size_t start = 0;
    while (start < urlPath.size()) {
        std::size_t slash = urlPath.find('/', start);
        std::string_view segment = urlPath.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        start = slash == std::string_view::npos ? urlPath.size() : slash + 1;
        // Only an empty segment at the very start is skipped, so "//x" still fails on its second,
        // empty segment.
        if (segment.empty() && slash == 0)
            continue; // the leading slash
        if (segment.empty() || segment == "." || segment == "..")
            return std::nullopt;
        if (segment.find('\0') != std::string_view::npos || segment.find('\\') != std::string_view::npos)
            return std::nullopt;
        relative /= fs::path(std::string(segment));
    }
    if (relative.empty())
        return std::nullopt;

    // A symlink inside the folder may still point out of it: compare real paths.
    std::error_code ec;
    // canonical() requires the data folder to exist; otherwise nothing resolves.
    fs::path root = fs::canonical(m_data_dir, ec);
    if (ec)
        return std::nullopt;
    // weakly_canonical follows symlinks in the existing part of the path and tolerates a missing
    // file, which is later reported as 404.
    fs::path candidate = fs::weakly_canonical(root / relative, ec);
    if (ec)
        return std::nullopt;
    // Compares element by element, so the root must be a full prefix and the candidate at least
    // one element longer. The root itself is refused, and a sibling folder whose name only begins
    // with the root's name does not count as inside it.
    auto [rootEnd, candidateIt] = std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
    if (rootEnd != root.end() || candidateIt == candidate.end())
        return std::nullopt;
    return candidate;
}

bool DemoSite::isUsableHost(std::string_view host)
{
    // Allows only letters, digits, '.', '-', ':', '[' and ']', up to 255 characters; anything
    // else, such as '/', '<' or a space, makes the caller use the fallback host.
    if (host.empty() || host.size() > 255)
        return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
            || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

std::string DemoSite::filterFeedSince(const std::string& xml, long long since)
{
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "feed.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A document that does not parse is returned unchanged rather than emptied.
    if (!doc)
        return xml;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    std::vector<xmlNodePtr> stale;
    // Only direct children of the root are checked. Stale entries are collected first and removed
    // afterwards, because unlinking during the walk would cut the `next` chain.
    for (xmlNodePtr entry = root ? root->children : nullptr; entry; entry = entry->next) {
        if (!isNamed(entry, "entry"))
            continue;
        std::optional<long long> updated;
        for (xmlNodePtr child = entry->children; child; child = child->next) {
            if (!isNamed(child, "updated"))
                continue;
            xmlChar* text = xmlNodeGetContent(child);
            if (text)
                updated = parseFeedDate(reinterpret_cast<const char*>(text));
            xmlFree(text);
            break;
        }
        // The first <updated> child decides: with since=100, an entry at 99 is dropped and one at
        // 100 kept. An entry with no date or an unreadable date is dropped too.
        if (!updated || *updated < since)
            stale.push_back(entry);
    }
    for (xmlNodePtr entry : stale) {
        // Drop the indentation before the entry too, so the document stays tidy.
        xmlNodePtr before = entry->prev;
        if (before && before->type == XML_TEXT_NODE && xmlIsBlankNode(before)) {
            xmlUnlinkNode(before);
            xmlFreeNode(before);
        }
        xmlUnlinkNode(entry);
        xmlFreeNode(entry);
    }
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
    // If serialising fails, the original text is returned instead of an empty body.
    std::string result = out ? std::string(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size)) : xml;
    xmlFree(out);
    xmlFreeDoc(doc);
    return result;
}

} // namespace zorvane
