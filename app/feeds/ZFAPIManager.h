#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/URL.h"
#include "kit/graphics/Image.h"
#include "kit/network/URLCache.h"
#include "kit/network/URLSession.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The one access point to the content server: URLs on the configured host,
// data, JSON and image loading, and the image URL cache. Every completion
// runs on the main queue, except an empty URL's answer (at once, on the
// caller's thread) and an image found in the cache (on the global queue
// that looked it up).
class ZFAPIManager {
public:
    using DataCompletion = std::function<void(std::optional<std::string> data, std::optional<kit::Error> error)>;
    // The data and error of a DataCompletion, with the HTTP status of the
    // answer between them (none when no answer came).
    using ResponseCompletion = std::function<void(std::optional<std::string> data, std::optional<int> statusCode,
                                                  std::optional<kit::Error> error)>;
    using JSONCompletion = std::function<void(std::optional<nlohmann::json> object, std::optional<kit::Error> error)>;
    using ImageCompletion = std::function<void(std::shared_ptr<kit::Image> image, std::optional<std::string> data,
                                               std::optional<kit::Error> error, bool fromCache)>;

    static std::shared_ptr<ZFAPIManager> sharedInstance();

    // From the settings file; a missing key raises its named exception.
    static std::string rootHost();
    static std::string rootScheme();
    // "<scheme>://<host><path>"; the path is appended as it comes.
    static std::optional<kit::URL> configuredURLForPath(const std::string& path);
    static std::shared_ptr<kit::URLCache> URLCache();
    static void clearMemory();

    void configureSessions();

    // Any HTTP status hands its body over as data, without an error; only a
    // failed transfer gives one.
    void getDataAtURL(const std::optional<kit::URL>& url, DataCompletion completion);
    // The same fetch, telling the caller the status as well, for callers to
    // whom an error page is no answer.
    void getResponseAtURL(const std::optional<kit::URL>& url, ResponseCompletion completion);
    void getJSONAtURL(const std::optional<kit::URL>& url, JSONCompletion completion);
    void getImageAtURL(const std::optional<kit::URL>& url, ImageCompletion completion);

    const std::shared_ptr<kit::URLSession>& defaultSession() const { return m_default_session; }
    const std::shared_ptr<kit::URLSession>& imageSession() const { return m_image_session; }
    const std::shared_ptr<kit::URLSession>& backgroundSession() const { return m_background_session; }
    const std::shared_ptr<kit::URLCache>& sharedURLCache() const { return m_shared_url_cache; }
    void setDefaultSession(std::shared_ptr<kit::URLSession> s) { m_default_session = std::move(s); }
    void setImageSession(std::shared_ptr<kit::URLSession> s) { m_image_session = std::move(s); }
    void setBackgroundSession(std::shared_ptr<kit::URLSession> s) { m_background_session = std::move(s); }
    void setSharedURLCache(std::shared_ptr<kit::URLCache> c) { m_shared_url_cache = std::move(c); }

    // What one transfer may bring and take. A feed is a few hundred KiB
    // and even a full history of every strip stays far below the limit;
    // notices are a few lines of JSON. Pictures take the decoder's limit.
    static constexpr kit::TransferLimits kFeedLimits { 128 * 1024 * 1024, 600.0 };
    static constexpr kit::TransferLimits kJSONLimits { 1024 * 1024, 120.0 };

    static constexpr size_t kMemoryCapacity = 10 * 1024 * 1024;
    static constexpr size_t kDiskCapacity = 200 * 1024 * 1024;

    // Tests: forget the shared instance so the next one reads the settings,
    // the time-out and the limits afresh; shorten the transfer time-out;
    // tighten the limits of data and JSON transfers (nullopt: the usual ones).
    static void resetSharedForTesting();
    static void setTimeoutIntervalForTesting(double seconds);
    static void setDataLimitsForTesting(std::optional<kit::TransferLimits> limits);

private:
    void getData(const std::optional<kit::URL>& url, kit::TransferLimits limits, ResponseCompletion completion);

    kit::TransferLimits m_feed_limits { kFeedLimits };
    kit::TransferLimits m_json_limits { kJSONLimits };
    std::shared_ptr<kit::URLSession> m_default_session;
    std::shared_ptr<kit::URLSession> m_image_session;
    std::shared_ptr<kit::URLSession> m_background_session;
    std::shared_ptr<kit::URLCache> m_shared_url_cache;
};
