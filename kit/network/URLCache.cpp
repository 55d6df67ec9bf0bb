/*
 * Caches responses in two layers. The memory layer is guarded by a mutex and consists of a list
 * ordered by use plus a map from URL to list node. Below it sits a QNetworkDiskCache, which is
 * created, called and deleted only on the network thread through synchronous calls. Reads try
 * memory, then disk, and copy disk hits into memory; writes go to both layers. Memory usage counts
 * only body bytes against m_memory_capacity.
 */
#include "kit/network/URLCache.h"

#include "kit/network/NetworkThread.h"

#include <QIODevice>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>

namespace kit {

URLCache::URLCache(size_t memoryCapacity, size_t diskCapacity, std::filesystem::path diskPath)
    : m_memory_capacity(memoryCapacity)
    , m_disk_capacity(diskCapacity)
    , m_disk_path(std::move(diskPath))
{
    // Without both a disk capacity and a path the cache is memory only, and every disk branch
    // below is skipped because m_disk stays null.
    if (m_disk_capacity == 0 || m_disk_path.empty())
        return;
    // The disk cache is created on the network thread so that it belongs to that thread, where
    // every later call and the deletion in the destructor also take place.
    NetworkThread::instance().sync([this] {
        m_disk = new QNetworkDiskCache;
        m_disk->setCacheDirectory(QString::fromStdString(m_disk_path.string()));
        m_disk->setMaximumCacheSize(static_cast<qint64>(m_disk_capacity));
    });
}

URLCache::~URLCache()
{
    if (m_disk)
        NetworkThread::instance().sync([this] { delete m_disk; });
}

std::optional<CachedURLResponse> URLCache::cachedResponse(const std::string& url)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(url); it != m_index.end()) {
            // splice moves the node without invalidating iterators, so m_index stays correct, and
            // the entry becomes the most recently used.
            m_lru.splice(m_lru.begin(), m_lru, it->second);
            return it->second->response;
        }
    }
    // The lock is released before the synchronous disk work, so other threads are not held up
    // while the network thread reads.
    if (!m_disk)
        return std::nullopt;
    std::optional<CachedURLResponse> found;
    NetworkThread::instance().sync([&] {
        QUrl key(QString::fromStdString(url));
        QNetworkCacheMetaData meta = m_disk->metaData(key);
        if (!meta.isValid())
            return;
        std::unique_ptr<QIODevice> device(m_disk->data(key));
        if (!device)
            return;
        QByteArray bytes = device->readAll();
        CachedURLResponse response;
        response.data.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        // A disk entry without a status attribute reads as 200. If there are several Content-Type
        // headers, the last one wins.
        response.statusCode = meta.attributes().value(QNetworkRequest::HttpStatusCodeAttribute, 200).toInt();
        for (const auto& [name, value] : meta.rawHeaders()) {
            if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                response.mimeType = value.toStdString();
        }
        found = std::move(response);
    });
    // A disk hit is promoted into memory so the next lookup for it doesn't need the network
    // thread.
    if (found)
        storeInMemory(url, *found);
    return found;
}

void URLCache::storeCachedResponse(const std::string& url, const CachedURLResponse& response)
{
    storeInMemory(url, response);
    if (!m_disk)
        return;
    NetworkThread::instance().sync([&] {
        QNetworkCacheMetaData meta;
        meta.setUrl(QUrl(QString::fromStdString(url)));
        meta.setSaveToDisk(true);
        meta.setAttributes({ { QNetworkRequest::HttpStatusCodeAttribute, response.statusCode } });
        if (!response.mimeType.empty())
            meta.setRawHeaders({ { "Content-Type", QByteArray::fromStdString(response.mimeType) } });
        // When prepare() gives no device, the response stays in memory only.
        QIODevice* device = m_disk->prepare(meta);
        if (!device)
            return;
        device->write(response.data.data(), static_cast<qint64>(response.data.size()));
        // insert() commits the prepared entry to the disk cache.
        m_disk->insert(device);
    });
}

void URLCache::storeInMemory(const std::string& url, const CachedURLResponse& response)
{
    std::lock_guard lock(m_mutex);
    // A replaced entry's size is subtracted first, so storing the same URL twice never counts it
    // twice.
    if (auto it = m_index.find(url); it != m_index.end()) {
        m_memory_usage -= it->second->response.data.size();
        m_lru.erase(it->second);
        m_index.erase(it);
    }
    // One response larger than the whole memory layer would only empty it.
    if (response.data.size() > m_memory_capacity)
        return;
    m_lru.push_front({ url, response });
    m_index[url] = m_lru.begin();
    m_memory_usage += response.data.size();
    // Eviction starts from the least recently used end. The new front entry is never evicted,
    // because its size alone fits the capacity. With a capacity of 100 holding a recent 30 and an
    // older 60, storing 50 makes 140, evicts the 60 and leaves 80.
    while (m_memory_usage > m_memory_capacity && !m_lru.empty()) {
        m_memory_usage -= m_lru.back().response.data.size();
        m_index.erase(m_lru.back().url);
        m_lru.pop_back();
    }
}

void URLCache::removeAllCachedResponses()
{
    {
        std::lock_guard lock(m_mutex);
        m_lru.clear();
        m_index.clear();
        m_memory_usage = 0;
    }
    if (m_disk)
        NetworkThread::instance().sync([this] { m_disk->clear(); });
}

size_t URLCache::currentMemoryUsage() const
{
    std::lock_guard lock(m_mutex);
    return m_memory_usage;
}

size_t URLCache::currentDiskUsage() const
{
    if (!m_disk)
        return 0;
    qint64 size = 0;
    NetworkThread::instance().sync([&] { size = m_disk->cacheSize(); });
    return static_cast<size_t>(size);
}

} // namespace kit
