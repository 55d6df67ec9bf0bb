#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// A bare client for the server tests: it sends bytes exactly as given, so
// malformed requests can be sent too, and reads with a time limit.
namespace testhttp {

struct Reply {
    int status { 0 };
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

class Connection {
public:
    explicit Connection(uint16_t port);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return m_fd >= 0; }
    int connectError() const { return m_connect_error; }
    bool send(const std::string& bytes);
    // One reply; nothing when the time runs out or the peer closes or resets first.
    // A reply to HEAD carries a length but no body: pass `hasBody` false.
    std::optional<Reply> read(int timeoutMs = 5000, bool hasBody = true);
    // Waits for the peer to end the connection; the errno of the end (0 for an orderly close).
    std::optional<int> waitForClose(int timeoutMs = 5000);

private:
    int m_fd { -1 };
    int m_connect_error { 0 };
    std::string m_buffer;
};

// GET `target` on a fresh connection with "Connection: close".
std::optional<Reply> get(uint16_t port, const std::string& target, const std::string& host = {});

} // namespace testhttp
