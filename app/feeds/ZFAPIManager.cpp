/*
 * Loads data, JSON and images from the configured content host and owns the shared image URL
 * cache. One manager is made lazily under a mutex, with its sessions configured before anyone can
 * see it. Data and JSON fetches both go through getData on the default session and differ only in
 * their transfer limits. Image fetches look in the shared URL cache on a global queue before
 * loading on the image session. The time-out and the test limits are process-wide and are read
 * only when a manager is made, so changing them affects the next shared instance.
 */
#include "app/feeds/ZFAPIManager.h"

#include "kit/images/ImageCache.h"
#include "kit/images/ImageManager.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/JSON.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/ProcessState.h"

#include <atomic>
#include <mutex>

namespace {

// Guards both the shared instance and the test limits, so a manager built in sharedInstance() sees
// one consistent value of s_dataLimits.
std::mutex s_sharedMutex;
std::shared_ptr<ZFAPIManager> s_shared;
// Atomic so it may be set from any thread; configureSessions() reads it once, and sessions already
// made keep their time-out.
std::atomic<double> s_timeoutInterval { 60.0 };
std::optional<kit::TransferLimits> s_dataLimits; // guarded by s_sharedMutex

// On a process-state reset the shared manager is dropped and the time-out goes back to 60 s, so
// the next sharedInstance() builds fresh sessions.
const kit::ProcessStateReset s_reset { kit::ResetOrder::Services, [] {
                                          ZFAPIManager::resetSharedForTesting();
                                          ZFAPIManager::setTimeoutIntervalForTesting(60.0);
                                      } };

// Absent URLs and URLs whose absolute string is empty are both answered without any transfer.
bool isEmpty(const std::optional<kit::URL>& url)
{
    return !url || url->absoluteString().empty();
}

} // namespace

std::shared_ptr<ZFAPIManager> ZFAPIManager::sharedInstance()
{
    std::lock_guard lock(s_sharedMutex);
    if (!s_shared) {
        auto manager = std::make_shared<ZFAPIManager>();
        // One test limit replaces both the feed and the JSON limits, before configureSessions()
        // copies the feed limit into the default session's configuration.
        if (s_dataLimits)
            manager->m_feed_limits = manager->m_json_limits = *s_dataLimits;
        manager->configureSessions();
        s_shared = std::move(manager);
    }
    return s_shared;
}

void ZFAPIManager::resetSharedForTesting()
{
    std::lock_guard lock(s_sharedMutex);
    s_shared.reset();
}

void ZFAPIManager::setTimeoutIntervalForTesting(double seconds)
{
    s_timeoutInterval = seconds;
}

void ZFAPIManager::setDataLimitsForTesting(std::optional<kit::TransferLimits> limits)
{
    std::lock_guard lock(s_sharedMutex);
    s_dataLimits = limits;
}

std::string ZFAPIManager::rootHost()
{
    auto host = kit::Bundle::main().infoDictionary().stringForKey("ZFRootHostname");
    if (!host)
        kit::raise("ZFNoRootHostnameException", "Could not get a hostname from Info.plist!");
    return *host;
}

std::string ZFAPIManager::rootScheme()
{
    auto https = kit::Bundle::main().infoDictionary().boolForKey("ZFRootHostIsHTTPS");
    if (!https)
        kit::raise("ZFRootHostIsHTTPSException", "Could not get HTTPS state from Info.plist!");
    return *https ? "https" : "http";
}

std::optional<kit::URL> ZFAPIManager::configuredURLForPath(const std::string& path)
{
    std::string scheme = rootScheme(); // asked first, so its exception wins when both keys are missing
    std::string host = rootHost();
    return kit::URL::parse(scheme + "://" + host + path);
}

std::shared_ptr<kit::URLCache> ZFAPIManager::URLCache()
{
    return sharedInstance()->sharedURLCache();
}

void ZFAPIManager::clearMemory()
{
    if (auto cache = URLCache())
        cache->removeAllCachedResponses();
    // The image download service keeps a memory cache of its own, reached
    // both through the service and through its shared cache; its disk cache
    // stays.
    kit::ImageManager::shared()->imageCache()->clearMemory();
    kit::ImageCache::shared()->clearMemory();
}

void ZFAPIManager::configureSessions()
{
    const std::string prefix = kit::kReverseDomain;
    m_shared_url_cache = std::make_shared<kit::URLCache>(kMemoryCapacity, kDiskCapacity,
                                                         kit::paths::appCacheDir() / (prefix + ".imagecache"));

    kit::URLSession::Configuration plain;
    plain.cachePolicy = kit::URLSession::CachePolicy::ReloadIgnoringLocalCache;
    plain.timeoutInterval = s_timeoutInterval;
    plain.delegateQueue = kit::DispatchQueue::main();
    plain.limits = m_feed_limits;
    m_default_session = kit::URLSession::make(plain);

    // Starts from the plain configuration, keeping its time-out and main delegate queue, then
    // swaps in the picture limits, a cache-first policy and the shared URL cache.
    kit::URLSession::Configuration image = plain;
    image.limits = kit::ImageManager::pictureLimits();
    image.cachePolicy = kit::URLSession::CachePolicy::ReturnCacheElseLoad;
    image.cache = m_shared_url_cache;
    m_image_session = kit::URLSession::make(image);

    // Kept for parity with the platform's sessions; nothing loads on it.
    kit::URLSession::Configuration background = plain;
    background.identifier = prefix + ".backgrounding";
    m_background_session = kit::URLSession::make(background);
}

void ZFAPIManager::getDataAtURL(const std::optional<kit::URL>& url, DataCompletion completion)
{
    // The status is dropped here, so a DataCompletion cannot tell an error page's body from real
    // content.
    getData(url, m_feed_limits,
            [completion = std::move(completion)](std::optional<std::string> data, std::optional<int>,
                                                 std::optional<kit::Error> error) {
                completion(std::move(data), std::move(error));
            });
}

void ZFAPIManager::getResponseAtURL(const std::optional<kit::URL>& url, ResponseCompletion completion)
{
    getData(url, m_feed_limits, std::move(completion));
}

void ZFAPIManager::getData(const std::optional<kit::URL>& url, kit::TransferLimits limits,
                           ResponseCompletion completion)
{
    if (isEmpty(url)) {
        completion(std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    // The limits passed in go with each task, which lets JSON fetches keep their smaller limit on
    // the same default session.
    m_default_session->dataTask(url->absoluteString(), limits,
                                [completion = std::move(completion)](std::optional<std::string> data,
                                                                     std::optional<kit::URLResponse> response,
                                                                     std::optional<kit::Error> error) {
                                    std::optional<int> status;
                                    if (response)
                                        status = response->statusCode;
                                    completion(std::move(data), status, std::move(error));
                                });
}

void ZFAPIManager::getJSONAtURL(const std::optional<kit::URL>& url, JSONCompletion completion)
{
    // Answered here with no object and no error, without passing through getData.
    if (isEmpty(url)) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    getData(url, m_json_limits,
            [completion = std::move(completion)](std::optional<std::string> data, std::optional<int>,
                                                 std::optional<kit::Error> error) {
                // A parse failure arrives as the result's error. An empty body or a failed
                // transfer gives no object plus the transfer's error, which is nullopt for an
                // empty body.
                if (data && !error && !data->empty()) {
                    kit::JSONResult result = kit::readJSON(*data);
                    completion(std::move(result.value), std::move(result.error));
                    return;
                }
                completion(std::nullopt, std::move(error));
            });
}

void ZFAPIManager::getImageAtURL(const std::optional<kit::URL>& url, ImageCompletion completion)
{
    if (isEmpty(url)) {
        completion(nullptr, std::nullopt, std::nullopt, false);
        return;
    }
    // The cache lookup runs on a global queue. A hit completes there, and a miss completes through
    // the image session.
    kit::DispatchQueue::global(kit::DispatchQueue::Priority::Default)
        ->async([cache = m_shared_url_cache, session = m_image_session, text = url->absoluteString(),
                 completion = std::move(completion)]() mutable {
            // A cached entry with empty data counts as a miss and is loaded again.
            if (auto cached = cache->cachedResponse(text); cached && !cached->data.empty()) {
                auto image = kit::Image::fromData(cached->data);
                completion(std::move(image), std::move(cached->data), std::nullopt, true);
                return;
            }
            session->dataTask(text,
                              [completion = std::move(completion)](std::optional<std::string> data,
                                                                   std::optional<kit::URLResponse>,
                                                                   std::optional<kit::Error> error) {
                                  // The HTTP status is not checked: any body without a transfer
                                  // error goes to the image decoder, with fromCache false.
                                  if (data && !error) {
                                      auto image = kit::Image::fromData(*data);
                                      completion(std::move(image), std::move(data), std::nullopt, false);
                                      return;
                                  }
                                  completion(nullptr, std::nullopt, std::move(error), false);
                              });
        });
}
