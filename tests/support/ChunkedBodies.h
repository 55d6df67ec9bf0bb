#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kit::testing {

// One chunk as a server writes it: its size in hex, CRLF, the data, CRLF.
inline std::string chunkOf(const std::string& data)
{
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

// A chunked body as it goes over the wire, whole or cut short the ways a
// dying server cuts it; `content` is what a whole one carries.
struct ChunkedBody {
    const char* name;
    std::string framing;
    bool whole;
    std::string content;
};

// `first` and `second` make up the content; together they should exceed
// what one read of a socket takes, so that the cut falls after reads that
// each look fine.
inline std::vector<ChunkedBody> chunkedBodies(const std::string& first, const std::string& second)
{
    const std::string content = first + second;
    const std::string head = chunkOf(first);
    char secondSize[32];
    std::snprintf(secondSize, sizeof secondSize, "%zx", second.size());
    const std::string size = secondSize;
    return {
        { "whole", head + chunkOf(second) + "0\r\n\r\n", true, content },
        { "whole, with a trailer", head + chunkOf(second) + "0\r\nX-Checksum: 1\r\n\r\n", true, content },
        { "cut inside a chunk's data", head + size + "\r\n" + second.substr(0, second.size() / 2), false, {} },
        { "cut before a chunk's closing line break", head + size + "\r\n" + second, false, {} },
        { "cut after a chunk, before the next size", head + chunkOf(second), false, {} },
        { "cut inside a size line", head + size.substr(0, 1), false, {} },
        { "cut after a size, before its line break", head + size, false, {} },
        { "cut after a size line", head + size + "\r\n", false, {} },
        { "a size larger than the data that follows", head + "ffffff\r\n" + second + "\r\n", false, {} },
        { "the last chunk without the closing blank line", head + chunkOf(second) + "0\r\n", false, {} },
    };
}

} // namespace kit::testing
