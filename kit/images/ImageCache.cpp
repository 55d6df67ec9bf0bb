#include "kit/images/ImageCache.h"

#include "kit/foundation/Files.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Random.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>

#include <fstream>
#include <system_error>

namespace kit {

namespace {

std::string sha256Hex(const std::string& text)
{
    QByteArray hash = QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                               QCryptographicHash::Sha256);
    return hash.toHex().toStdString();
}

// Written beside the final name and renamed over it, so a reader never
// sees half a file and a crash leaves at worst a stray temporary.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::filesystem::path temporary = path;
    temporary += ".tmp" + std::to_string(random32());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

// A text field of a JSON object; "" when absent or of another type (a
// plain value() would throw on the latter).
std::string stringField(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

size_t costOf(const Image& image)
{
    return static_cast<size_t>(image.qimage().sizeInBytes());
}

std::filesystem::path infoPath(std::filesystem::path dataPath)
{
    dataPath += ".json";
    return dataPath;
}

} // namespace

namespace {
std::mutex g_shared_mutex;
std::shared_ptr<ImageCache> g_shared;
// The old one goes once the lock is released: its going may want the lock.
const ProcessStateReset g_reset_shared { ResetOrder::Caches, [] {
    std::shared_ptr<ImageCache> old;
    std::lock_guard lock(g_shared_mutex);
    old.swap(g_shared);
} };
} // namespace

std::shared_ptr<ImageCache> ImageCache::shared()
{
    std::lock_guard lock(g_shared_mutex);
    if (!g_shared)
        g_shared = std::make_shared<ImageCache>(paths::appCacheDir() / (std::string(kReverseDomain) + ".images"));
    return g_shared;
}

ImageCache::ImageCache(std::filesystem::path diskPath, size_t totalCostLimit)
    : m_disk_path(std::move(diskPath))
    , m_total_cost_limit(totalCostLimit)
    , m_io_queue(DispatchQueue::createSerial(std::string(kReverseDomain) + ".imagecache.io"))
{
}

std::filesystem::path ImageCache::diskPathForKey(const std::string& key) const
{
    return m_disk_path / sha256Hex(key);
}

std::optional<CachedImage> ImageCache::imageFromMemory(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return it->second->image;
}

void ImageCache::queryCache(const std::string& key,
                            std::function<void(std::optional<CachedImage>, ImageCacheType)> done)
{
    // A memory hit must not wait behind disk work.
    if (auto image = imageFromMemory(key))
        return done(std::move(image), ImageCacheType::Memory);
    m_io_queue->async([self = shared_from_this(), this, key, done = std::move(done)] {
        // Another request may have brought it in meanwhile.
        if (auto image = imageFromMemory(key))
            return done(std::move(image), ImageCacheType::Memory);
        if (auto image = readFromDisk(key)) {
            storeInMemory(key, *image);
            return done(std::move(image), ImageCacheType::Disk);
        }
        done(std::nullopt, ImageCacheType::None);
    });
}

std::optional<CachedImage> ImageCache::readFromDisk(const std::string& key) const
{
    const std::filesystem::path dataPath = diskPathForKey(key);
    auto infoText = readFile(infoPath(dataPath));
    auto data = readFile(dataPath);
    if (!infoText || !data)
        return std::nullopt;
    nlohmann::json info = nlohmann::json::parse(*infoText, nullptr, false);
    // The key is checked too: a damaged or foreign file is no hit.
    if (!info.is_object() || stringField(info, "key") != key)
        return std::nullopt;
    auto image = Image::fromData(*data);
    if (!image)
        return std::nullopt;
    CachedImage cached { std::move(image), {} };
    cached.info.etag = stringField(info, "etag");
    cached.info.lastModified = stringField(info, "lastModified");
    if (info.contains("expiresAt") && info["expiresAt"].is_number())
        cached.info.expiresAt = info["expiresAt"].get<double>();
    cached.info.digest = stringField(info, "digest");
    return cached;
}

void ImageCache::writeInfo(const std::string& key, const CachedImageInfo& info) const
{
    nlohmann::json json = {
        { "key", key },
        { "etag", info.etag },
        { "lastModified", info.lastModified },
        { "digest", info.digest },
    };
    if (info.expiresAt)
        json["expiresAt"] = *info.expiresAt;
    writeFileAtomically(infoPath(diskPathForKey(key)), json.dump());
}

void ImageCache::store(const std::string& key, std::shared_ptr<Image> image, std::string data, CachedImageInfo info)
{
    if (!image)
        return;
    storeInMemory(key, { image, info });
    m_io_queue->async([self = shared_from_this(), this, key, data = std::move(data), info = std::move(info)] {
        if (writeFileAtomically(diskPathForKey(key), data))
            writeInfo(key, info);
    });
}

void ImageCache::updateInfo(const std::string& key, CachedImageInfo info)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end())
            it->second->image.info = info;
    }
    m_io_queue->async([self = shared_from_this(), this, key, info = std::move(info)] {
        std::error_code ignored;
        if (std::filesystem::exists(diskPathForKey(key), ignored))
            writeInfo(key, info);
    });
}

void ImageCache::storeInMemory(const std::string& key, CachedImage image)
{
    const size_t cost = costOf(*image.image);
    std::lock_guard lock(m_mutex);
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_cost -= it->second->cost;
        m_lru.erase(it->second);
        m_index.erase(it);
    }
    if (cost > m_total_cost_limit)
        return; // too big to keep in memory; the disk still has it
    m_lru.push_front({ key, std::move(image), cost });
    m_index[key] = m_lru.begin();
    m_cost += cost;
    evictLocked();
}

void ImageCache::evictLocked()
{
    while (m_cost > m_total_cost_limit && !m_lru.empty()) {
        m_cost -= m_lru.back().cost;
        m_index.erase(m_lru.back().key);
        m_lru.pop_back();
    }
}

void ImageCache::setTotalCostLimit(size_t limit)
{
    std::lock_guard lock(m_mutex);
    m_total_cost_limit = limit;
    evictLocked();
}

size_t ImageCache::memoryCost() const
{
    std::lock_guard lock(m_mutex);
    return m_cost;
}

void ImageCache::clearMemory()
{
    std::lock_guard lock(m_mutex);
    m_lru.clear();
    m_index.clear();
    m_cost = 0;
}

void ImageCache::clearDisk(std::function<void()> completion)
{
    m_io_queue->async([self = shared_from_this(), this, completion = std::move(completion)] {
        std::error_code ignored;
        std::filesystem::remove_all(m_disk_path, ignored);
        std::filesystem::create_directories(m_disk_path, ignored);
        if (completion)
            DispatchQueue::main()->async(completion);
    });
}

} // namespace kit
