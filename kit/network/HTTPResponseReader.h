#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// Reads one HTTP/1.x response from the bytes of its connection as they
// arrive: the status line and headers (interim 1xx answers skipped), then
// the body by its framing (Content-Length, chunked, or up to the close).
// It says when the message has ended by its own framing, so a body cut
// short by a closing connection is told from a whole one. Free of I/O.
class HTTPResponseReader {
public:
    enum class State {
        Head,   // the status line and headers are not all in
        Body,   // reading the body
        Done,   // the message is whole; later bytes are not its own
        Failed, // the bytes break HTTP; see failure()
    };

    static constexpr std::size_t kMaxHeadBytes = 64 * 1024;

    // `bodyless`: the request was a HEAD, whose answer has no body whatever
    // its headers say.
    explicit HTTPResponseReader(bool bodyless = false) : m_bodyless(bodyless) { }

    // Takes the next bytes of the connection and appends what they carry of
    // the body to `body`. May be called again after the head is in (to act on
    // it) with empty input to go on with what is buffered.
    State read(std::string_view input, std::string& body);

    // The connection has closed. True when the message had ended: by its
    // framing, or by this close when nothing else frames the body.
    bool closed();

    State state() const { return m_state; }
    const std::string& failure() const { return m_failure; }

    // Valid once the head is in.
    int statusCode() const { return m_status; }
    const std::vector<std::pair<std::string, std::string>>& headers() const { return m_headers; }
    // The first value of a header, named in any case; empty when absent.
    std::string header(std::string_view name) const;
    // The body's announced length, or -1 when the framing gives none.
    long long announcedLength() const { return m_framing == Framing::Length ? m_length : -1; }
    bool isChunked() const { return m_framing == Framing::Chunked; }

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkState { Size, Data, DataEnd, Trailer };

    State fail(std::string why);
    bool parseHead(std::string_view head);
    void readBody(std::string& body);
    void takeRemaining(std::string& body);
    bool readChunked(std::string& body);
    // A line of at most `limit` bytes from the buffer, without its line
    // break (a bare LF is taken too); false when none is whole yet.
    bool takeLine(std::string& line, std::size_t limit);

    bool m_bodyless;
    State m_state { State::Head };
    std::string m_failure;
    std::string m_buffer; // bytes taken but not yet used
    std::size_t m_head_scanned { 0 };

    int m_status { 0 };
    std::vector<std::pair<std::string, std::string>> m_headers;
    Framing m_framing { Framing::None };
    long long m_length { 0 };    // the announced length
    long long m_remaining { 0 }; // of the announced length, or of the current chunk
    ChunkState m_chunk { ChunkState::Size };
    std::size_t m_trailer_bytes { 0 };
};

} // namespace kit
