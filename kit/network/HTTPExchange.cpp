#include "kit/network/HTTPExchange.h"

#include "kit/foundation/BackgroundWork.h"
#include "kit/network/URLSession.h"

#include <QMetaObject>
#include <QObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <map>
#include <set>

namespace kit {

namespace {

Error urlError(long code, std::string text)
{
    return Error { kURLErrorDomain, code, std::move(text) };
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Compares byte by byte with tolower; used for header names, e.g. "content-length" matches
    // "Content-Length".
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Non-empty and made only of letters, digits and the listed marks: "GET" passes, "GET X" fails on
// the space, and "" fails.
bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c))
            || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// A value that cannot end its header line early or smuggle another one in.
bool isSafeValue(std::string_view text)
{
    // The explicit length 3 keeps the NUL in the set; a string_view built from the literal alone
    // would stop before it and look only for CR and LF.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Exchanges under way, held here from start to end, and the connection
// slots of each host. Network thread only.
std::set<std::shared_ptr<HTTPExchange>>& liveExchanges()
{
    // Allocated once and never destroyed, so it stays usable during static destruction. The
    // shared_ptrs here are what keep each exchange alive.
    static auto* live = new std::set<std::shared_ptr<HTTPExchange>>;
    return *live;
}

struct HostSlots {
    // open counts connections that hold a slot; waiting queues exchanges in arrival order until
    // one is freed.
    int open { 0 };
    std::deque<std::shared_ptr<HTTPExchange>> waiting;
};

std::map<std::string, HostSlots>& hostSlots()
{
    // release drops a host's entry once nothing is open for it and nobody was handed a slot.
    static auto* slots = new std::map<std::string, HostSlots>;
    return *slots;
}

} // namespace

std::shared_ptr<HTTPExchange> HTTPExchange::start(Request request, Handlers handlers)
{
    std::shared_ptr<HTTPExchange> exchange(new HTTPExchange(std::move(request), std::move(handlers)));
    // beginBackgroundWork is paired with one endBackgroundWork, guarded by m_counted, in
    // finishWith or cancel.
    liveExchanges().insert(exchange);
    beginBackgroundWork();
    exchange->m_counted = true;
    // Owns the timers and the socket and runs the queued calls, so everything after start happens
    // in that object's event loop.
    exchange->m_context = new QObject;

    // Handlers never run before start() has returned.
    auto refuse = [&exchange](Error error) {
        QMetaObject::invokeMethod(
            exchange->m_context, [exchange, error] { exchange->failWith(error); }, Qt::QueuedConnection);
        return exchange;
    };
    const Request& r = exchange->m_request;
    const QString scheme = r.url.scheme();
    if (!r.url.isValid() || scheme.isEmpty() || r.url.host().isEmpty())
        return refuse(urlError(kURLErrorBadURL, "bad URL"));
    if (scheme != "http" && scheme != "https")
        return refuse(urlError(kURLErrorUnsupportedURL, "unsupported URL"));
    // The method and every header must pass. A value such as "a\r\nX: y" refuses the whole request
    // with kURLErrorUnknown.
    bool wellFormed = isToken(r.method);
    for (const auto& [name, value] : r.headers)
        wellFormed = wellFormed && isToken(name) && isSafeValue(value);
    if (!wellFormed)
        return refuse(urlError(kURLErrorUnknown, "The request has a malformed method or header."));
    if (scheme == "https" && !QSslSocket::supportsSsl())
        return refuse(urlError(kURLErrorSecureConnectionFailed,
                               "A secure connection to the server could not be made: no TLS support."));
    // The deadline runs from start, so waiting for a slot and following redirects count against
    // it. Seconds become ceil'd milliseconds clamped to int range: 300 gives 300000, and 0.0004
    // gives 1 rather than 0.
    if (r.limits.deadline > 0) {
        auto* deadline = new QTimer(exchange->m_context);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, exchange->m_context,
                         [weak = std::weak_ptr<HTTPExchange>(exchange)] {
                             if (auto self = weak.lock())
                                 self->failWith(urlError(kURLErrorTimedOut, "The request timed out."));
                         });
        deadline->start(static_cast<int>(std::ceil(std::min(r.limits.deadline * 1000.0, 2147483647.0))));
    }
    // Only set up here; progressed starts it and restarts it on each sign of activity.
    if (r.silenceTimeout > 0) {
        exchange->m_silence = new QTimer(exchange->m_context);
        exchange->m_silence->setSingleShot(true);
        exchange->m_silence->setInterval(
            static_cast<int>(std::ceil(std::min(r.silenceTimeout * 1000.0, 2147483647.0))));
        QObject::connect(exchange->m_silence, &QTimer::timeout, exchange->m_context,
                         [weak = std::weak_ptr<HTTPExchange>(exchange)] {
                             if (auto self = weak.lock())
                                 self->failWith(urlError(kURLErrorTimedOut, "The request timed out."));
                         });
    }
    // A refused connection may be reported from inside connectToHost().
    QMetaObject::invokeMethod(
        exchange->m_context,
        [exchange] {
            // Skips the connection if the exchange was cancelled or refused before this ran.
            if (!exchange->m_ended)
                exchange->open();
        },
        Qt::QueuedConnection);
    return exchange;
}

HTTPExchange::HTTPExchange(Request request, Handlers handlers)
    : m_request(std::move(request))
    , m_handlers(std::move(handlers))
{
}

std::string HTTPExchange::hostKey() const
{
    const bool tls = m_request.url.scheme() == "https";
    return m_request.url.scheme().toStdString() + "://" + m_request.url.host(QUrl::FullyEncoded).toStdString() + ":"
        + std::to_string(m_request.url.port(tls ? 443 : 80));
}

void HTTPExchange::open()
{
    progressed(); // waiting for a slot counts as silence too
    const std::string key = hostKey();
    HostSlots& slots = hostSlots()[key];
    // A free slot connects now; otherwise the exchange waits for release to hand it one.
    if (slots.open < kConnectionsPerHost) {
        ++slots.open;
        m_holding = key;
        connectSocket();
    } else {
        slots.waiting.push_back(shared_from_this());
    }
}

void HTTPExchange::release()
{
    if (m_holding.empty())
        return;
    // m_holding is cleared first, so a second release does nothing.
    const std::string key = std::move(m_holding);
    m_holding.clear();
    HostSlots& slots = hostSlots()[key];
    --slots.open;
    // Ended exchanges still in the queue are skipped. The freed slot goes to the first live one
    // and is counted again at once.
    while (!slots.waiting.empty()) {
        std::shared_ptr<HTTPExchange> next = std::move(slots.waiting.front());
        slots.waiting.pop_front();
        if (next->m_ended)
            continue;
        ++slots.open;
        next->m_holding = key;
        // Not from inside the handlers of the connection that just ended.
        QMetaObject::invokeMethod(
            next->m_context,
            [next] {
                if (!next->m_ended)
                    next->connectSocket();
            },
            Qt::QueuedConnection);
        return;
    }
    // The entry goes only when no connection is open and none was handed on.
    if (slots.open == 0)
        hostSlots().erase(key);
}

void HTTPExchange::connectSocket()
{
    // A new reader for each connection, since a redirect reconnects. It is told whether the method
    // is HEAD.
    m_reader.emplace(m_request.method == "HEAD");
    m_head_seen = false;
    m_connected = false;
    const bool tls = m_request.url.scheme() == "https";
    QSslSocket* ssl = tls ? new QSslSocket(m_context) : nullptr;
    // Either kind of socket has m_context as parent and dies with it.
    m_socket = tls ? static_cast<QAbstractSocket*>(ssl) : new QTcpSocket(m_context);
    std::weak_ptr<HTTPExchange> weak = shared_from_this();
    // What the socket says reaches the exchange while it lives and has not ended.
    const auto toExchange = [weak](void (HTTPExchange::*step)()) {
        return [weak, step] {
            if (auto self = weak.lock(); self && !self->m_ended)
                (self.get()->*step)();
        };
    };
    // Plain TCP sends at connect. TLS waits for encrypted, so nothing goes out before the
    // handshake.
    QObject::connect(m_socket, &QAbstractSocket::connected, m_context, [weak, tls] {
        if (auto self = weak.lock(); self && !self->m_ended) {
            self->m_connected = true;
            self->progressed();
            if (!tls)
                self->sendRequest();
        }
    });
    if (ssl) {
        // Certificates are verified: without an ignore, any error fails the handshake.
        QObject::connect(ssl, &QSslSocket::encrypted, m_context, toExchange(&HTTPExchange::sendRequest));
    }
    // Each write that leaves counts as activity for the silence timer.
    QObject::connect(m_socket, &QIODevice::bytesWritten, m_context, toExchange(&HTTPExchange::progressed));
    QObject::connect(m_socket, &QIODevice::readyRead, m_context, toExchange(&HTTPExchange::receive));
    QObject::connect(m_socket, &QAbstractSocket::errorOccurred, m_context, toExchange(&HTTPExchange::socketFailed));
    QObject::connect(m_socket, &QAbstractSocket::disconnected, m_context, toExchange(&HTTPExchange::closedByPeer));
    const QString host = m_request.url.host(QUrl::FullyEncoded);
    const auto port = static_cast<quint16>(m_request.url.port(tls ? 443 : 80));
    if (ssl)
        ssl->connectToHostEncrypted(host, port);
    else
        m_socket->connectToHost(host, port);
}

void HTTPExchange::sendRequest()
{
    const QUrl& url = m_request.url;
    // The origin form is path plus query, "/" when the path is empty. The fragment is never sent.
    std::string target = url.path(QUrl::FullyEncoded).toStdString();
    if (target.empty())
        target = "/";
    if (url.hasQuery())
        target += "?" + url.query(QUrl::FullyEncoded).toStdString();
    std::string host = url.host(QUrl::FullyEncoded).toStdString();
    // An IPv6 literal is bracketed, "::1" becoming "[::1]". The port appears only when the URL
    // names it, e.g. "h:8080".
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    if (url.port() != -1)
        host += ":" + std::to_string(url.port());

    std::string head = m_request.method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool hasAgent = false;
    // Caller values for these five names are dropped in favour of the ones written below.
    for (const auto& [name, value] : m_request.headers) {
        // The framing and the connection are ours to state.
        if (equalsIgnoringCase(name, "Host") || equalsIgnoringCase(name, "Connection")
            || equalsIgnoringCase(name, "Content-Length") || equalsIgnoringCase(name, "Transfer-Encoding")
            || equalsIgnoringCase(name, "Accept-Encoding"))
            continue;
        hasAgent = hasAgent || equalsIgnoringCase(name, "User-Agent");
        head += name + ": " + value + "\r\n";
    }
    if (!hasAgent)
        head += "User-Agent: Mozilla/5.0\r\n";
    // One exchange a connection; the body comes as it stands, never compressed.
    head += "Accept-Encoding: identity\r\nConnection: close\r\n";
    const std::string& method = m_request.method;
    // POST, PUT and PATCH always state a length, so an empty body sends "Content-Length: 0".
    if (!m_request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
        head += "Content-Length: " + std::to_string(m_request.body.size()) + "\r\n";
    head += "\r\n";
    m_socket->write(head.data(), static_cast<qint64>(head.size()));
    if (!m_request.body.empty())
        m_socket->write(m_request.body.data(), static_cast<qint64>(m_request.body.size()));
    progressed();
}

void HTTPExchange::receive()
{
    progressed();
    // Repeats while bytes remain. m_ended is rechecked because any handler may have ended the
    // exchange.
    while (!m_ended && m_socket && m_socket->bytesAvailable() > 0) {
        const QByteArray bytes = m_socket->readAll();
        std::string body;
        auto state = m_reader->read(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), body);
        // The first state past Head means the head is complete. actOnHead can fail, redirect, or
        // see the exchange cancelled by onResponse; then read is called again with no new bytes,
        // and that state and body replace the first.
        if (!m_head_seen && state != HTTPResponseReader::State::Head && state != HTTPResponseReader::State::Failed) {
            m_head_seen = true;
            if (!actOnHead())
                return;
            state = m_reader->read({}, body);
        }
        if (state == HTTPResponseReader::State::Failed)
            return failWith(urlError(kURLErrorBadServerResponse, m_reader->failure()));
        if (!body.empty()) {
            const std::size_t max = m_request.limits.maxBodyBytes;
            // The limit covers the whole body: with max 1000, received 900 and a 200-byte piece,
            // the exchange fails. A max of 0 means no limit.
            if (max > 0 && static_cast<std::size_t>(m_received) + body.size() > max)
                return failWith(urlError(kURLErrorDataLengthExceedsMaximum,
                                         "The resource exceeds the largest size allowed for it."));
            m_received += static_cast<long long>(body.size());
            if (m_handlers.onData)
                m_handlers.onData(body);
            // onData may have cancelled, so progress and success check m_ended first.
            if (!m_ended && m_handlers.onProgress)
                m_handlers.onProgress(m_received, m_reader->announcedLength());
        }
        if (!m_ended && state == HTTPResponseReader::State::Done)
            return succeed();
    }
}

bool HTTPExchange::actOnHead()
{
    const HTTPResponseReader& reader = *m_reader;
    const int status = reader.statusCode();
    const std::string location = reader.header("Location");
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (m_request.followRedirects && redirect && !location.empty()) {
        // Each followed redirect counts; the one past kMaxRedirects fails.
        if (++m_redirects > kMaxRedirects) {
            failWith(
                urlError(kURLErrorHTTPTooManyRedirects, "The redirect could not be followed: too many redirects."));
            return false;
        }
        const QUrl next = m_request.url.resolved(QUrl(QString::fromStdString(location)));
        if (next.scheme() != "http" && next.scheme() != "https") {
            failWith(urlError(kURLErrorUnsupportedURL, "unsupported URL"));
            return false;
        }
        if (!next.isValid() || next.host().isEmpty()) {
            failWith(urlError(kURLErrorHTTPTooManyRedirects,
                              "The redirect could not be followed: its location is malformed."));
            return false;
        }
        // A redirect from https to http is refused rather than followed.
        if (m_request.url.scheme() == "https" && next.scheme() == "http") {
            failWith(urlError(kURLErrorHTTPTooManyRedirects,
                              "The redirect could not be followed: it leads from https to http."));
            return false;
        }
        // A 303 turns any method but HEAD into a GET without a body; 301 and 302 do this only for
        // POST; 307 and 308 keep method and body.
        if ((status == 303 && m_request.method != "HEAD")
            || ((status == 301 || status == 302) && m_request.method == "POST")) {
            m_request.method = "GET";
            m_request.body.clear();
        }
        // Signals are cut before abort, so the old socket reports nothing more. The slot is freed,
        // and open then reconnects or queues. Returning false stops receive, whose m_socket now
        // points at the new socket or is null.
        QObject::disconnect(m_socket, nullptr, m_context, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
        release();
        m_request.url = next;
        open();
        return false;
    }
    const std::size_t max = m_request.limits.maxBodyBytes;
    // An announced length over the limit fails before any body is read; an unknown length, read
    // below as negative, never does.
    if (max > 0 && reader.announcedLength() > static_cast<long long>(max)) {
        // A server that announces too much is stopped before it sends it.
        failWith(urlError(kURLErrorDataLengthExceedsMaximum, "The resource exceeds the largest size allowed for it."));
        return false;
    }
    if (m_handlers.onResponse)
        m_handlers.onResponse(status, reader.headers());
    // onResponse may have cancelled the exchange; false then stops receive.
    return !m_ended;
}

void HTTPExchange::closedByPeer()
{
    // Bytes still buffered are read first, so a response completed just before the close can still
    // succeed.
    if (m_socket && m_socket->bytesAvailable() > 0) {
        receive();
        if (m_ended)
            return;
    }
    if (!m_head_seen)
        return failWith(
            urlError(kURLErrorNetworkConnectionLost, "The network connection was lost before the server answered."));
    // When the reader reports the body complete at close, the exchange succeeds.
    if (m_reader->closed())
        return succeed();
    // With a known length, the loss reports both counts, e.g. "512 of 2048 bytes arrived".
    const long long announced = m_reader->announcedLength();
    if (announced >= 0)
        return failWith(urlError(kURLErrorNetworkConnectionLost,
                                 "The network connection was lost: " + std::to_string(m_received) + " of "
                                     + std::to_string(announced) + " bytes arrived."));
    return failWith(urlError(kURLErrorNetworkConnectionLost,
                             "The network connection was lost: the chunked body broke off after "
                                 + std::to_string(m_received) + " bytes."));
}

void HTTPExchange::socketFailed()
{
    // Read before failWith, which aborts and drops the socket.
    const std::string text = m_socket->errorString().toStdString();
    switch (m_socket->error()) {
    // A remote close is handled like disconnected, which may still succeed.
    case QAbstractSocket::RemoteHostClosedError: return closedByPeer();
    case QAbstractSocket::ConnectionRefusedError:
        return failWith(urlError(kURLErrorCannotConnectToHost, "Could not connect to the server."));
    case QAbstractSocket::HostNotFoundError:
        return failWith(urlError(kURLErrorCannotFindHost, "A server with the specified hostname could not be found."));
    case QAbstractSocket::SocketTimeoutError: return failWith(urlError(kURLErrorTimedOut, "The request timed out."));
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return failWith(
            urlError(kURLErrorSecureConnectionFailed, "A secure connection to the server could not be made: " + text));
    default:
        // m_connected tells "connection lost" apart from "could not connect".
        if (m_connected)
            return failWith(urlError(kURLErrorNetworkConnectionLost, "The network connection was lost: " + text));
        return failWith(urlError(kURLErrorCannotConnectToHost, "Could not connect to the server: " + text));
    }
}

void HTTPExchange::progressed()
{
    // Restarting the single-shot timer means it fires only after a full interval with no activity.
    if (m_silence && !m_ended)
        m_silence->start();
}

void HTTPExchange::succeed()
{
    finishWith(std::nullopt);
}

void HTTPExchange::failWith(Error error)
{
    finishWith(std::move(error));
}

void HTTPExchange::finishWith(std::optional<Error> error)
{
    if (m_ended)
        return;
    // end removes the exchange from liveExchanges, which may hold its last reference; self keeps
    // it alive until this returns.
    auto self = shared_from_this();
    // Moved out before end clears m_handlers. Since m_ended is already set when it runs, a cancel
    // from inside it does nothing.
    auto finish = std::move(m_handlers.onFinish);
    end();
    if (finish)
        finish(std::move(error));
    if (std::exchange(m_counted, false))
        endBackgroundWork();
}

// Ends like finishWith, but onFinish is never called.
void HTTPExchange::cancel()
{
    if (m_ended)
        return;
    auto self = shared_from_this();
    end();
    if (std::exchange(m_counted, false))
        endBackgroundWork();
}

void HTTPExchange::end()
{
    // Set first, so queued calls and signals that still arrive see an ended exchange.
    m_ended = true;
    m_handlers = {};
    // An exchange without a slot may still sit in its host's queue and must leave it, or release
    // would count it later.
    if (m_holding.empty()) {
        // Still waiting for a connection slot: leave the queue.
        if (auto it = hostSlots().find(hostKey()); it != hostSlots().end()) {
            auto& waiting = it->second.waiting;
            waiting.erase(std::remove(waiting.begin(), waiting.end(), shared_from_this()), waiting.end());
        }
    }
    if (m_socket) {
        // Signals are cut before abort; the socket object itself goes with m_context.
        QObject::disconnect(m_socket, nullptr, m_context, nullptr);
        m_socket->abort();
        m_socket = nullptr;
    }
    // Frees the slot and hands it to the next waiting exchange, if any.
    release();
    if (m_context) {
        // Takes the socket and the timers with it once their signals are done.
        m_context->deleteLater();
        m_context = nullptr;
    }
    m_silence = nullptr;
    // Drops the owning reference; the caller's self is now what keeps the exchange alive.
    liveExchanges().erase(shared_from_this());
}

} // namespace kit
