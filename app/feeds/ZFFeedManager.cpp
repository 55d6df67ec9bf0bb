#include "app/feeds/ZFFeedManager.h"

#include "app/feeds/ZFAPIManager.h"
#include "app/feeds/ZFComicSite.h"
#include "app/model/MediaItem.h"
#include "app/model/NewsItem.h"
#include "kit/foundation/Allocator.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Files.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/network/ReachabilityMonitor.h"
#include "kit/store/Store.h"
#include "kit/xml/Document.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::mutex s_sharedMutex;
std::shared_ptr<ZFFeedManager> s_shared;

// Shared by the main thread, the monitor's queue and the feed queue: set
// while a pass is being started and, on the snapshot road, until the
// snapshot merge has ended.
std::atomic_flag s_busy = ATOMIC_FLAG_INIT;
std::atomic<bool> s_monitorInstalled { false };
std::atomic<int> s_monitorsMade { 0 };
// Set when a snapshot merge left the store without any comic or short: the
// snapshot cannot fill the store, and merging it again on every pass (each
// snapshot merge starts a new pass) would never end.
std::atomic<bool> s_snapshotCannotSeed { false };

constexpr const char* kFeedStatusErrorDomain = "feeds.status";

std::mutex s_hostMutex;
std::string s_watchedHost = kZFComicWebHost;

const kit::ProcessStateReset s_reset { kit::ResetOrder::Services, [] {
                                          ZFFeedManager::resetSharedForTesting();
                                          ZFFeedManager::setWatchedHostForTesting(kZFComicWebHost);
                                      } };

void announce(const char* name)
{
    kit::DispatchQueue::main()->async([name] { kit::NotificationCenter::defaultCenter().post(name); });
}

std::optional<std::string> readSnapshot()
{
    auto path = kit::Bundle::main().pathForResource("cache", "xml");
    if (!path)
        return std::nullopt;
    return kit::readFile(*path);
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The snapshot names the content server it was taken from in its "self"
// link. Its addresses on that server move to the configured one, so that its
// pictures load from whichever server the settings file names.
std::string onConfiguredServer(std::string data)
{
    auto document = kit::xml::Document::parse(data);
    auto root = document ? document->root() : std::nullopt;
    if (!root)
        return data;
    std::string self;
    for (const auto& link : root->children("link")) {
        if (link.attribute("rel") == "self") {
            self = link.attribute("href").value_or("");
            break;
        }
    }
    const size_t hostStart = self.find("://");
    if (hostStart == std::string::npos)
        return data;
    const std::string origin = xmlEscaped(self.substr(0, self.find('/', hostStart + 3))) + "/";
    std::string configured;
    try {
        configured = xmlEscaped(ZFAPIManager::rootScheme() + "://" + ZFAPIManager::rootHost()) + "/";
    } catch (const kit::NamedException&) {
        return data; // the first URL the pass builds raises it where it belongs
    }
    if (origin == configured)
        return data;
    for (size_t at = data.find(origin); at != std::string::npos; at = data.find(origin, at + configured.size()))
        data.replace(at, origin.size(), configured);
    return data;
}

// A feed that could not be fetched is always logged, with its address and
// the reason.
void logFetchFailure(const char* feed, const std::optional<kit::URL>& url, const kit::Error& error)
{
    qCWarning(kit::logFeeds).noquote() << "fetching the" << feed << "from"
                                       << QString::fromStdString(url ? url->absoluteString() : "(no address)")
                                       << "failed:" << QString::fromStdString(error.localizedDescription);
}

// A feed comes with a 2xx answer; a 304 says the server has nothing newer.
// Any other status (an error page of the server, or of a proxy in front of
// it while the server is down) brings no feed: the fetch failed.
std::optional<kit::Error> failure(std::optional<int> status, std::optional<kit::Error> error)
{
    if (error || !status || (*status >= 200 && *status < 300) || *status == 304)
        return error;
    return kit::Error { kFeedStatusErrorDomain, *status, "the server answered " + std::to_string(*status) };
}

} // namespace

std::shared_ptr<ZFFeedManager> ZFFeedManager::sharedManager()
{
    std::lock_guard lock(s_sharedMutex);
    if (!s_shared)
        s_shared = std::shared_ptr<ZFFeedManager>(new ZFFeedManager());
    return s_shared;
}

ZFFeedManager::ZFFeedManager()
    : m_feed_queue(kit::DispatchQueue::createSerial(std::string(kit::kReverseDomain) + ".feedbackground"))
{
}

void ZFFeedManager::getData()
{
    if (s_busy.test_and_set())
        return;

    auto& defaults = kit::UserDefaults::standard();
    const bool reloaded = defaults.boolForKey(kReloadedCacheKey);
    if ((!reloaded || !haveComics()) && !s_snapshotCannotSeed) {
        if (auto snapshot = readSnapshot()) {
            m_feed_queue->async(
                [self = shared_from_this(), data = std::move(*snapshot)] { self->mergeSnapshot(data); });
            return;
        }
    }

    installMonitorOnce();
    getNews();

    long since = 0;
    const double now = kit::Date::now().timeIntervalSince1970();
    // A stored value after now (an entry dated in the future once set it, or
    // the clock was put back) would hold comics back for good: it counts as
    // no value.
    if (defaults.hasKey(kSinceTimestampKey) && static_cast<double>(defaults.integerForKey(kSinceTimestampKey)) <= now) {
        since = static_cast<long>(defaults.integerForKey(kSinceTimestampKey));
        if ((now - static_cast<double>(since)) + (-86400.0) < 3600.0) {
            s_busy.clear();
            return;
        }
    }
    getComicsWithTimestamp(since);
    s_busy.clear();
}

void ZFFeedManager::installMonitorOnce()
{
    if (s_monitorInstalled.exchange(true))
        return;
    std::string host;
    {
        std::lock_guard lock(s_hostMutex);
        host = s_watchedHost;
    }
    auto monitor = kit::ReachabilityMonitor::make(host);
    std::weak_ptr<ZFFeedManager> weak = weak_from_this();
    monitor->setReachableBlock([weak](kit::ReachabilityMonitor&) {
        if (auto self = weak.lock())
            self->getData();
    });
    monitor->startNotifier(); // keeps itself running for the life of the process
    m_monitor = monitor;
    ++s_monitorsMade;
}

bool ZFFeedManager::haveComics()
{
    return latestDate().has_value();
}

std::optional<kit::Date> ZFFeedManager::latestDate()
{
    auto context = kit::store::Store::contextForCurrentThread();
    if (!context)
        return std::nullopt;
    auto newest = std::dynamic_pointer_cast<MediaItem>(
        kit::store::Store::findFirstOrderedBy(MediaItem::entityName(), "created", false, std::nullopt, context));
    return newest ? newest->created() : std::nullopt;
}

void ZFFeedManager::getNews()
{
    auto self = shared_from_this();
    fetchFeed(
        "news", "/mobile-xml-news.php", [] {}, [self](std::string data) { self->mergeNews(data); });
}

void ZFFeedManager::getComicsWithTimestamp(long since)
{
    std::string path = "/mobile-xml-comics.php";
    if (since >= 1)
        path += "?since=" + std::to_string(since);
    auto self = shared_from_this();
    fetchFeed(
        "comics", path, [] { kit::NotificationCenter::defaultCenter().post(kComicsDidReloadNotification); },
        [self](std::string data) {
            self->processComicsFromData(data);
            self->setStarted(true);
            announce(kComicsDidReloadNotification);
        });
}

void ZFFeedManager::fetchFeed(const char* feed, const std::string& path, std::function<void()> failed,
                              std::function<void(std::string)> merge)
{
    auto url = ZFAPIManager::configuredURLForPath(path);
    qCDebug(kit::logFeeds).noquote() << "fetching the" << feed << "from"
                                     << QString::fromStdString(url ? url->absoluteString() : "(no address)");
    ZFAPIManager::sharedInstance()->getResponseAtURL(
        url,
        [self = shared_from_this(), feed, url, failed = std::move(failed), merge = std::move(merge)](
            std::optional<std::string> data, std::optional<int> status, std::optional<kit::Error> transferError) {
            qCDebug(kit::logFeeds).noquote()
                << "the" << feed << "fetch ended:" << (status ? QString::number(*status) : QStringLiteral("no answer"))
                << (data ? data->size() : 0) << "bytes";
            const std::optional<kit::Error> error = failure(status, std::move(transferError));
            self->fetchEnded(error.has_value());
            if (error) {
                logFetchFailure(feed, url, *error);
                failed();
                return;
            }
            self->m_feed_queue->async([merge, data = data.value_or("")] { merge(data); });
        });
}

void ZFFeedManager::fetchEnded(bool failed)
{
    if (m_fetched_once)
        return;
    if (!failed) {
        m_fetched_once = true;
        if (auto timer = std::exchange(m_retry_timer, nullptr))
            timer->invalidate();
        return;
    }
    if (m_retry_timer)
        return; // both feeds failed; one retry serves them
    const double delay = m_retry_delay;
    m_retry_delay = std::min(m_retry_delay * 2, kLongestRetryDelay);
    std::weak_ptr<ZFFeedManager> weak = weak_from_this();
    m_retry_timer = kit::Timer::scheduled(delay, false, [weak](kit::Timer&) {
        if (auto self = weak.lock()) {
            self->m_retry_timer = nullptr;
            self->getData();
        }
    });
}

void ZFFeedManager::mergeSnapshot(const std::string& data)
{
    const auto store = kit::store::Store::persistentStore();
    processComicsFromData(onConfiguredServer(data));
    auto& defaults = kit::UserDefaults::standard();
    defaults.setBool(kReloadedCacheKey, true);
    defaults.synchronize();
    // A store found damaged and replaced meanwhile is seeded by the next pass.
    if (!haveComics() && kit::store::Store::persistentStore() == store)
        s_snapshotCannotSeed = true;
    s_busy.clear();
    kit::DispatchQueue::main()->async([self = shared_from_this()] {
        kit::NotificationCenter::defaultCenter().post(kComicsDidReloadNotification);
        self->getData();
    });
}

void ZFFeedManager::mergeNews(const std::string& data)
{
    mergeEntries<NewsItem>(data);
    releaseMergeMemory();
    announce(kNewsDidReloadNotification);
}

void ZFFeedManager::releaseMergeMemory()
{
    // The main queue takes the merge's change set in before this block, so
    // the trim queued from there comes after the last of it was freed.
    kit::DispatchQueue::main()->async([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->m_feed_queue->async([] {
                if (auto context = kit::store::Store::contextForCurrentThread())
                    context->forgetReleasedObjects();
                kit::releaseFreeMemory();
            });
    });
}

void ZFFeedManager::processComicsFromData(const std::string& data)
{
    const bool merged = mergeEntries<MediaItem>(data);
    releaseMergeMemory();
    if (!merged)
        return;
    if (auto latest = latestDate()) {
        // An entry dated in the future says nothing about what this device
        // has seen: the since value never passes the current time.
        const double newest = std::min(latest->timeIntervalSince1970(), kit::Date::now().timeIntervalSince1970());
        auto& defaults = kit::UserDefaults::standard();
        defaults.setInteger(kSinceTimestampKey, static_cast<long long>(std::trunc(newest)) - 86400);
        defaults.synchronize();
    }
}

template<typename Item>
bool ZFFeedManager::mergeEntries(const std::string& data)
{
    auto context = kit::store::Store::contextForCurrentThread();
    if (!context)
        return false;

    // Later entries of one identifier replace earlier ones; the key order
    // keeps creation in document order. Identifiers are views into the
    // document, which outlives the merge.
    auto document = kit::xml::Document::parse(data);
    std::unordered_map<std::string_view, kit::xml::Element> entries;
    std::vector<std::string_view> keys;
    auto root = document->root();
    if (!root && !data.empty())
        qCWarning(kit::logFeeds) << "a feed of" << data.size() << "bytes could not be read as XML; nothing merged";
    if (root) {
        const auto elements = root->children("entry");
        entries.reserve(elements.size());
        keys.reserve(elements.size());
        for (const auto& entry : elements) {
            auto id = entry.firstChild("id");
            if (!id)
                continue;
            const std::string_view key = id->textView();
            if (entries.insert_or_assign(key, entry).second)
                keys.push_back(key);
        }
    }

    std::vector<kit::store::Value> identifiers;
    identifiers.reserve(keys.size());
    for (const auto key : keys)
        identifiers.emplace_back(std::string(key));
    kit::store::FetchRequest request(Item::entityName());
    request.setPredicate(kit::store::Predicate::in("itemID", std::move(identifiers)));
    kit::Error fetchError;
    kit::store::FetchResults stored = context->execute(request, &fetchError);
    if (!fetchError.domain.empty()) {
        qCWarning(kit::logFeeds).noquote() << "merging a feed failed: the stored entries could not be read:"
                                           << QString::fromStdString(fetchError.localizedDescription);
        return false;
    }

    size_t updated = 0;
    for (const auto& object : stored) {
        auto item = std::dynamic_pointer_cast<Item>(object);
        if (!item)
            continue;
        const auto* itemID = std::get_if<std::string>(&item->valueForKey("itemID"));
        if (!itemID)
            continue;
        auto it = entries.find(*itemID);
        if (it == entries.end())
            continue;
        item->updateFromXMLElement(it->second);
        entries.erase(it);
        ++updated;
    }

    std::vector<std::shared_ptr<Item>> created;
    for (const auto& key : keys) {
        auto it = entries.find(key);
        if (it == entries.end())
            continue;
        auto item = std::dynamic_pointer_cast<Item>(kit::store::Store::create(Item::entityName(), context));
        if (!item)
            continue;
        item->updateFromXMLElement(it->second);
        created.push_back(std::move(item));
    }

    if (!kit::store::Store::saveToPersistentStoreAndWait(context)) {
        qCWarning(kit::logFeeds) << "merging a feed failed: its" << created.size() << "new entries could not be saved";
        // Unsaved new items would stay in this thread's context, unseen by
        // the next merge's fetch, and be saved beside its own copies.
        for (const auto& item : created)
            context->deleteObject(item);
        return true;
    }
    qCDebug(kit::logFeeds).noquote() << "merged" << keys.size() << "entries into"
                                     << QString::fromStdString(Item::entityName()) << "items:" << updated << "updated,"
                                     << created.size() << "new";
    return true;
}

void ZFFeedManager::setWatchedHostForTesting(std::string host)
{
    std::lock_guard lock(s_hostMutex);
    s_watchedHost = std::move(host);
}

int ZFFeedManager::monitorsInstalledForTesting()
{
    return s_monitorsMade;
}

void ZFFeedManager::resetSharedForTesting()
{
    std::shared_ptr<ZFFeedManager> old;
    {
        std::lock_guard lock(s_sharedMutex);
        old = std::move(s_shared);
    }
    if (old) {
        if (auto monitor = old->m_monitor.lock())
            monitor->stopNotifier();
        old->m_feed_queue->sync([] {});
        if (auto timer = std::exchange(old->m_retry_timer, nullptr))
            timer->invalidate();
    }
    s_busy.clear();
    s_monitorInstalled = false;
    s_monitorsMade = 0;
    s_snapshotCannotSeed = false;
}
