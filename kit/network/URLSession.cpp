/*
 * Runs GET requests for a shared URLSession. dataTask hands the work to the network thread, and
 * load() then either answers from the cache or checks the URL and starts an HTTPExchange whose
 * handlers collect the status, headers and body. deliver() posts the outcome to the delegate
 * queue. The shared pointers captured at each step keep the session alive until the completion has
 * been queued. 2xx answers may be written to the cache under the URL as requested.
 */
#include "kit/network/URLSession.h"

#include "kit/foundation/Log.h"
#include "kit/network/HTTPExchange.h"
#include "kit/network/NetworkThread.h"

#include <QUrl>

namespace kit {

namespace {

Error urlError(long code, std::string text)
{
    return Error { kURLErrorDomain, code, std::move(text) };
}

// The match is case-insensitive: each name is lower-cased and compared with an already lower-case
// name. The first match wins, and a missing header gives an empty string.
std::string headerValue(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view lowerCaseName)
{
    for (const auto& [name, value] : headers) {
        if (QByteArray::fromStdString(name).toLower().toStdString() == lowerCaseName)
            return value;
    }
    return {};
}

bool forbidsStoring(const std::vector<std::pair<std::string, std::string>>& headers)
{
    // This is a substring test, so "no-store" anywhere in Cache-Control, in any case, forbids
    // storing.
    return QByteArray::fromStdString(headerValue(headers, "cache-control")).toLower().contains("no-store");
}

} // namespace

std::shared_ptr<URLSession> URLSession::make(Configuration configuration)
{
    // Completions always need a queue to run on, so a missing one becomes the main queue.
    if (!configuration.delegateQueue)
        configuration.delegateQueue = DispatchQueue::main();
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration)));
}

URLSession::URLSession(Configuration configuration) : m_configuration(std::move(configuration))
{
    // Creates the network thread now, on the thread that makes the session, instead of at the
    // first task.
    NetworkThread::instance();
}

void URLSession::dataTask(const std::string& url, Completion completion)
{
    dataTask(url, m_configuration.limits, std::move(completion));
}

void URLSession::dataTask(const std::string& url, TransferLimits limits, Completion completion)
{
    // The captured shared pointer keeps the session alive until load() runs on the network thread.
    NetworkThread::instance().async(
        [self = shared_from_this(), url, limits, completion = std::move(completion)]() mutable {
            self->load(url, limits, std::move(completion));
        });
}

void URLSession::load(const std::string& url, TransferLimits limits, Completion completion)
{
    const bool useCache = m_configuration.cachePolicy == CachePolicy::ReturnCacheElseLoad && m_configuration.cache;
    if (useCache) {
        // A cache hit skips the URL checks and the network. It reports the requested URL with the
        // stored status and type.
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
        deliver(std::move(completion), std::nullopt, std::nullopt,
                urlError(kURLErrorUnsupportedURL, "unsupported URL"));
        return;
    }

    HTTPExchange::Request request;
    request.url = qurl;
    request.silenceTimeout = m_configuration.timeoutInterval;
    request.limits = limits;
    // The exchange holds its own copies of the handlers, so the state they share lives behind
    // shared pointers. The exchange slot is filled in only after start() returns.
    auto body = std::make_shared<std::string>();
    auto head = std::make_shared<std::pair<int, std::vector<std::pair<std::string, std::string>>>>();
    auto exchange = std::make_shared<std::shared_ptr<HTTPExchange>>();
    HTTPExchange::Handlers handlers;
    handlers.onResponse = [head](int status, const auto& headers) { *head = { status, headers }; };
    handlers.onData = [body](std::string_view bytes) { body->append(bytes); };
    handlers.onFinish = [self = shared_from_this(), exchange, head, body, url, useCache,
                         completion = std::move(completion)](std::optional<Error> error) mutable {
        const QUrl& answeredFrom = (*exchange)->url();
        // Logged without the query, which may carry a key.
        const QString where = answeredFrom.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        if (error) {
            // Nothing of a broken transfer is handed on or cached.
            qCWarning(logNetwork).noquote()
                << "loading" << where << "failed:" << QString::fromStdString(error->localizedDescription);
            self->deliver(std::move(completion), std::nullopt, std::nullopt, std::move(error));
            return;
        }
        URLResponse response;
        // The exchange's address becomes response.url, while the cache below still keys by the
        // requested url.
        response.url = answeredFrom.toString().toStdString();
        response.statusCode = head->first;
        // Error statuses are only logged. They still reach the completion as data and a response,
        // with no error.
        if (response.statusCode >= 400)
            qCWarning(logNetwork).noquote()
                << "loading" << where << "failed: the server answered" << response.statusCode;
        response.mimeType = headerValue(head->second, "content-type");
        std::string data = std::move(*body);
        // Only 2xx answers not marked no-store are cached, and only under the cache-using policy.
        if (useCache && response.statusCode >= 200 && response.statusCode < 300 && !forbidsStoring(head->second))
            self->m_configuration.cache->storeCachedResponse(url, { data, response.statusCode, response.mimeType });
        self->deliver(std::move(completion), std::move(data), std::move(response), std::nullopt);
    };
    // The finish handler reads the exchange's final address; it never runs
    // before start() has returned.
    *exchange = HTTPExchange::start(std::move(request), std::move(handlers));
}

void URLSession::deliver(Completion completion, std::optional<std::string> data, std::optional<URLResponse> response,
                         std::optional<Error> error)
{
    // The completion and its results are moved into the queued task, so the completion runs once,
    // on the delegate queue.
    m_configuration.delegateQueue->async(
        [completion = std::move(completion), data = std::move(data), response = std::move(response),
         error = std::move(error)]() mutable { completion(std::move(data), std::move(response), std::move(error)); });
}

} // namespace kit
