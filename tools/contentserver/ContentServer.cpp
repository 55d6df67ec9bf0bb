#include "tools/contentserver/ContentServer.h"

#include "tools/contentserver/DemoSite.h"
#include "tools/contentserver/HttpRequestParser.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#ifndef ZORVANE_DEMO_DATA_DIR
#define ZORVANE_DEMO_DATA_DIR ""
#endif

namespace zorvane {

namespace {

constexpr int kIdleTimeoutMs = 30000;
constexpr std::size_t kMaxConnections = 128;

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

bool isHeaderSafe(const std::string& text)
{
    return text.find_first_of("\r\n") == std::string::npos;
}

} // namespace

class ContentServer::Impl {
public:
    explicit Impl(std::filesystem::path dataDir) : m_site(std::move(dataDir)) { }

    bool start(uint16_t port);
    void stop();

    DemoSite m_site;
    mutable std::mutex m_mutex; // guards the handler and the request log
    Handler m_handler;
    std::vector<Request> m_requests;
    std::atomic<uint16_t> m_port { 0 };

private:
    struct Connection {
        int fd { -1 };
        std::thread thread;
        std::atomic<bool> done { false };
    };

    void acceptLoop();
    void serve(Connection& connection);
    // Waits until `fd` is ready for `events` or the server stops; false on stop or timeout.
    bool waitFor(int fd, short events, int timeoutMs) const;
    bool sendAll(int fd, std::string_view data) const;
    // Appends what the client sends next to `buffer`; false when it is
    // silent too long, closes or fails, or the server stops.
    bool receiveMore(int fd, std::string& buffer) const;
    // Sends nothing more and reads until the client closes (for at most a
    // little while), so it can read everything before the socket goes away.
    void endWriting(int fd) const;
    // Sleeps, but wakes early when the server stops; false when it stopped.
    bool pause(double seconds) const;
    Response respond(const Request& request);
    // Writes an answer that breaks the rules as response.fault says.
    void sendFaulty(int fd, std::string head, const Response& response) const;
    void reapFinished();

    int m_listen_fd { -1 };
    int m_wake_read { -1 };
    int m_wake_write { -1 };
    std::thread m_accept_thread;
    std::list<Connection> m_connections; // touched by the accept thread, and by stop() after joining it
    bool m_running { false };
};

bool ContentServer::Impl::start(uint16_t port)
{
    if (m_running)
        return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    // Lets a restarted server take its port back from connections in TIME_WAIT;
    // Linux still refuses a port that another socket listens on.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    m_listen_fd = fd;
    m_wake_read = pipeFds[0];
    m_wake_write = pipeFds[1];
    m_port = ntohs(address.sin_port);
    m_running = true;
    m_accept_thread = std::thread([this] { acceptLoop(); });
    return true;
}

void ContentServer::Impl::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // One byte that nobody reads keeps the pipe readable: every poll wakes.
    char byte = 1;
    while (::write(m_wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
    m_accept_thread.join();
    ::close(m_listen_fd);
    m_listen_fd = -1;
    // Every connection waits on the wake pipe as well, so each ends promptly.
    for (Connection& connection : m_connections)
        connection.thread.join();
    m_connections.clear();
    ::close(m_wake_read);
    ::close(m_wake_write);
    m_wake_read = m_wake_write = -1;
}

void ContentServer::Impl::reapFinished()
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->done) {
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void ContentServer::Impl::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = { { m_listen_fd, POLLIN, 0 }, { m_wake_read, POLLIN, 0 } };
        int ready = ::poll(fds, 2, 1000);
        reapFinished();
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int client = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // Out of descriptors: the pending connection stays ready, so wait
            // a little instead of spinning until one is freed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pause(0.05);
            continue;
        }
        if (m_connections.size() >= kMaxConnections) {
            ::close(client);
            continue;
        }
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Connection& connection = m_connections.emplace_back();
        connection.fd = client;
        connection.thread = std::thread([this, &connection] {
            serve(connection);
            // The connection closes its own socket: only then can a reset
            // (linger zero) go out as a reset.
            ::close(connection.fd);
            connection.done = true;
        });
    }
}

bool ContentServer::Impl::waitFor(int fd, short events, int timeoutMs) const
{
    for (;;) {
        pollfd fds[2] = { { fd, events, 0 }, { m_wake_read, POLLIN, 0 } };
        int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || fds[1].revents)
            return false;
        return true;
    }
}

bool ContentServer::Impl::receiveMore(int fd, std::string& buffer) const
{
    char chunk[8192];
    for (;;) {
        if (!waitFor(fd, POLLIN, kIdleTimeoutMs))
            return false;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

bool ContentServer::Impl::pause(double seconds) const
{
    using namespace std::chrono;
    auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    for (;;) {
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return true;
        pollfd wake { m_wake_read, POLLIN, 0 };
        int ready = ::poll(&wake, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (ready > 0)
            return false;
    }
}

bool ContentServer::Impl::sendAll(int fd, std::string_view data) const
{
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, kIdleTimeoutMs))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

ContentServer::Response ContentServer::Impl::respond(const Request& request)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        handler = m_handler;
    }
    if (handler) {
        // A test's handler may throw; the client then sees a server error
        // and the server keeps running.
        try {
            if (auto response = handler(request))
                return *response;
        } catch (...) {
            Response failure;
            failure.status = 500;
            failure.body = "Handler failed\n";
            return failure;
        }
    }
    return m_site.answer(request, "127.0.0.1:" + std::to_string(m_port.load()));
}

void ContentServer::Impl::serve(Connection& connection)
{
    int fd = connection.fd;
    std::string buffer;
    for (;;) {
        HttpRequestParser parser;
        HttpRequestParser::Status status = parser.parse(buffer);
        while (status == HttpRequestParser::Status::Incomplete) {
            if (!receiveMore(fd, buffer))
                return;
            status = parser.parse(buffer);
        }
        if (status != HttpRequestParser::Status::Complete) {
            bool tooLarge = status == HttpRequestParser::Status::TooLarge;
            std::string body = tooLarge ? "Request too large\n" : "Bad request\n";
            int code = tooLarge ? 431 : 400;
            sendAll(fd,
                    "HTTP/1.1 " + std::to_string(code) + " " + reasonPhrase(code)
                        + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            return;
        }
        buffer.erase(0, parser.headLength());
        // Request bodies mean nothing here; they are read past so that the
        // next request on the connection starts where it should.
        while (buffer.size() < parser.contentLength())
            if (!receiveMore(fd, buffer))
                return;
        buffer.erase(0, parser.contentLength());
        // A chunked body is not read; the connection cannot carry on after it.
        bool keepAlive = parser.keepAlive() && !parser.chunked();

        const Request& request = parser.request();
        Response response = respond(request);
        // Longer than a day is as good as forever, and keeps the sum finite.
        if (response.delaySeconds > 0 && !pause(std::min(response.delaySeconds, 86400.0)))
            return;
        while (response.heldBy && !response.heldBy->isOpen()) {
            if (!pause(0.005))
                return;
        }
        if (response.fault == Response::Fault::Reset) {
            linger abort { 1, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            return;
        }
        if (response.fault == Response::Fault::Hang) {
            while (pause(86400.0)) {
            }
            return;
        }

        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
        bool hasType = false;
        for (const auto& [name, value] : response.headers) {
            std::string lowerName;
            for (char c : name)
                lowerName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Framing is the server's own business.
            if (lowerName == "content-length" || lowerName == "connection" || lowerName == "transfer-encoding")
                continue;
            if (!isHeaderSafe(name) || !isHeaderSafe(value) || name.empty())
                continue;
            hasType = hasType || lowerName == "content-type";
            head += name + ": " + value + "\r\n";
        }
        if (!hasType && isHeaderSafe(response.contentType))
            head += "Content-Type: " + response.contentType + "\r\n";
        if (response.fault != Response::Fault::None) {
            sendFaulty(fd, head, response);
            return;
        }
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        bool headOnly = request.method == "HEAD" || response.status == 204 || response.status == 304;
        if (!sendAll(fd, headOnly ? head : head + response.body))
            return;
        if (!keepAlive) {
            endWriting(fd);
            return;
        }
    }
}

void ContentServer::Impl::sendFaulty(int fd, std::string head, const Response& response) const
{
    const std::string& body = response.body;
    switch (response.fault) {
    case Response::Fault::Truncate: {
        std::size_t announced = response.announcedLength ? response.announcedLength : body.size() * 2 + 1;
        head += "Content-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n\r\n";
        if (!sendAll(fd, head + body))
            return;
        break;
    }
    case Response::Fault::Chunked: {
        // No "Connection: close": a server that dies mid-answer never said it would.
        head += "Transfer-Encoding: chunked\r\n\r\n";
        if (!sendAll(fd, head + body))
            return;
        break;
    }
    case Response::Fault::Endless: {
        head += "Connection: close\r\n\r\n";
        if (!sendAll(fd, head))
            return;
        const std::string block = body.empty() ? std::string(65536, 'x') : body;
        // Until the client closes (a send fails) or the server stops.
        std::size_t sent = 0;
        while (sent < response.endlessQuietAfter && sendAll(fd, block))
            sent += block.size();
        if (sent >= response.endlessQuietAfter) {
            while (pause(86400.0)) {
            }
        }
        return;
    }
    case Response::Fault::Trickle: {
        head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        if (!sendAll(fd, head))
            return;
        for (char byte : body) {
            if (!pause(response.byteInterval) || !sendAll(fd, std::string_view(&byte, 1)))
                return;
        }
        break;
    }
    default: return;
    }
    endWriting(fd);
}

void ContentServer::Impl::endWriting(int fd) const
{
    ::shutdown(fd, SHUT_WR);
    char chunk[1024];
    while (waitFor(fd, POLLIN, 2000) && ::recv(fd, chunk, sizeof chunk, 0) > 0) {
    }
}

ContentServer::ContentServer(std::filesystem::path dataDir) : m_impl(std::make_unique<Impl>(std::move(dataDir)))
{
}

ContentServer::~ContentServer()
{
    stop();
}

bool ContentServer::start(uint16_t port)
{
    return m_impl->start(port);
}

void ContentServer::stop()
{
    m_impl->stop();
}

uint16_t ContentServer::port() const
{
    return m_impl->m_port;
}

std::string ContentServer::hostAndPort() const
{
    return "127.0.0.1:" + std::to_string(port());
}

void ContentServer::setHandler(Handler handler)
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_handler = std::move(handler);
}

std::vector<ContentServer::Request> ContentServer::requests() const
{
    std::lock_guard lock(m_impl->m_mutex);
    return m_impl->m_requests;
}

void ContentServer::clearRequests()
{
    std::lock_guard lock(m_impl->m_mutex);
    m_impl->m_requests.clear();
}

std::filesystem::path demoDataDir()
{
    return ZORVANE_DEMO_DATA_DIR;
}

} // namespace zorvane
