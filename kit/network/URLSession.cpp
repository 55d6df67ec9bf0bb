#include "kit/network/URLSession.h"

#include "kit/foundation/Log.h"
#include "kit/network/NetworkThread.h"
#include "kit/network/ReplyGuard.h"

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
    dataTask(url, m_configuration.limits, std::move(completion));
}

void URLSession::dataTask(const std::string& url, TransferLimits limits, Completion completion)
{
    NetworkThread::instance().async([self = shared_from_this(), url, limits, completion = std::move(completion)]() mutable {
        self->load(url, limits, std::move(completion));
    });
}

void URLSession::load(const std::string& url, TransferLimits limits, Completion completion)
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
    auto guard = ReplyGuard::attach(*reply, limits);
    auto body = std::make_shared<std::string>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [guard, reply, body] {
        QByteArray chunk;
        if (guard->read(*reply, chunk))
            body->append(chunk.constData(), static_cast<size_t>(chunk.size()));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [self = shared_from_this(), reply, guard, body, url, useCache, completion = std::move(completion)]() mutable {
        reply->deleteLater();
        // Logged without the query, which may carry a key.
        const QString where = reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        QByteArray rest;
        if (guard->read(*reply, rest))
            body->append(rest.constData(), static_cast<size_t>(rest.size()));
        if (auto error = guard->failure(*reply)) {
            // Nothing of a broken transfer is handed on or cached.
            qCWarning(logNetwork).noquote() << "loading" << where << "failed:" << QString::fromStdString(error->localizedDescription);
            self->deliver(std::move(completion), std::nullopt, std::nullopt, std::move(error));
            return;
        }
        URLResponse response;
        response.url = reply->url().toString().toStdString();
        response.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (response.statusCode >= 400)
            qCWarning(logNetwork).noquote() << "loading" << where << "failed: the server answered" << response.statusCode;
        response.mimeType = reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
        std::string data = std::move(*body);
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
