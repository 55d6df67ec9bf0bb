#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvane {

// A small HTTP/1.1 server on 127.0.0.1 that serves the generated demo data
// (the two feeds, the notices and the pictures) to the application and to
// tests. Tests can replace any answer, delay it or make it fail.
class ContentServer {
public:
    // Holds back the answers that name it until it is opened (or the server
    // stops), so a request stays under way exactly as long as a test needs,
    // however fast or slow the machine is.
    class Gate {
    public:
        void open() { m_open = true; }
        bool isOpen() const { return m_open; }

    private:
        std::atomic<bool> m_open { false };
    };

    struct Request {
        std::string method;
        std::string path;                           // as sent, without the query; not percent-decoded
        std::string query;                          // the text after the first "?", empty without one
        std::map<std::string, std::string> headers; // names in lower case
    };
    struct Response {
        int status { 200 };
        std::string contentType { "text/plain" };
        std::string body;
        std::map<std::string, std::string> headers;
        // Reset: close the connection with RST before answering.
        // Hang: never answer (until stop()).
        // Truncate: announce announcedLength bytes (twice the body's when
        //   unset), send the body and close.
        // Chunked: announce a chunked body and send `body` as it stands, its
        //   chunk framing included (whole or broken as the test writes it),
        //   then close.
        // Endless: send the body over and over, without a length, until the
        //   client gives up (or stop()); past endlessQuietAfter bytes the
        //   server falls silent with the connection open, so a client that
        //   keeps taking ends by its silence time-out instead of filling
        //   the machine's memory.
        // Trickle: announce the body's length and send one byte of it every
        //   byteInterval seconds.
        enum class Fault { None, Reset, Hang, Truncate, Chunked, Endless, Trickle } fault { Fault::None };
        double delaySeconds { 0 };
        std::shared_ptr<Gate> heldBy {}; // when set, nothing is sent before it opens
        std::size_t announcedLength { 0 };
        double byteInterval { 1.0 };
        std::size_t endlessQuietAfter { 64 * 1024 * 1024 };
    };
    // nullopt: fall through to the demo data. Runs on the server's
    // connection threads, several at once when clients overlap.
    using Handler = std::function<std::optional<Response>(const Request&)>;

    // Serves the demo data folder `dataDir` (made by tools/demodata) on 127.0.0.1.
    explicit ContentServer(std::filesystem::path dataDir = {});
    ~ContentServer(); // stops
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // 0: an ephemeral port. Serves on threads of its own. False if the port
    // is taken or the server already runs.
    bool start(uint16_t port = 0);
    void stop(); // after stop(), connections are refused
    uint16_t port() const;
    std::string hostAndPort() const; // "127.0.0.1:<port>", what goes into "ZFRootHostname"
    void setHandler(Handler handler);
    std::vector<Request> requests() const; // every request seen, in order
    void clearRequests();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// The folder where the build put the generated demo data.
std::filesystem::path demoDataDir();

} // namespace zorvane
