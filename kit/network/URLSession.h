#pragma once

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Error.h"
#include "kit/network/TransferLimits.h"
#include "kit/network/URLCache.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {

struct URLResponse {
    std::string url;
    int statusCode { 0 };
    std::string mimeType;
};

// Error codes of kURLErrorDomain.
enum URLErrorCode : long {
    kURLErrorUnknown = -1,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorBadServerResponse = -1011,
    kURLErrorDataLengthExceedsMaximum = -1103,
    kURLErrorSecureConnectionFailed = -1200,
};

// Loads URLs on the network thread and reports on the queue its
// configuration names. A response of any HTTP status is a success with its
// body; only a failed transfer (no answer, refused, reset, timed out, TLS
// not trusted, a body cut short of its announced length or of its chunked
// framing, an answer that breaks HTTP, one past the transfer's size limit or
// a transfer past its deadline) is an error.
// Certificates are always verified.
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    enum class CachePolicy {
        ReloadIgnoringLocalCache, // always asks the server; stores nothing
        ReturnCacheElseLoad,      // a cached copy whatever its age, else the server
    };

    struct Configuration {
        CachePolicy cachePolicy { CachePolicy::ReloadIgnoringLocalCache };
        std::shared_ptr<URLCache> cache;              // used by ReturnCacheElseLoad
        double timeoutInterval { 60.0 };              // seconds without progress
        TransferLimits limits;                        // of each task, unless the task names its own
        std::shared_ptr<DispatchQueue> delegateQueue; // nullptr: the main queue
        std::string identifier;                       // a label for background configurations
    };

    // data is present (perhaps empty) exactly when error is not.
    using Completion = std::function<void(std::optional<std::string> data, std::optional<URLResponse> response,
                                          std::optional<Error> error)>;

    static std::shared_ptr<URLSession> make(Configuration configuration);

    // A GET of `url`; `completion` runs exactly once on the delegate queue.
    void dataTask(const std::string& url, Completion completion);
    void dataTask(const std::string& url, TransferLimits limits, Completion completion);

    const Configuration& configuration() const { return m_configuration; }

private:
    explicit URLSession(Configuration configuration);
    void load(const std::string& url, TransferLimits limits, Completion completion);
    void deliver(Completion completion, std::optional<std::string> data, std::optional<URLResponse> response,
                 std::optional<Error> error);

    Configuration m_configuration;
};

} // namespace kit
