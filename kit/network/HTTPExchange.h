#pragma once

#include "kit/foundation/Error.h"
#include "kit/network/HTTPResponseReader.h"
#include "kit/network/TransferLimits.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QAbstractSocket;
class QObject;
class QTimer;

namespace kit {

// One HTTP/1.1 request and its answer over a connection of its own (TLS for
// https, the certificate and host name always verified), following
// redirects as a browser does but never from https down to http. We read
// the answer ourselves rather than through QNetworkAccessManager because
// Qt 6 finishes an answer whose connection closes mid-body as a success
// when the close is seen between reads (its protocol handler takes an
// unconnected socket with nothing left to read as the end of the body,
// whatever the framing): a chunked body cut short cannot be told from a
// whole one through its replies. Here an answer is whole only when its own
// framing says so. Network thread only; handlers run there too.
class HTTPExchange : public std::enable_shared_from_this<HTTPExchange> {
public:
    // Connections open at once to one host and port; more wait their turn.
    static constexpr int kConnectionsPerHost = 6;
    static constexpr int kMaxRedirects = 50;

    struct Request {
        std::string method { "GET" };
        QUrl url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        double silenceTimeout { 60.0 }; // seconds without progress; 0: none
        TransferLimits limits;
        bool followRedirects { true };
    };
    struct Handlers {
        // The final answer's head (after any redirects), before its body.
        std::function<void(int statusCode, const std::vector<std::pair<std::string, std::string>>& headers)> onResponse;
        std::function<void(std::string_view bytes)> onData;
        // Body bytes so far, and the announced total (-1 unknown).
        std::function<void(long long received, long long expected)> onProgress;
        // Exactly once, unless cancelled first: no error when the answer
        // (of any status) arrived whole.
        std::function<void(std::optional<Error> error)> onFinish;
    };

    static std::shared_ptr<HTTPExchange> start(Request request, Handlers handlers);
    // No handler runs after this.
    void cancel();

    // Where the final answer came from.
    const QUrl& url() const { return m_request.url; }

private:
    HTTPExchange(Request request, Handlers handlers);
    void open();
    void connectSocket();
    void sendRequest();
    void receive();
    void closedByPeer();
    void socketFailed();
    bool actOnHead();
    void progressed();
    void succeed();
    void failWith(Error error);
    // Ends the exchange once and tells its finish handler `error`, or
    // nullopt for success.
    void finishWith(std::optional<Error> error);
    void end();
    void release();
    std::string hostKey() const;

    Request m_request;
    Handlers m_handlers;
    QObject* m_context { nullptr }; // parents the socket and timers; deleted at the end
    QAbstractSocket* m_socket { nullptr };
    QTimer* m_silence { nullptr };
    std::optional<HTTPResponseReader> m_reader;
    std::string m_holding; // the slot held in the per-host count, empty when none
    long long m_received { 0 };
    int m_redirects { 0 };
    bool m_connected { false };
    bool m_head_seen { false };
    bool m_ended { false };
    bool m_counted { false };
};

} // namespace kit
