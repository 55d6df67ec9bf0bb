/*
 * Turns the byte stream of one connection into a parsed HTTP/1.x response. read() buffers input,
 * looks for the blank line that ends the head, parses it with parseHead and settles the framing,
 * then returns so the caller can act on the head before any body is handed over. Later calls to
 * read pass buffered bytes through readBody, which works by framing: takeRemaining for a
 * Content-Length body, the chunked state machine in readChunked, whose lines come through
 * takeLine, or plain appending until the close. Every parse error goes through fail, which drops
 * the buffer and leaves the state at Failed, so later reads return at once. closed() is what
 * settles a body framed only by the connection's end.
 */
#include "kit/network/HTTPResponseReader.h"

#include "kit/foundation/Hex.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {

// Caps a chunk-size line, extensions included; takeLine and readChunked allow one byte more so a
// CR before its LF still fits.
constexpr std::size_t kMaxChunkSizeLine = 4096;

// Header names match in any case; sizes are compared first, so std::equal never reads past the end
// of b.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The characters a header name may hold: letters, digits and this punctuation. A colon, blank or
// control byte makes the name malformed.
bool isTokenChar(char c)
{
    if (std::isalnum(static_cast<unsigned char>(c)))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Strips only spaces and tabs, the optional whitespace around header values and chunk extensions;
// a CR or any other byte stays.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Where the blank line that ends a head starts (the position of the LF
// before it), scanning from `from`; npos while there is none.
std::size_t findHeadEnd(const std::string& buffer, std::size_t from, std::size_t& bodyStart)
{
    // Both LF LF and LF CR LF end a head, so heads with bare LFs are read too. For "A\r\n\r\nB"
    // the LF at 2 is returned and bodyStart is 5.
    for (std::size_t i = buffer.find('\n', from); i != std::string::npos; i = buffer.find('\n', i + 1)) {
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n') {
            bodyStart = i + 2;
            return i;
        }
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n') {
            bodyStart = i + 3;
            return i;
        }
    }
    return std::string::npos;
}

} // namespace

// Because read returns early once Failed, the first reason given is the one that stays in
// m_failure.
HTTPResponseReader::State HTTPResponseReader::fail(std::string why)
{
    m_state = State::Failed;
    m_failure = std::move(why);
    m_buffer.clear();
    return m_state;
}

// Scans in arrival order, so the first of repeated headers wins. An empty result cannot tell an
// absent header from an empty value.
std::string HTTPResponseReader::header(std::string_view name) const
{
    for (const auto& [n, v] : m_headers) {
        if (equalsIgnoringCase(n, name))
            return v;
    }
    return {};
}

HTTPResponseReader::State HTTPResponseReader::read(std::string_view input, std::string& body)
{
    // Done and Failed are final: any further bytes are ignored and never appended.
    if (m_state == State::Done || m_state == State::Failed)
        return m_state;
    m_buffer.append(input);
    // Loops so that each interim 1xx head is consumed and the next head is looked for in the same
    // buffer without waiting for more input.
    while (m_state == State::Head) {
        std::size_t bodyStart = 0;
        // Step back over a line break that may have ended the last read.
        const std::size_t end = findHeadEnd(m_buffer, m_head_scanned > 2 ? m_head_scanned - 2 : 0, bodyStart);
        if (end == std::string::npos) {
            // Room for the blank line, so the outcome never hangs on where reads split.
            if (m_buffer.size() > kMaxHeadBytes + 3)
                return fail("The server's answer has a head too large to read.");
            // Keeps the scanned length so a large head that arrives in pieces is not rescanned
            // from its start on every read.
            m_head_scanned = m_buffer.size();
            return m_state;
        }
        // A head that is complete but longer than the cap fails the same way as one that never
        // ends.
        if (end > kMaxHeadBytes)
            return fail("The server's answer has a head too large to read.");
        const std::string head = m_buffer.substr(0, end);
        // Erases the head and its blank line together, leaving only body bytes or the next head in
        // the buffer.
        m_buffer.erase(0, bodyStart);
        m_head_scanned = 0;
        // parseHead has already called fail, so the state returned here is Failed.
        if (!parseHead(head))
            return m_state;
        if (m_status >= 100 && m_status < 200) {
            // 101 would hand the connection over to another protocol that nothing here asked for.
            // Other 1xx answers are dropped, and the loop then looks for the next head.
            if (m_status == 101)
                return fail("The server switched protocols unasked.");
            m_headers.clear(); // an interim answer: the real one follows
            continue;
        }
        // HEAD answers, 204 and 304 end with their head whatever Content-Length says; any bytes
        // after them are discarded.
        if (m_bodyless || m_status == 204 || m_status == 304) {
            m_state = State::Done;
            m_buffer.clear();
            return m_state;
        }
        // Transfer-Encoding outranks Content-Length; chunked must be its last coding.
        bool hasTransferEncoding = false;
        std::string lastCoding;
        std::string lengthText;
        bool hasLength = false;
        for (const auto& [name, value] : m_headers) {
            if (equalsIgnoringCase(name, "Transfer-Encoding")) {
                hasTransferEncoding = true;
                std::string_view v = value;
                // Only the coding after the last comma counts, and a later Transfer-Encoding
                // header overwrites an earlier one. "gzip, chunked" gives chunked framing, while
                // "chunked, gzip" gives read-until-close.
                const auto comma = v.rfind(',');
                if (comma != std::string_view::npos)
                    v.remove_prefix(comma + 1);
                if (!trimmed(v).empty())
                    lastCoding = std::string(trimmed(v));
            } else if (equalsIgnoringCase(name, "Content-Length")) {
                // Repeated or listed values must all agree.
                std::string_view rest = value;
                while (true) {
                    const auto comma = rest.find(',');
                    const std::string_view one = trimmed(rest.substr(0, comma));
                    // Capping at 18 digits keeps std::stoll below its range, so it cannot throw
                    // further down. "5, 5" is taken as 5, while "5, 6" or "5x" fails.
                    if (one.empty() || one.size() > 18
                        || !std::all_of(one.begin(), one.end(), [](char c) { return c >= '0' && c <= '9'; }))
                        return fail("The server's answer has a malformed Content-Length.");
                    if (hasLength && one != lengthText)
                        return fail("The server's answer has conflicting Content-Length values.");
                    lengthText = std::string(one);
                    hasLength = true;
                    if (comma == std::string_view::npos)
                        break;
                    rest.remove_prefix(comma + 1);
                }
            }
        }
        if (hasTransferEncoding) {
            m_framing = equalsIgnoringCase(lastCoding, "chunked") ? Framing::Chunked : Framing::UntilClose;
        } else if (hasLength) {
            m_framing = Framing::Length;
            m_length = std::stoll(lengthText);
            m_remaining = m_length;
        } else {
            m_framing = Framing::UntilClose;
        }
        m_state = State::Body;
        // A zero length ends the message at once, so the caller never sees a Body state with
        // nothing in it.
        if (m_framing == Framing::Length && m_length == 0) {
            m_state = State::Done;
            m_buffer.clear();
            return m_state;
        }
        // The caller acts on the head before any of the body is handed over.
        return m_state;
    }
    // Only a call that starts in Body gets here, since the head branch always returns. Body bytes
    // buffered along with the head wait for the next call, which may pass empty input.
    if (m_state == State::Body)
        readBody(body);
    return m_state;
}

bool HTTPResponseReader::parseHead(std::string_view head)
{
    // Takes one line off the front of head, with or without its CR. The last line has no LF,
    // because the head stops before the blank line.
    auto nextLine = [&head]() {
        const auto lf = head.find('\n');
        std::string_view line = head.substr(0, lf);
        head.remove_prefix(lf == std::string_view::npos ? head.size() : lf + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    };
    const std::string_view status = nextLine();
    // "HTTP/1.x 200" and an optional reason.
    if (status.size() < 12 || status.substr(0, 7) != "HTTP/1." || !std::isdigit(static_cast<unsigned char>(status[7]))
        || status[8] != ' '
        || !std::all_of(status.begin() + 9, status.begin() + 12, [](char c) { return c >= '0' && c <= '9'; })
        || (status.size() > 12 && status[12] != ' ')) {
        fail("The server's answer does not start with an HTTP/1 status line.");
        return false;
    }
    // Positions 9 to 11 were just checked to be digits, so "HTTP/1.1 404 Not Found" gives 404.
    m_status = std::stoi(std::string(status.substr(9, 3)));
    // Cleared so that a final head after interim ones starts with no headers.
    m_headers.clear();
    while (!head.empty()) {
        const std::string_view line = nextLine();
        if (line.empty())
            continue;
        // Folded continuation lines are refused rather than joined to the header above.
        if (line.front() == ' ' || line.front() == '\t') {
            fail("The server's answer folds a header over lines.");
            return false;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0
            || !std::all_of(line.begin(), line.begin() + static_cast<long>(colon), isTokenChar)) {
            fail("The server's answer has a malformed header.");
            return false;
        }
        const std::string_view value = trimmed(line.substr(colon + 1));
        // Only a CR at the end of a line is stripped, so a CR inside the value, or a NUL, makes
        // the header malformed.
        if (value.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
            fail("The server's answer has a malformed header.");
            return false;
        }
        // Names keep their case and order, and every repeated header is kept.
        m_headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    return true;
}

// Moves into `body` what has arrived of the part still owed (the rest of a
// Content-Length body or of the current chunk).
void HTTPResponseReader::takeRemaining(std::string& body)
{
    // Never takes more than is owed, so bytes past the body or the current chunk stay buffered for
    // the next step.
    const auto n = static_cast<std::size_t>(std::min<long long>(m_remaining, static_cast<long long>(m_buffer.size())));
    body.append(m_buffer, 0, n);
    m_buffer.erase(0, n);
    m_remaining -= static_cast<long long>(n);
}

void HTTPResponseReader::readBody(std::string& body)
{
    switch (m_framing) {
    case Framing::Length: {
        takeRemaining(body);
        if (m_remaining == 0) {
            m_state = State::Done;
            m_buffer.clear();
        }
        break;
    }
    // Everything buffered belongs to the body until the connection closes.
    case Framing::UntilClose:
        body += m_buffer;
        m_buffer.clear();
        break;
    case Framing::Chunked:
        if (readChunked(body)) {
            m_state = State::Done;
            m_buffer.clear();
        }
        break;
    // Framing is set before the state becomes Body, and readBody runs only in Body, so None does
    // not reach here.
    case Framing::None: break;
    }
}

bool HTTPResponseReader::takeLine(std::string& line, std::size_t limit)
{
    const auto lf = m_buffer.find('\n');
    // lf may sit at limit + 1, so a line of limit bytes followed by a CR still fits. A longer line
    // returns false, and the caller fails once the buffer outgrows the limit.
    if (lf == std::string::npos || lf > limit + 1)
        return false;
    line.assign(m_buffer, 0, lf);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    m_buffer.erase(0, lf + 1);
    return true;
}

bool HTTPResponseReader::readChunked(std::string& body)
{
    std::string line;
    while (m_state == State::Body) {
        switch (m_chunk) {
        case ChunkState::Size: {
            if (!takeLine(line, kMaxChunkSizeLine)) {
                if (m_buffer.size() > kMaxChunkSizeLine + 1)
                    fail("The server's answer has a chunk size line too long to read.");
                return false;
            }
            // Hex digits, then perhaps blanks and extensions, which mean nothing here.
            std::size_t digits = 0;
            long long size = 0;
            // "1A;name=v" reads as 26 and leaves ";name=v", which passes. "1A x" fails because its
            // rest does not start with ';'.
            while (digits < line.size() && hexDigitValue(line[digits]) >= 0) {
                // Fifteen hex digits at most: the size stays far inside a long long.
                if (digits == 15) {
                    fail("The server's answer announces a chunk too large to read.");
                    return false;
                }
                size = size * 16 + hexDigitValue(line[digits++]);
            }
            const std::string_view rest = trimmed(std::string_view(line).substr(digits));
            if (digits == 0 || (!rest.empty() && rest.front() != ';')) {
                fail("The server's answer has a malformed chunk size.");
                return false;
            }
            m_remaining = size;
            // A zero-size chunk is the last one; trailer lines then follow until a blank line.
            m_chunk = size == 0 ? ChunkState::Trailer : ChunkState::Data;
            break;
        }
        case ChunkState::Data: {
            takeRemaining(body);
            if (m_remaining > 0)
                return false;
            m_chunk = ChunkState::DataEnd;
            break;
        }
        case ChunkState::DataEnd:
            // Nothing but the line break may follow a chunk's data.
            if (m_buffer.empty() || (m_buffer[0] == '\r' && m_buffer.size() < 2))
                return false;
            // Either LF or CRLF closes the chunk. A lone CR was waited on above, since its LF may
            // arrive with the next read.
            if (m_buffer[0] == '\n') {
                m_buffer.erase(0, 1);
            } else if (m_buffer[0] == '\r' && m_buffer[1] == '\n') {
                m_buffer.erase(0, 2);
            } else {
                fail("The server's answer has a chunk longer than its size.");
                return false;
            }
            m_chunk = ChunkState::Size;
            break;
        case ChunkState::Trailer:
            // Trailer lines are counted but not kept, and their total is capped like a head.
            if (!takeLine(line, kMaxHeadBytes)) {
                if (m_buffer.size() > kMaxHeadBytes + 1)
                    fail("The server's answer has a trailer too large to read.");
                return false;
            }
            if (line.empty())
                return true; // the blank line that ends the message
            m_trailer_bytes += line.size();
            if (m_trailer_bytes > kMaxHeadBytes) {
                fail("The server's answer has a trailer too large to read.");
                return false;
            }
            break;
        }
    }
    return false;
}

bool HTTPResponseReader::closed()
{
    // A Length or chunked body still in progress is not whole, so false lets the caller report it
    // as cut short. A close while the head is still arriving also gives false.
    if (m_state == State::Body && m_framing == Framing::UntilClose)
        m_state = State::Done;
    return m_state == State::Done;
}

} // namespace kit
