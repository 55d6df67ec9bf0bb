// libFuzzer target: a server's answer as its connection delivers it. The
// first byte picks how the rest is split into reads; whatever the split, the
// reader must come to the same end (state, body, whether the close leaves
// the message whole) as when it has every byte at once, and a body framed by
// its length is whole only at exactly that length.
#include "fuzz/foundation/FuzzCheck.h"
#include "kit/network/HTTPResponseReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

struct End {
    kit::HTTPResponseReader::State state;
    bool whole;
    std::string body;
    long long announced;
};

End readInPieces(std::string_view wire, std::size_t step)
{
    kit::HTTPResponseReader reader;
    std::string body;
    for (std::size_t at = 0; at < wire.size(); at += step) {
        const bool hadHead = reader.state() != kit::HTTPResponseReader::State::Head;
        reader.read(wire.substr(at, step), body);
        if (!hadHead && reader.state() == kit::HTTPResponseReader::State::Body)
            reader.read({}, body);
        FUZZ_CHECK(body.size() <= at + step, "the body holds more than was read");
    }
    const auto state = reader.state();
    return { state, reader.closed(), body, reader.announcedLength() };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 16;
    const std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
    const End whole = readInPieces(wire, wire.size() + 1);
    const End pieces = readInPieces(wire, step);
    FUZZ_CHECK(whole.state == pieces.state, "the state depends on how reads split the answer");
    FUZZ_CHECK(whole.whole == pieces.whole, "wholeness depends on how reads split the answer");
    FUZZ_CHECK(whole.body == pieces.body, "the body depends on how reads split the answer");
    if (whole.state == kit::HTTPResponseReader::State::Done && whole.announced >= 0)
        FUZZ_CHECK(whole.body.size() == static_cast<std::size_t>(whole.announced),
                   "a whole body differs from its length");
    if (whole.state == kit::HTTPResponseReader::State::Failed)
        FUZZ_CHECK(!whole.whole, "a broken answer counts as whole");
    return 0;
}
