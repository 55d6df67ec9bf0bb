#pragma once

#include "kit/foundation/Date.h"
#include "kit/foundation/DispatchQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class ReachabilityMonitor;
class Timer;
}

inline constexpr const char* kComicsDidReloadNotification = "COMICS_DID_RELOAD_NOTIFICATION";
inline constexpr const char* kNewsDidReloadNotification = "NEWS_DID_RELOAD_NOTIFICATION";
inline constexpr const char* kSinceTimestampKey = "SINCE_TIMESTAMP";
inline constexpr const char* kReloadedCacheKey = "RELOADED_CACHE_IN_VERSION_2.1.1";

// Keeps the store filled from the content server. getData() starts a pass:
// the feed snapshot among the resources while the store holds no comic or
// short (or was never seeded), else the news feed and, unless the newest
// comic or short is less than an hour old, the comics feed. Documents are
// merged by entry identifier on one serial feed queue; the end of each merge
// is announced on the main thread.
// A fetch fails when its transfer breaks or when the server answers with an
// error status: an error page is never merged as a feed.
//
// Until a feed has come through once in this run, a failed fetch starts
// another pass later, each wait twice the one before (from kFirstRetryDelay
// to kLongestRetryDelay): a content server that is down at launch is found
// once it is up, without waiting for the window to become active again.
class ZFFeedManager : public std::enable_shared_from_this<ZFFeedManager> {
public:
    static std::shared_ptr<ZFFeedManager> sharedManager();

    static constexpr double kFirstRetryDelay = 2.0;
    static constexpr double kLongestRetryDelay = 300.0;

    // Returns at once; results arrive as notifications. Any thread.
    void getData();

    bool haveComics();
    // `created` of the newest comic or short, deleted ones included, in the
    // calling thread's store context.
    std::optional<kit::Date> latestDate();

    void getNews();
    void getComicsWithTimestamp(long since);
    // Feed queue only: merges a comics document and updates the stored
    // "since" value.
    void processComicsFromData(const std::string& data);

    bool started() const { return m_started; }
    void setStarted(bool started) { m_started = started; }
    const std::shared_ptr<kit::DispatchQueue>& feedQueue() const { return m_feed_queue; }

    // Tests: the host the availability monitor watches (a fixed value of the
    // application otherwise); monitors made so far; a fresh start, with the
    // feed queue drained and any monitor stopped.
    static void setWatchedHostForTesting(std::string host);
    static int monitorsInstalledForTesting();
    static void resetSharedForTesting();

private:
    ZFFeedManager();
    void mergeSnapshot(const std::string& data);
    void mergeNews(const std::string& data);
    // Returns false when the stored items could not be read, in which case
    // nothing was changed (creating items then could duplicate them).
    template<typename Item>
    bool mergeEntries(const std::string& data);
    // Feed queue, after a merge: gives the memory the merge took back to the
    // system, once the main thread has taken its changes in and let go of
    // them too.
    void releaseMergeMemory();
    void installMonitorOnce();
    // Fetches one feed. An answer that is no feed (a failed transfer or an
    // error status) is logged and `failed` runs on the main thread; a feed's
    // body goes to `merge` on the feed queue.
    void fetchFeed(const char* feed, const std::string& path, std::function<void()> failed,
                   std::function<void(std::string)> merge);
    // Main thread: a fetch of either feed has ended.
    void fetchEnded(bool failed);

    std::shared_ptr<kit::DispatchQueue> m_feed_queue;
    std::atomic<bool> m_started { false };
    std::weak_ptr<kit::ReachabilityMonitor> m_monitor; // only so tests can stop it
    // Main thread only.
    bool m_fetched_once { false };
    double m_retry_delay { kFirstRetryDelay };
    std::shared_ptr<kit::Timer> m_retry_timer;
};
