#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/images/ImageCache.h"
#include "kit/network/HTTPTransfer.h"
#include "kit/network/TransferLimits.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>
#include <functional>
#include <memory>
#include <optional>

namespace kit {

// Error domain of the image service: an answer that is no picture, or an
// HTTP status other than success.
inline constexpr const char* kImageErrorDomain = "kit.image";
enum ImageErrorCode : long {
    kImageErrorNotAnImage = 1,
    kImageErrorBadStatus = 2,
};

// The image download-and-cache service: loads an image by URL through the
// caches of its ImageCache and reports on the main thread. Decoding and disk
// reads happen off the main thread.
//
// With refreshCached, a cached image is delivered first and the server is
// then asked under its caching rules (nothing is asked while the stored
// answer is fresh; otherwise the stored ETag and Last-Modified go along as
// If-None-Match and If-Modified-Since). A second delivery follows only when
// the server sends an image that differs from the cached one; "not
// modified", the same bytes, or a failure of that refresh leave the cached
// delivery as the only one.
//
// Loads of one URL that overlap share one download: every caller waiting
// for it hears its outcome.
class ImageManager : public std::enable_shared_from_this<ImageManager> {
public:
    struct Options {
        bool refreshCached { false };
        // The most pixels the picture is shown at (empty: unknown). The
        // memory cache keeps it at that size (ImageCache::scaledToCover).
        Size shownPixels {};
    };
    using Progress = std::function<void(long long received, long long expected)>;
    using Completion = std::function<void(std::shared_ptr<Image> image, std::optional<Error> error,
                                          ImageCacheType cacheType, bool finished, std::optional<URL> url)>;

    static std::shared_ptr<ImageManager> shared();

    // What one picture's download may cost: at most what the decoder would
    // take, within five minutes.
    static TransferLimits pictureLimits();
    explicit ImageManager(std::shared_ptr<ImageCache> cache);

    // Callable from any thread. `progress` (optional) and `completion` run
    // on the main thread; a missing or empty URL completes with a bad-URL
    // error and no image.
    void loadImage(const std::optional<URL>& url, Options options, Progress progress, Completion completion);

    const std::shared_ptr<ImageCache>& imageCache() const { return m_cache; }

    double timeoutInterval() const { return m_timeout_interval; }
    void setTimeoutInterval(double seconds) { m_timeout_interval = seconds; }

    // Downloads under way (tests).
    size_t downloadsInFlight() const;

private:
    struct Waiter {
        Size shown;
        bool hasCachedCopy { false }; // was handed a cached image already
        Progress progress;
        Completion completion;
    };
    struct Download {
        std::optional<CachedImage> cached; // what the conditional request was made from
        std::vector<Waiter> waiters;
    };

    void download(const URL& url, std::optional<CachedImage> cached, Waiter waiter);
    // What a finished download came to, for the callers that waited on it.
    void answer(const URL& url, Download done, std::optional<HTTPResponse> response, std::optional<Error> error);
    void finish(const URL& url, std::optional<HTTPResponse> response, std::optional<Error> error);

    std::shared_ptr<ImageCache> m_cache;
    std::atomic<double> m_timeout_interval { 60.0 };
    mutable std::mutex m_mutex;
    std::map<std::string, Download> m_downloads;
};

} // namespace kit
