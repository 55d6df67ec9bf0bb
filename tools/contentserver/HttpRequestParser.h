#pragma once

#include "tools/contentserver/ContentServer.h"

#include <cstddef>
#include <string_view>

namespace zorvane {

// Reads one HTTP/1.x request head (request line and header fields) from the
// start of a buffer. Bodies are not read here; the head says how long one is.
class HttpRequestParser {
public:
    enum class Status { Incomplete, Complete, Bad, TooLarge };
    static constexpr std::size_t kMaxHeadBytes = 16 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

    Status parse(std::string_view buffer);

    const ContentServer::Request& request() const { return m_request; }
    std::size_t headLength() const { return m_head_length; }
    std::size_t contentLength() const { return m_content_length; }
    bool chunked() const { return m_chunked; }
    bool keepAlive() const { return m_keep_alive; }

private:
    Status parseHead(std::string_view head);

    ContentServer::Request m_request;
    std::size_t m_head_length { 0 };
    std::size_t m_content_length { 0 };
    bool m_chunked { false };
    bool m_keep_alive { false };
};

} // namespace zorvane
