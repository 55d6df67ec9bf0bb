#include "kit/network/HTTPTransfer.h"

#include "kit/network/NetworkThread.h"
#include "kit/network/ReplyGuard.h"
#include "kit/network/URLSession.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <future>

namespace kit {

namespace {

Error urlError(long code, std::string text)
{
    return Error { kURLErrorDomain, code, std::move(text) };
}

std::map<std::string, std::string> headersOf(const QNetworkReply& reply)
{
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : reply.rawHeaderPairs())
        headers[name.toLower().toStdString()] = value.toStdString();
    return headers;
}

// Only names that can mean nothing but this machine: "localhost", an IPv4
// literal in 127/8, or [::1].
bool isLoopbackHost(std::string host)
{
    if (host.starts_with("[")) {
        auto end = host.find(']');
        return end != std::string::npos && host.substr(1, end - 1) == "::1";
    }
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
    m_callbacks.queue->async([self = shared_from_this(), work = std::move(work)] {
        if (!self->m_cancelled)
            work();
    });
}

void HTTPTransfer::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    NetworkThread::instance().async([self = shared_from_this()] {
        if (auto* reply = static_cast<QNetworkReply*>(self->m_reply))
            reply->abort();
    });
}

void HTTPTransfer::begin()
{
    if (m_cancelled)
        return;
    auto fail = [this](Error error) {
        if (m_callbacks.onFinish)
            post([finish = m_callbacks.onFinish, error] { finish(std::nullopt, error); });
    };
    QUrl url(QString::fromStdString(m_request.url), QUrl::StrictMode);
    if (m_request.url.empty() || !url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return fail(urlError(kURLErrorBadURL, "bad URL"));
    if (url.scheme() != "http" && url.scheme() != "https")
        return fail(urlError(kURLErrorUnsupportedURL, "unsupported URL"));

    QNetworkRequest request(url);
    for (const auto& [name, value] : m_request.headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Whatever caching applies is the caller's; Qt's own layer stays out.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!m_request.followRedirects)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(m_request.timeoutInterval * 1000.0));

    QNetworkAccessManager& manager = NetworkThread::instance().accessManager();
    QNetworkReply* reply = m_request.body.empty() && m_request.method == "GET"
        ? manager.get(request)
        : manager.sendCustomRequest(request, QByteArray::fromStdString(m_request.method),
                                    QByteArray::fromStdString(m_request.body));
    m_reply = reply;
    auto self = shared_from_this();
    auto responded = std::make_shared<bool>(false);

    auto announceResponse = [self, reply, responded] {
        if (*responded || !self->m_callbacks.onResponse)
            return;
        QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        *responded = true;
        self->post([onResponse = self->m_callbacks.onResponse, code = status.toInt(), headers = headersOf(*reply)] {
            onResponse(code, headers);
        });
    };

    auto guard = ReplyGuard::attach(*reply, m_request.limits);
    auto body = std::make_shared<std::string>();
    // Streamed bodies go out as they come; collected ones are handed over
    // only once the transfer is known to be whole.
    auto take = [self, reply, guard, body] {
        QByteArray chunk;
        if (!guard->read(*reply, chunk) || chunk.isEmpty())
            return;
        if (self->m_callbacks.onData)
            self->post([onData = self->m_callbacks.onData, chunk = chunk.toStdString()] { onData(chunk); });
        else
            body->append(chunk.constData(), static_cast<size_t>(chunk.size()));
    };

    QObject::connect(reply, &QNetworkReply::readyRead, reply, [self, announceResponse, take] {
        if (self->m_cancelled)
            return;
        announceResponse();
        take();
    });
    if (m_callbacks.onProgress) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [self](qint64 received, qint64 total) {
            self->post([onProgress = self->m_callbacks.onProgress, received, total] {
                onProgress(received, total);
            });
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply, guard, body, announceResponse, take] {
        reply->deleteLater();
        self->m_reply = nullptr;
        if (self->m_cancelled)
            return;
        announceResponse();
        take();
        if (auto error = guard->failure(*reply)) {
            if (self->m_callbacks.onFinish)
                self->post([finish = self->m_callbacks.onFinish, error = std::move(*error)] { finish(std::nullopt, error); });
            return;
        }
        HTTPResponse response;
        response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.headers = headersOf(*reply);
        response.body = std::move(*body);
        if (self->m_callbacks.onFinish)
            self->post([finish = self->m_callbacks.onFinish, response = std::move(response)] { finish(response, std::nullopt); });
    });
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
