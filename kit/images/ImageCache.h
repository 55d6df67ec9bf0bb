#pragma once

#include "kit/foundation/DispatchQueue.h"
#include "kit/graphics/Image.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kit {

// Where a delivered image came from.
enum class ImageCacheType { None, Memory, Disk };

// What the server said about a stored image, kept beside it so that a
// refresh can ask "has it changed?" instead of loading it again.
struct CachedImageInfo {
    std::string etag;
    std::string lastModified;
    std::optional<double> expiresAt; // wall seconds; nullopt: ask every time
    std::string digest;              // SHA-256 of the bytes, hex
};

struct CachedImage {
    std::shared_ptr<Image> image;
    CachedImageInfo info;
};

// The image service's caches: decoded images in memory (least recently used
// out first once their cost, the bytes of their pixels, passes a limit) over
// the downloaded files on disk. Disk files are named by a hash of the key,
// never by the key's text. Any thread may call; the disk is only touched on
// the cache's own serial queue.
class ImageCache : public std::enable_shared_from_this<ImageCache> {
public:
    static constexpr size_t kDefaultTotalCostLimit = 64 * 1024 * 1024;

    // The one shared cache, on disk under the application's cache folder.
    static std::shared_ptr<ImageCache> shared();

    explicit ImageCache(std::filesystem::path diskPath, size_t totalCostLimit = kDefaultTotalCostLimit);
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    std::optional<CachedImage> imageFromMemory(const std::string& key);
    // Memory first (`done` runs at once, on the caller's thread), then disk
    // (read and decoded on the cache's queue, where `done` then runs; the
    // image is kept in memory again).
    void queryCache(const std::string& key,
                    std::function<void(std::optional<CachedImage> image, ImageCacheType type)> done);
    // Keeps the image in memory and writes `data`, the downloaded file, to disk.
    void store(const std::string& key, std::shared_ptr<Image> image, std::string data, CachedImageInfo info);
    // A refresh confirmed the stored image: only its validators and age change.
    void updateInfo(const std::string& key, CachedImageInfo info);

    void clearMemory();
    // Removes every stored file; `completion` (optional) runs on the main queue.
    void clearDisk(std::function<void()> completion = {});

    size_t totalCostLimit() const { return m_total_cost_limit; }
    void setTotalCostLimit(size_t limit);
    size_t memoryCost() const;
    const std::filesystem::path& diskPath() const { return m_disk_path; }
    // The file the key's data is kept in (whether or not it exists).
    std::filesystem::path diskPathForKey(const std::string& key) const;

private:
    void storeInMemory(const std::string& key, CachedImage image);
    void evictLocked();
    std::optional<CachedImage> readFromDisk(const std::string& key) const;
    void writeInfo(const std::string& key, const CachedImageInfo& info) const;

    struct Entry {
        std::string key;
        CachedImage image;
        size_t cost { 0 };
    };

    std::filesystem::path m_disk_path;
    std::atomic<size_t> m_total_cost_limit { kDefaultTotalCostLimit };
    std::shared_ptr<DispatchQueue> m_io_queue;

    mutable std::mutex m_mutex;
    std::list<Entry> m_lru; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    size_t m_cost { 0 };
};

} // namespace kit
