/*
 * Implements a small HTTP/1.1 client over a TCP socket to 127.0.0.1. The constructor opens the
 * connection, `send` writes a whole byte string, and `read` collects received bytes in a member
 * buffer until a full header block and the body its Content-Length names are present. Bytes left
 * after one reply stay in that buffer for the next `read`. `waitForClose` drains the socket until
 * the peer ends the connection, and `get` combines these for one GET. Within one `read` or
 * `waitForClose` call, every wait counts down to the same deadline, so the timeout limits the
 * whole call.
 */
#include "TestHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace testhttp {

// Failure to connect keeps errno for connectError, closes the descriptor and sets it to -1, which
// is what connected() tests.
Connection::Connection(uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        m_connect_error = errno;
        ::close(m_fd);
        m_fd = -1;
    }
}

Connection::~Connection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Connection::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a peer that has gone away into a failed send instead of a
        // SIGPIPE. A partial write just advances `done`: of 100 bytes, a first call taking 60
        // leaves 40 for the next.
        ssize_t sent = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // Zero or an error returns false at once; the bytes already written stay written.
        if (sent <= 0)
            return false;
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

namespace {

// Waits until `fd` has something to read (or its end); false when
// `deadline` passes first.
bool readableBefore(int fd, std::chrono::steady_clock::time_point deadline)
{
    // The remaining time is computed on each call, so repeated waits share one deadline: with 5000
    // ms allowed and 1200 ms spent, poll waits at most 3800 ms.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0)
        return false;
    pollfd pfd { fd, POLLIN, 0 };
    // A poll timeout (0) and a poll error (-1) both count as not readable. POLLIN also reports end
    // of stream, so the caller's recv can see the 0.
    return ::poll(&pfd, 1, static_cast<int>(left)) > 0;
}

} // namespace

// The buffer is parsed before any read, so a reply that arrived together with an earlier one is
// returned without touching the socket.
std::optional<Reply> Connection::read(int timeoutMs, bool hasBody)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::size_t headEnd = m_buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            Reply reply;
            std::string head = m_buffer.substr(0, headEnd);
            // The status is the number after the first space of the status line: "HTTP/1.1 404 Not
            // Found" gives 404.
            reply.status = std::atoi(head.c_str() + head.find(' ') + 1);
            // Starting at the first CRLF skips the status line. The last header line has no CRLF
            // after it inside `head`, so it runs to the end of `head`.
            std::size_t pos = head.find("\r\n");
            while (pos != std::string::npos) {
                std::size_t next = head.find("\r\n", pos + 2);
                std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
                std::size_t colon = line.find(':');
                std::string name = line.substr(0, colon);
                // Names are lowered so that lookups such as content-length match whatever case was
                // sent. A repeated name keeps only its last value.
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Spaces after the colon are skipped; a header with nothing after its colon is
                // stored with an empty value.
                std::size_t valueStart = line.find_first_not_of(' ', colon + 1);
                reply.headers[name] = valueStart == std::string::npos ? "" : line.substr(valueStart);
                pos = next;
            }
            // Without Content-Length the body is taken as empty.
            std::size_t length = std::stoul(reply.headers.count("content-length") ? reply.headers["content-length"]
                                                                                  : "0");
            if (!hasBody)
                length = 0;
            // Needs the header block, the 4 bytes of CRLFCRLF and the body: headEnd 40 with length
            // 10 needs 54 bytes. Only those bytes are erased, so a following reply stays buffered.
            if (m_buffer.size() >= headEnd + 4 + length) {
                reply.body = m_buffer.substr(headEnd + 4, length);
                m_buffer.erase(0, headEnd + 4 + length);
                return reply;
            }
        }
        if (!readableBefore(m_fd, deadline))
            return std::nullopt;
        char chunk[65536];
        ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        // A close (0) or an error before a full reply returns nothing; the partial bytes stay in
        // m_buffer.
        if (got <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

std::optional<int> Connection::waitForClose(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!readableBefore(m_fd, deadline))
            return std::nullopt;
        char chunk[4096];
        ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
        // 0 is an orderly close; a failed recv returns its errno, for example ECONNRESET after a
        // reset.
        if (got == 0)
            return 0;
        if (got < 0)
            return errno;
    }
}

std::optional<Reply> get(uint16_t port, const std::string& target, const std::string& host)
{
    Connection connection(port);
    if (!connection.connected())
        return std::nullopt;
    // Without a given host, the Host field names the loopback address and the port connected to.
    std::string hostField = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
    if (!connection.send("GET " + target + " HTTP/1.1\r\nHost: " + hostField + "\r\nConnection: close\r\n\r\n"))
        return std::nullopt;
    return connection.read();
}

} // namespace testhttp
