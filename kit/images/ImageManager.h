#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/images/ImageCache.h"

#include <atomic>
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
class ImageManager : public std::enable_shared_from_this<ImageManager> {
public:
    struct Options {
        bool refreshCached { false };
    };
    using Progress = std::function<void(long long received, long long expected)>;
    using Completion = std::function<void(std::shared_ptr<Image> image, std::optional<Error> error,
                                          ImageCacheType cacheType, bool finished, std::optional<URL> url)>;

    static std::shared_ptr<ImageManager> shared();
    explicit ImageManager(std::shared_ptr<ImageCache> cache);

    // Callable from any thread. `progress` (optional) and `completion` run
    // on the main thread; a missing or empty URL completes with a bad-URL
    // error and no image.
    void loadImage(const std::optional<URL>& url, Options options, Progress progress, Completion completion);

    const std::shared_ptr<ImageCache>& imageCache() const { return m_cache; }

    double timeoutInterval() const { return m_timeout_interval; }
    void setTimeoutInterval(double seconds) { m_timeout_interval = seconds; }

private:
    void download(const URL& url, std::optional<CachedImage> cached, Progress progress, Completion completion);

    std::shared_ptr<ImageCache> m_cache;
    std::atomic<double> m_timeout_interval { 60.0 };
};

} // namespace kit
