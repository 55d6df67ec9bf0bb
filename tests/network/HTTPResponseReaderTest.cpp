/*
 * Drives the incremental HTTP/1.x response reader the way a connection would. `readAll` feeds the
 * bytes in pieces of a chosen size. It then closes the reader and records the state before the
 * close, whether the close counts the body as whole, the collected body and the failure text. The
 * tests check that a chunked body is complete only with its last chunk whatever the piece size,
 * how a body's end is found, and that malformed answers fail.
 */
#include "kit/network/HTTPResponseReader.h"
#include "tests/support/ChunkedBodies.h"

#include <gtest/gtest.h>

#include <string>

using kit::HTTPResponseReader;
using State = HTTPResponseReader::State;

namespace {

struct Outcome {
    // Done here means the body ended by its own framing; a body that runs to the close only
    // becomes whole through `closed()`.
    State state; // before the close
    bool whole;  // what the close makes of it
    std::string body;
    std::string failure;
};

// Feeds `wire` in pieces of `step` bytes (0: all at once), as a connection
// hands them over, then closes.
Outcome readAll(const std::string& wire, std::size_t step, bool head = false)
{
    // The flag marks the answer to a HEAD request, which has no body whatever its headers say.
    HTTPResponseReader reader(head);
    std::string body;
    std::size_t at = 0;
    // Feeding stops at the first failure, so the recorded state stays Failed.
    while (at < wire.size() && reader.state() != State::Failed) {
        // With 10 bytes and step 7, the reads take 7 bytes and then 3; step 0 gives one read of
        // everything.
        const std::size_t n = step ? std::min(step, wire.size() - at) : wire.size();
        const bool hadHead = reader.state() != State::Head;
        reader.read(std::string_view(wire).substr(at, n), body);
        // Once the head is in, the caller asks again for what followed it.
        if (!hadHead && reader.state() == State::Body)
            reader.read({}, body);
        at += n;
    }
    // Taken before `closed()`, because the close may move the reader on.
    const State before = reader.state();
    return { before, reader.closed(), body, reader.failure() };
}

const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n";

} // namespace

TEST(HTTPResponseReaderTest, AChunkedBodyIsWholeOnlyWithItsLastChunkWhateverTheReadSizes)
{
    // Each named framing of the two contents says whether it is whole and what content it carries.
    // Piece sizes 1, 2, 7 and 64 cut size lines and CRLFs at different points.
    for (const auto& body : kit::testing::chunkedBodies(std::string(300, 'a'), std::string(70, 'b'))) {
        for (std::size_t step : { 0, 1, 2, 7, 64 }) {
            SCOPED_TRACE(std::string(body.name) + ", read " + std::to_string(step) + " bytes at a time");
            const Outcome o = readAll(kChunkedHead + body.framing, step);
            EXPECT_NE(o.state, State::Failed) << o.failure;
            EXPECT_EQ(o.whole, body.whole);
            // A complete chunked body reaches Done before the close, and an incomplete one never
            // does.
            EXPECT_EQ(o.state == State::Done, body.whole);
            if (body.whole) {
                EXPECT_EQ(o.body, body.content);
            }
        }
    }
}

TEST(HTTPResponseReaderTest, BodiesEndByLengthOrByTheClose)
{
    struct Case {
        const char* name;
        std::string wire;
        bool bodyless;
        bool whole;
        std::string body;
    };
    // A length stops the body and ignores the bytes after it. Fewer bytes than announced is not
    // whole. Equal repeated lengths, even in a comma list, are accepted. Without a length, or with
    // another coding, the body runs to the close. Chunked takes precedence over a length. Interim
    // 100 answers are skipped, and bare LF line ends are read. 204, 304 and HEAD answers have no
    // body.
    const Case cases[] = {
        { "whole length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, true, "hello" },
        { "bytes past the length are not the body's", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhello", false, true,
          "he" },
        { "shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 9187\r\n\r\nhello", false, false, "hello" },
        { "repeated equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\nContent-Length: 2\r\n\r\nhi", false,
          true, "hi" },
        { "no length: up to the close", "HTTP/1.0 200 OK\r\n\r\nuntil close", false, true, "until close" },
        { "chunked outranks a length",
          "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false, false,
          "abc" },
        { "another coding: up to the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzz", false, true,
          "zz" },
        { "interim answers are skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
          false, true, "ok" },
        { "bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false, true, "ok" },
        { "no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", false, true, "" },
        { "no body for 304", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", false, true, "" },
        { "no body for HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", true, true, "" },
        { "head cut short", "HTTP/1.1 200 OK\r\nContent-Len", false, false, "" },
    };
    for (const Case& c : cases) {
        for (std::size_t step : { 0, 1, 3 }) {
            SCOPED_TRACE(std::string(c.name) + ", read " + std::to_string(step) + " bytes at a time");
            const Outcome o = readAll(c.wire, step, c.bodyless);
            // None of these is a failure; an incomplete body shows only as not whole at the close.
            EXPECT_NE(o.state, State::Failed) << o.failure;
            EXPECT_EQ(o.whole, c.whole);
            EXPECT_EQ(o.body, c.body);
        }
    }
}

TEST(HTTPResponseReaderTest, MalformedAnswersFail)
{
    // One header line longer than the reader's head limit.
    const std::string tooLarge = "HTTP/1.1 200 OK\r\nX-Big: " + std::string(HTTPResponseReader::kMaxHeadBytes, 'x')
        + "\r\n\r\n";
    // Each case fails: a non-HTTP or HTTP/2 status line, a two-digit status, a protocol switch, or
    // a header without a colon. So do a folded header line and conflicting, negative or oversized
    // lengths. The rest are a chunk size that is not hex or is followed by junk, chunk data longer
    // than its size, sizes of 17 or more hex digits, and a size line that never ends.
    const std::string cases[] = {
        "SSH-2.0-OpenSSH\r\n\r\n",
        "HTTP/2 200\r\n\r\n",
        "HTTP/1.1 20 OK\r\n\r\n",
        "HTTP/1.1 101 Switching Protocols\r\n\r\n",
        "HTTP/1.1 200 OK\r\nNo Colon Here\r\n\r\n",
        "HTTP/1.1 200 OK\r\nX-A: 1\r\n folded\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
        "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n",
        kChunkedHead + "zz\r\nab\r\n0\r\n\r\n",
        kChunkedHead + "2 junk\r\nab\r\n0\r\n\r\n",
        kChunkedHead + "2\r\nabc\r\n0\r\n\r\n",
        kChunkedHead + "10000000000000000\r\n",
        kChunkedHead + "ffffffffffffffffff\r\n",
        kChunkedHead + std::string(5000, '1'),
        tooLarge,
    };
    for (const std::string& wire : cases) {
        // Whole and byte by byte, so the failure is found whether the bad part arrives in one read
        // or across many.
        for (std::size_t step : { 0, 1 }) {
            const Outcome o = readAll(wire, step);
            EXPECT_EQ(o.state, State::Failed) << wire.substr(0, 80) << " read " << step << " at a time";
            EXPECT_FALSE(o.whole);
            EXPECT_FALSE(o.failure.empty());
        }
    }
}
