#include "kit/network/URLSession.h"

#include "kit/network/NetworkThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kit {

namespace {

Error urlError(long code, std::string text)
{
    return Error { kURLErrorDomain, code, std::move(text) };
}

// A reply that carries an HTTP status had its answer; these codes only
// restate that status and are not transfer failures.
bool isHTTPStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

Error transferError(QNetworkReply& reply)
{
    std::string text = reply.errorString().toStdString();
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // only our transfer time-out cancels
        return urlError(kURLErrorTimedOut, "The request timed out.");
    case QNetworkReply::ConnectionRefusedError:
        return urlError(kURLErrorCannotConnectToHost, "Could not connect to the server.");
    case QNetworkReply::RemoteHostClosedError:
        return urlError(kURLErrorNetworkConnectionLost, "The network connection was lost.");
    case QNetworkReply::HostNotFoundError:
        return urlError(kURLErrorCannotFindHost, "A server with the specified hostname could not be found.");
    case QNetworkReply::SslHandshakeFailedError:
        return urlError(kURLErrorSecureConnectionFailed, "A secure connection to the server could not be made: " + text);
    case QNetworkReply::ProtocolUnknownError:
        return urlError(kURLErrorUnsupportedURL, "unsupported URL");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return urlError(kURLErrorHTTPTooManyRedirects, "The redirect could not be followed: " + text);
    default:
        return urlError(kURLErrorUnknown, text);
    }
}

bool forbidsStoring(const QNetworkReply& reply)
{
    return reply.rawHeader("Cache-Control").toLower().contains("no-store");
}

} // namespace

std::shared_ptr<URLSession> URLSession::make(Configuration configuration)
{
    if (!configuration.delegateQueue)
        configuration.delegateQueue = DispatchQueue::main();
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration)));
}

URLSession::URLSession(Configuration configuration)
    : m_configuration(std::move(configuration))
{
    NetworkThread::instance();
}

void URLSession::dataTask(const std::string& url, Completion completion)
{
    NetworkThread::instance().async([self = shared_from_this(), url, completion = std::move(completion)]() mutable {
        self->load(url, std::move(completion));
    });
}

void URLSession::load(const std::string& url, Completion completion)
{
    const bool useCache = m_configuration.cachePolicy == CachePolicy::ReturnCacheElseLoad && m_configuration.cache;
    if (useCache) {
        if (auto cached = m_configuration.cache->cachedResponse(url)) {
            URLResponse response { url, cached->statusCode, cached->mimeType };
            deliver(std::move(completion), std::move(cached->data), response, std::nullopt);
            return;
        }
    }

    QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    if (!qurl.isValid() || qurl.scheme().isEmpty()) {
        deliver(std::move(completion), std::nullopt, std::nullopt, urlError(kURLErrorBadURL, "bad URL"));
        return;
    }
    if (qurl.scheme() != "http" && qurl.scheme() != "https") {
        deliver(std::move(completion), std::nullopt, std::nullopt, urlError(kURLErrorUnsupportedURL, "unsupported URL"));
        return;
    }

    QNetworkRequest request(qurl);
    // Our own cache layer decides; Qt's must neither answer nor store.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(static_cast<int>(m_configuration.timeoutInterval * 1000.0));

    QNetworkReply* reply = NetworkThread::instance().accessManager().get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [self = shared_from_this(), reply, url, useCache, completion = std::move(completion)]() mutable {
        reply->deleteLater();
        QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool answered = status.isValid();
        if (reply->error() != QNetworkReply::NoError && !(answered && isHTTPStatusError(reply->error()))) {
            self->deliver(std::move(completion), std::nullopt, std::nullopt, transferError(*reply));
            return;
        }
        QByteArray bytes = reply->readAll();
        URLResponse response;
        response.url = reply->url().toString().toStdString();
        response.statusCode = status.toInt();
        response.mimeType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
        std::string data(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (useCache && response.statusCode >= 200 && response.statusCode < 300 && !forbidsStoring(*reply))
            self->m_configuration.cache->storeCachedResponse(url, { data, response.statusCode, response.mimeType });
        self->deliver(std::move(completion), std::move(data), std::move(response), std::nullopt);
    });
}

void URLSession::deliver(Completion completion, std::optional<std::string> data, std::optional<URLResponse> response,
                         std::optional<Error> error)
{
    m_configuration.delegateQueue->async(
        [completion = std::move(completion), data = std::move(data), response = std::move(response), error = std::move(error)]() mutable {
            completion(std::move(data), std::move(response), std::move(error));
        });
}

} // namespace kit
