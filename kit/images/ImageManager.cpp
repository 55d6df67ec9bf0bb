/*
 * Loads pictures by URL through an ImageCache and reports every outcome on the main queue.
 * loadImage asks the cache first, and only a miss or a refresh that is due hands a Waiter to
 * download. download keeps one Download per absolute URL string in m_downloads under m_mutex, so
 * overlapping callers share one HTTPTransfer, made conditional from the first caller's cached
 * copy. When the transfer ends, finish takes the waiters out and answer chooses one outcome: fail,
 * confirm the cached copy (a 304 or the same SHA-256 digest), or decode and store the new picture.
 * finish then drops the entry and serves callers who joined meanwhile from the cache.
 */
#include "kit/images/ImageManager.h"

#include "kit/foundation/Clock.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/SharedInstance.h"
#include "kit/network/HTTPTransfer.h"
#include "kit/network/NetworkThread.h"
#include "kit/network/URLSession.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QString>

#include <charconv>

namespace kit {

namespace {

// Hex SHA-256 of the body. answer compares it with the stored digest, so a 200 that repeats the
// cached bytes counts as unchanged and is never decoded.
std::string digestOf(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// Drops spaces and tabs at both ends and lowercases the rest byte by byte, so " Max-Age=60"
// becomes "max-age=60".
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
        // Walks the comma-separated directives, e.g. "public, max-age=600" gives "public" then
        // "max-age=600". A no-cache or no-store anywhere wins, even after a max-age was already
        // read.
        while (!rest.empty()) {
            size_t comma = rest.find(',');
            std::string directive = trimmedLower(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            if (directive == "no-cache" || directive == "no-store")
                return std::nullopt;
            // Offset 8 skips "max-age=". A value that does not parse or is negative is ignored,
            // e.g. max-age="60" or max-age=-1. A later valid max-age replaces an earlier one.
            if (directive.starts_with("max-age=")) {
                long long seconds = 0;
                const char* first = directive.data() + 8;
                const char* last = directive.data() + directive.size();
                if (std::from_chars(first, last, seconds).ec == std::errc() && seconds >= 0)
                    maxAge = static_cast<double>(seconds);
            }
        }
    }
    // max-age is relative and beats Expires: now 1000 with max-age=600 gives 1600.
    if (maxAge)
        return now + *maxAge;
    // Expires must be an RFC 2822 date and is returned as absolute seconds; an unparsable date
    // leaves the answer without expiry.
    if (auto expires = response.header("expires")) {
        QDateTime when = QDateTime::fromString(QString::fromStdString(*expires).trimmed(), Qt::RFC2822Date);
        if (when.isValid())
            return static_cast<double>(when.toSecsSinceEpoch());
    }
    return std::nullopt;
}

// A missing ETag or Last-Modified becomes an empty string, which download reads as absent and does
// not send.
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
// Holds the instance shared() returns; it is built on first use around the shared ImageCache.
SharedInstance<ImageManager> g_shared { ResetOrder::Caches };
} // namespace
TransferLimits ImageManager::pictureLimits()
{
    return { Image::decoderLimitBytes(), 300.0 };
}

std::shared_ptr<ImageManager> ImageManager::shared()
{
    return g_shared.get([] { return std::make_shared<ImageManager>(ImageCache::shared()); });
}

ImageManager::ImageManager(std::shared_ptr<ImageCache> cache) : m_cache(std::move(cache))
{
    // The network layer sets Qt up on first use; better here, where the
    // service is made, than on whichever queue loads the first picture.
    NetworkThread::instance();
}

void ImageManager::loadImage(const std::optional<URL>& url, Options options, Progress progress, Completion completion)
{
    // Without a completion, nothing is done at all, not even a cache lookup, even if progress is
    // given.
    if (!completion)
        return;
    auto main = DispatchQueue::main();
    // Even the bad-URL answer is posted to the main queue rather than made inline, so the
    // completion never runs inside loadImage.
    if (!url || url->absoluteString().empty()) {
        main->async([url, completion] {
            completion(nullptr, Error { kURLErrorDomain, kURLErrorBadURL, "bad URL" }, ImageCacheType::None, true, url);
        });
        return;
    }
    // The absolute string is the key for both the cache and m_downloads, so two URL values that
    // print alike share entries.
    const std::string key = url->absoluteString();
    // The strong self keeps the manager alive until the cache answers.
    m_cache->queryCache(
        key, options.shownPixels,
        [self = shared_from_this(), url = *url, options, progress, completion, main](std::optional<CachedImage> cached,
                                                                                     ImageCacheType type) {
            // A hit is delivered at once. Without refreshCached, that is the end. With it, nothing
            // is asked while expiresAt lies ahead: with expiresAt 1600, now 1500 stops here and
            // now 1700 goes on to a conditional request. A copy with no expiry is always
            // rechecked.
            if (cached) {
                main->async([image = cached->image, type, url, completion] {
                    completion(image, std::nullopt, type, true, url);
                });
                if (!options.refreshCached)
                    return;
                if (cached->info.expiresAt && clock().now() < *cached->info.expiresAt)
                    return;
            }
            // Read before cached is moved into download.
            const bool hasCachedCopy = cached.has_value();
            self->download(url, std::move(cached), Waiter { options.shownPixels, hasCachedCopy, progress, completion });
        });
}

size_t ImageManager::downloadsInFlight() const
{
    // Also counts entries whose answer is still being stored, since finish keeps them listed until
    // then.
    std::lock_guard lock(m_mutex);
    return m_downloads.size();
}

void ImageManager::download(const URL& url, std::optional<CachedImage> cached, Waiter waiter)
{
    const std::string key = url.absoluteString();
    HTTPRequest request;
    {
        std::lock_guard lock(m_mutex);
        // Only the first caller creates the entry and starts the transfer. A later caller is only
        // added as a waiter; its own cached copy is dropped, and the request rests on the first
        // one's.
        auto [it, first] = m_downloads.try_emplace(key);
        it->second.waiters.push_back(std::move(waiter));
        if (!first)
            return; // the download under way answers this caller too
        // Kept for answer, which needs the copy the validators came from.
        it->second.cached = cached;
    }
    // The request is built outside the lock; only the first caller gets here.
    request.url = key;
    request.timeoutInterval = m_timeout_interval;
    request.limits = pictureLimits();
    // Empty validators are left out, so a copy stored without them makes a plain GET.
    if (cached && !cached->info.etag.empty())
        request.headers.emplace_back("If-None-Match", cached->info.etag);
    if (cached && !cached->info.lastModified.empty())
        request.headers.emplace_back("If-Modified-Since", cached->info.lastModified);

    auto main = DispatchQueue::main();
    HTTPTransfer::Callbacks callbacks;
    // Decoding is done where the answer arrives, off the main thread.
    callbacks.queue = DispatchQueue::global();
    // Progress holds only a weak pointer, so progress alone never keeps the manager alive.
    // onFinish holds a strong one, so the outcome always reaches finish.
    std::weak_ptr<ImageManager> weak = weak_from_this();
    callbacks.onProgress = [weak, key, main](long long received, long long expected) {
        auto self = weak.lock();
        if (!self)
            return;
        // Waiters can join while the transfer runs, so the list is copied under the lock and
        // posted after the lock is released.
        std::vector<Progress> progress;
        {
            std::lock_guard lock(self->m_mutex);
            if (auto it = self->m_downloads.find(key); it != self->m_downloads.end())
                for (const Waiter& w : it->second.waiters)
                    if (w.progress)
                        progress.push_back(w.progress);
        }
        for (auto& p : progress)
            main->async([p, received, expected] { p(received, expected); });
    };
    callbacks.onFinish = [self = shared_from_this(), url](std::optional<HTTPResponse> response,
                                                          std::optional<Error> error) {
        self->finish(url, std::move(response), std::move(error));
    };
    HTTPTransfer::start(std::move(request), std::move(callbacks));
}

void ImageManager::finish(const URL& url, std::optional<HTTPResponse> response, std::optional<Error> error)
{
    const std::string key = url.absoluteString();
    // Waiters are taken out, but the entry stays, so callers arriving during answer are added to
    // it rather than starting a new transfer.
    Download done;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_downloads.find(key);
        // No entry means nobody waits, so there is nothing to answer.
        if (it == m_downloads.end())
            return;
        done.cached = it->second.cached;
        done.waiters = std::exchange(it->second.waiters, {});
    }
    // Runs without the lock, because decoding and storing can be slow.
    answer(url, std::move(done), std::move(response), std::move(error));

    // The download stays listed until its picture is in the cache, so that a
    // caller who asks while the answer is read joins it instead of starting
    // a download of its own; such callers are answered from the cache now.
    std::vector<Waiter> late;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_downloads.find(key);
        if (it == m_downloads.end())
            return;
        // Only the waiters that joined while answer ran are left here.
        late = std::move(it->second.waiters);
        m_downloads.erase(it);
    }
    // Each late waiter looks in the cache at its own shown size.
    for (Waiter& waiter : late) {
        const Size shown = waiter.shown;
        m_cache->queryCache(
            key, shown,
            [self = shared_from_this(), url, waiter = std::move(waiter)](std::optional<CachedImage> cached,
                                                                         ImageCacheType type) mutable {
                // One who came to refresh a copy it holds asks the server as before.
                if (!cached || waiter.hasCachedCopy)
                    return self->download(url, std::move(cached), std::move(waiter));
                // The stored picture answers a late caller that had no copy, with the cache type
                // the lookup reports.
                DispatchQueue::main()->async([image = cached->image, type, url, completion = waiter.completion] {
                    completion(image, std::nullopt, type, true, url);
                });
            });
    }
}

void ImageManager::answer(const URL& url, Download done, std::optional<HTTPResponse> response,
                          std::optional<Error> error)
{
    const std::string key = url.absoluteString();
    auto main = DispatchQueue::main();
    // Every delivery from answer says cache type None and finished true. The lambda captures by
    // reference, so it is used only inside answer.
    auto deliver = [&](const Waiter& waiter, std::shared_ptr<Image> image, std::optional<Error> failure) {
        main->async([completion = waiter.completion, image = std::move(image), failure = std::move(failure), url] {
            completion(image, failure, ImageCacheType::None, true, url);
        });
    };
    auto fail = [&](const Error& failure) {
        // Whoever already has the cached copy keeps it.
        for (const Waiter& waiter : done.waiters)
            if (!waiter.hasCachedCopy)
                deliver(waiter, nullptr, failure);
    };
    // The cached picture stands: those who have it hear nothing more, a
    // caller who came without it gets it now.
    auto confirmCached = [&](const CachedImageInfo& info) {
        // updateInfo runs once per waiter with that waiter's size, including those who already
        // hold the copy, so the new expiry and validators are recorded.
        for (const Waiter& waiter : done.waiters) {
            m_cache->updateInfo(key, info, waiter.shown);
            if (!waiter.hasCachedCopy)
                deliver(waiter, ImageCache::scaledToCover(done.cached->image, waiter.shown), std::nullopt);
        }
    };

    // A transport error reaches only waiters without a cached copy.
    if (error)
        return fail(*error);
    // A 304 counts only when a copy was sent along. Without one it falls to the status check and
    // fails as "status 304".
    if (response->statusCode == 304 && done.cached) {
        // A 304 has no body, so the stored digest is kept.
        CachedImageInfo info = infoOf(*response, done.cached->info.digest);
        // A 304 need not repeat the validators.
        if (info.etag.empty())
            info.etag = done.cached->info.etag;
        if (info.lastModified.empty())
            info.lastModified = done.cached->info.lastModified;
        return confirmCached(info);
    }
    // Any status outside 200–299, e.g. 404, fails with "The server answered with status 404."
    if (response->statusCode < 200 || response->statusCode >= 300)
        return fail(Error { kImageErrorDomain, kImageErrorBadStatus,
                            "The server answered with status " + std::to_string(response->statusCode) + "." });
    const std::string digest = digestOf(response->body);
    // Same bytes as the stored copy: only the metadata is refreshed, with no decode and no second
    // delivery.
    if (done.cached && digest == done.cached->info.digest)
        return confirmCached(infoOf(*response, digest));
    auto image = Image::fromData(response->body);
    if (!image)
        return fail(Error { kImageErrorDomain, kImageErrorNotAnImage, "The downloaded data is not an image." });
    const CachedImageInfo info = infoOf(*response, digest);
    // The body is moved into the first store only. With waiters at 100×100 and 400×400, the first
    // call writes the file and its memory entry, and the second passes an empty string and adds
    // only its entry.
    bool written = false;
    for (const Waiter& waiter : done.waiters) {
        auto shown = ImageCache::scaledToCover(image, waiter.shown);
        // The file goes to disk once; each shown size gets its memory entry.
        m_cache->store(key, shown, written ? std::string() : std::move(response->body), info, waiter.shown);
        written = true;
        // Every waiter gets the new picture, including those who got the cached one. This is the
        // second delivery.
        deliver(waiter, shown, std::nullopt);
    }
}

} // namespace kit
