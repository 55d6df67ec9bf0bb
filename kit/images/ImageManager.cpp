#include "kit/images/ImageManager.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/ProcessState.h"
#include "kit/network/HTTPTransfer.h"
#include "kit/network/NetworkThread.h"
#include "kit/network/URLSession.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

#include <charconv>

namespace kit {

namespace {

std::string digestOf(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::string trimmedLower(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// How long the server lets us use its answer without asking again:
// Cache-Control max-age, else Expires; never with no-cache or no-store.
std::optional<double> expiryOf(const HTTPResponse& response, double now)
{
    std::optional<double> maxAge;
    if (auto control = response.header("cache-control")) {
        std::string_view rest = *control;
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            std::string directive = trimmedLower(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (directive == "no-cache" || directive == "no-store")
                return std::nullopt;
            if (directive.starts_with("max-age=")) {
                long long seconds = 0;
                const char* first = directive.data() + 8;
                const char* last = directive.data() + directive.size();
                if (std::from_chars(first, last, seconds).ec == std::errc() && seconds >= 0)
                    maxAge = static_cast<double>(seconds);
            }
        }
    }
    if (maxAge)
        return now + *maxAge;
    if (auto expires = response.header("expires")) {
        QDateTime when = QDateTime::fromString(QString::fromStdString(*expires).trimmed(), Qt::RFC2822Date);
        if (when.isValid())
            return static_cast<double>(when.toSecsSinceEpoch());
    }
    return std::nullopt;
}

CachedImageInfo infoOf(const HTTPResponse& response, const std::string& digest)
{
    CachedImageInfo info;
    info.etag = response.header("etag").value_or("");
    info.lastModified = response.header("last-modified").value_or("");
    info.expiresAt = expiryOf(response, clock().now());
    info.digest = digest;
    return info;
}

} // namespace

namespace {
std::mutex g_shared_mutex;
std::shared_ptr<ImageManager> g_shared;
// The old one goes once the lock is released: its going may want the lock.
const ProcessStateReset g_reset_shared { ResetOrder::Caches, [] {
    std::shared_ptr<ImageManager> old;
    std::lock_guard lock(g_shared_mutex);
    old.swap(g_shared);
} };
} // namespace

std::shared_ptr<ImageManager> ImageManager::shared()
{
    std::lock_guard lock(g_shared_mutex);
    if (!g_shared)
        g_shared = std::make_shared<ImageManager>(ImageCache::shared());
    return g_shared;
}

ImageManager::ImageManager(std::shared_ptr<ImageCache> cache)
    : m_cache(std::move(cache))
{
    // The network layer sets Qt up on first use; better here, where the
    // service is made, than on whichever queue loads the first picture.
    NetworkThread::instance();
}

void ImageManager::loadImage(const std::optional<URL>& url, Options options, Progress progress, Completion completion)
{
    if (!completion)
        return;
    auto main = DispatchQueue::main();
    if (!url || url->absoluteString().empty()) {
        main->async([url, completion] {
            completion(nullptr, Error { kURLErrorDomain, kURLErrorBadURL, "bad URL" }, ImageCacheType::None, true, url);
        });
        return;
    }
    const std::string key = url->absoluteString();
    m_cache->queryCache(key, [self = shared_from_this(), url = *url, options, progress, completion, main](std::optional<CachedImage> cached,
                                                                                     ImageCacheType type) {
        if (cached) {
            main->async([image = cached->image, type, url, completion] {
                completion(image, std::nullopt, type, true, url);
            });
            if (!options.refreshCached)
                return;
            if (cached->info.expiresAt && clock().now() < *cached->info.expiresAt)
                return;
        }
        self->download(url, std::move(cached), progress, completion);
    });
}

void ImageManager::download(const URL& url, std::optional<CachedImage> cached, Progress progress, Completion completion)
{
    HTTPRequest request;
    request.url = url.absoluteString();
    request.timeoutInterval = m_timeout_interval;
    if (cached && !cached->info.etag.empty())
        request.headers.emplace_back("If-None-Match", cached->info.etag);
    if (cached && !cached->info.lastModified.empty())
        request.headers.emplace_back("If-Modified-Since", cached->info.lastModified);

    auto main = DispatchQueue::main();
    HTTPTransfer::Callbacks callbacks;
    // Decoding is done where the answer arrives, off the main thread.
    callbacks.queue = DispatchQueue::global();
    if (progress)
        callbacks.onProgress = [main, progress](long long received, long long expected) {
            main->async([=] { progress(received, expected); });
        };
    auto cache = m_cache;
    callbacks.onFinish = [cache, url, cached, completion, main](std::optional<HTTPResponse> response,
                                                                 std::optional<Error> error) {
        const std::string key = url.absoluteString();
        auto fail = [&](Error failure) {
            // Whoever already has the cached copy keeps it.
            if (cached)
                return;
            main->async([url, completion, failure] {
                completion(nullptr, failure, ImageCacheType::None, true, url);
            });
        };
        if (error)
            return fail(*error);
        if (response->statusCode == 304 && cached) {
            CachedImageInfo info = infoOf(*response, cached->info.digest);
            // A 304 need not repeat the validators.
            if (info.etag.empty())
                info.etag = cached->info.etag;
            if (info.lastModified.empty())
                info.lastModified = cached->info.lastModified;
            cache->updateInfo(key, info);
            return;
        }
        if (response->statusCode < 200 || response->statusCode >= 300)
            return fail(Error { kImageErrorDomain, kImageErrorBadStatus,
                                "The server answered with status " + std::to_string(response->statusCode) + "." });
        const std::string digest = digestOf(response->body);
        if (cached && digest == cached->info.digest) {
            cache->updateInfo(key, infoOf(*response, digest));
            return;
        }
        auto image = Image::fromData(response->body);
        if (!image)
            return fail(Error { kImageErrorDomain, kImageErrorNotAnImage, "The downloaded data is not an image." });
        cache->store(key, image, std::move(response->body), infoOf(*response, digest));
        main->async([image, url, completion] { completion(image, std::nullopt, ImageCacheType::None, true, url); });
    };
    HTTPTransfer::start(std::move(request), std::move(callbacks));
}

} // namespace kit
