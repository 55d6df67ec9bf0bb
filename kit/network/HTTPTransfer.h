#pragma once

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Error.h"
#include "kit/network/TransferLimits.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

class HTTPExchange;

struct HTTPRequest {
    // Service answers are small documents: a few MiB and two minutes at most.
    static constexpr TransferLimits kDefaultLimits { 4 * 1024 * 1024, 120.0 };

    std::string method { "GET" };
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutInterval { 60.0 }; // seconds without progress
    // The body's size (streamed or collected) and the whole exchange's time.
    TransferLimits limits { kDefaultLimits };
    // Requests that carry credentials in their headers must not follow a
    // redirect: the headers would go wherever the redirect points.
    bool followRedirects { true };
};

struct HTTPResponse {
    int statusCode { 0 };
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;                           // empty when the body was streamed through onData

    std::optional<std::string> header(const std::string& lowerCaseName) const;
};

// One HTTP exchange on the network thread, reported on a queue of the
// caller's choice. Like the URL sessions, a response of any status is an
// answer; only a failed transfer is an error (kURLErrorDomain), and so is a
// body cut short of its announced length or its chunked framing, or past the
// request's limits. Needed where
// a plain session does not serve: request headers and methods of our own,
// response headers, streamed bodies and cancelling.
class HTTPTransfer : public std::enable_shared_from_this<HTTPTransfer> {
public:
    struct Callbacks {
        std::shared_ptr<DispatchQueue> queue; // nullptr: the main queue
        // Headers have arrived.
        std::function<void(int statusCode, const std::map<std::string, std::string>& headers)> onResponse;
        // Set: the body is handed over in chunks as it arrives instead of
        // being collected.
        std::function<void(std::string chunk)> onData;
        // Bytes received so far, and the expected total (-1 unknown).
        std::function<void(long long received, long long expected)> onProgress;
        // Exactly once, unless cancelled first.
        std::function<void(std::optional<HTTPResponse> response, std::optional<Error> error)> onFinish;
    };

    static std::shared_ptr<HTTPTransfer> start(HTTPRequest request, Callbacks callbacks);

    // Stops the transfer; no callback runs after this returns on the
    // callbacks' queue, or once a callback already queued sees the flag.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // Blocks the calling thread until the exchange ends. Never call it on the
    // main thread or the network thread.
    static std::pair<std::optional<HTTPResponse>, std::optional<Error>> sendAndWait(HTTPRequest request);

    // "https://<host><path>", or "http://" when the host is this machine
    // (tests and the demo servers). Empty when host is empty or would change
    // the URL's shape (it holds "/", "?", "#", "@" or a blank).
    static std::string serviceURL(const std::string& host, const std::string& path);

private:
    HTTPTransfer(HTTPRequest request, Callbacks callbacks);
    void begin();
    void post(std::function<void()> work);

    HTTPRequest m_request;
    Callbacks m_callbacks;
    std::atomic<bool> m_cancelled { false };
    std::shared_ptr<HTTPExchange> m_exchange; // network thread only
};

} // namespace kit
