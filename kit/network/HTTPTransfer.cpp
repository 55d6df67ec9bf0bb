/*
 * Runs an HTTPTransfer by building an HTTPExchange on the network thread and turning its handlers
 * into callbacks posted to the caller's queue. start creates the transfer and schedules begin
 * there. begin converts the request and fills one HTTPResponse shared by the handlers, with
 * lowercased header names; the body is either streamed or collected until the finish. post checks
 * the atomic cancel flag when the work runs, so callbacks queued before a cancel are dropped too.
 * cancel tears down the exchange on the network thread, which alone touches m_exchange.
 */
#include "kit/network/HTTPTransfer.h"

#include "kit/network/HTTPExchange.h"
#include "kit/network/NetworkThread.h"
#include "kit/network/URLSession.h"

#include <QUrl>

#include <future>

namespace kit {

namespace {

// Only names that can mean nothing but this machine: "localhost", an IPv4
// literal in 127/8, or [::1].
bool isLoopbackHost(std::string host)
{
    // A bracketed IPv6 host counts only when it is exactly [::1], with or without a port after the
    // bracket.
    if (host.starts_with("[")) {
        auto end = host.find(']');
        return end != std::string::npos && host.substr(1, end - 1) == "::1";
    }
    // Drops a port, so "LOCALHOST:8080" becomes "localhost" once lowercased.
    if (auto colon = host.find(':'); colon != std::string::npos)
        host.erase(colon);
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost")
        return true;
    if (!host.starts_with("127."))
        return false;
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

} // namespace

std::optional<std::string> HTTPResponse::header(const std::string& lowerCaseName) const
{
    // An exact map lookup, so the name must already be in lower case, as onResponse stores it.
    auto it = headers.find(lowerCaseName);
    if (it == headers.end())
        return std::nullopt;
    return it->second;
}

std::shared_ptr<HTTPTransfer> HTTPTransfer::start(HTTPRequest request, Callbacks callbacks)
{
    if (!callbacks.queue)
        callbacks.queue = DispatchQueue::main();
    std::shared_ptr<HTTPTransfer> transfer(new HTTPTransfer(std::move(request), std::move(callbacks)));
    // The queued lambda keeps the transfer alive until begin runs.
    NetworkThread::instance().async([transfer] { transfer->begin(); });
    return transfer;
}

HTTPTransfer::HTTPTransfer(HTTPRequest request, Callbacks callbacks)
    : m_request(std::move(request))
    , m_callbacks(std::move(callbacks))
{
}

void HTTPTransfer::post(std::function<void()> work)
{
    // The flag is read when the work runs on the queue, not when it is posted, so a cancel in
    // between still drops it.
    m_callbacks.queue->async([self = shared_from_this(), work = std::move(work)] {
        if (!self->m_cancelled)
            work();
    });
}

void HTTPTransfer::cancel()
{
    // exchange makes a second or concurrent cancel a no-op.
    if (m_cancelled.exchange(true))
        return;
    NetworkThread::instance().async([self = shared_from_this()] {
        if (self->m_exchange)
            self->m_exchange->cancel();
        self->m_exchange.reset();
    });
}

void HTTPTransfer::begin()
{
    // Cancelled before the network thread got to it, so no exchange is started.
    if (m_cancelled)
        return;
    HTTPExchange::Request request;
    request.method = m_request.method;
    // StrictMode makes QUrl refuse malformed text rather than repair it.
    request.url = QUrl(QString::fromStdString(m_request.url), QUrl::StrictMode);
    request.headers = m_request.headers;
    request.body = m_request.body;
    request.silenceTimeout = m_request.timeoutInterval;
    request.limits = m_request.limits;
    request.followRedirects = m_request.followRedirects;

    auto self = shared_from_this();
    auto response = std::make_shared<HTTPResponse>();
    HTTPExchange::Handlers handlers;
    handlers.onResponse = [self, response](int status,
                                           const std::vector<std::pair<std::string, std::string>>& headers) {
        response->statusCode = status;
        for (const auto& [name, value] : headers)
            response->headers[QByteArray::fromStdString(name).toLower().toStdString()] = value;
        if (self->m_callbacks.onResponse)
            self->post([onResponse = self->m_callbacks.onResponse, status, headers = response->headers] {
                onResponse(status, headers);
            });
    };
    // Streamed bodies go out as they come; collected ones are handed over
    // only once the transfer is known to be whole.
    handlers.onData = [self, response](std::string_view bytes) {
        if (self->m_callbacks.onData)
            self->post([onData = self->m_callbacks.onData, chunk = std::string(bytes)] { onData(chunk); });
        else
            response->body.append(bytes);
    };
    if (m_callbacks.onProgress) {
        handlers.onProgress = [self](long long received, long long expected) {
            self->post(
                [onProgress = self->m_callbacks.onProgress, received, expected] { onProgress(received, expected); });
        };
    }
    handlers.onFinish = [self, response](std::optional<Error> error) {
        // Dropping m_exchange lets go of the exchange whose handlers hold self, ending that loop
        // of references.
        self->m_exchange.reset();
        if (!self->m_callbacks.onFinish)
            return;
        if (error)
            self->post(
                [finish = self->m_callbacks.onFinish, error = std::move(*error)] { finish(std::nullopt, error); });
        else
            self->post([finish = self->m_callbacks.onFinish, response = std::move(*response)] {
                finish(response, std::nullopt);
            });
    };
    m_exchange = HTTPExchange::start(std::move(request), std::move(handlers));
}

std::pair<std::optional<HTTPResponse>, std::optional<Error>> HTTPTransfer::sendAndWait(HTTPRequest request)
{
    using Result = std::pair<std::optional<HTTPResponse>, std::optional<Error>>;
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    Callbacks callbacks;
    // A queue of its own for the one answer: a global queue could be busy
    // with callers that wait here, and the main thread may be waiting too.
    callbacks.queue = DispatchQueue::createSerial(std::string(kReverseDomain) + ".http-wait");
    callbacks.onFinish = [promise](std::optional<HTTPResponse> response, std::optional<Error> error) {
        promise->set_value({ std::move(response), std::move(error) });
    };
    start(std::move(request), std::move(callbacks));
    // Blocks until onFinish runs on the private queue.
    return future.get();
}

std::string HTTPTransfer::serviceURL(const std::string& host, const std::string& path)
{
    if (host.empty())
        return {};
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7f || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\')
            return {};
    }
    return (isLoopbackHost(host) ? "http://" : "https://") + host + path;
}

} // namespace kit
