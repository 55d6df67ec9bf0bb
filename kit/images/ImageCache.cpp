/*
 * Keeps decoded images in a memory LRU, keyed by the key plus the shown size, over downloaded
 * files on disk named by the SHA-256 hex of the key, each with a ".json" sidecar holding the key
 * and its validators. A lookup tries memory on the caller's thread, then disk on the serial io
 * queue, where a hit is scaled down to cover the shown size and kept in memory again. The memory
 * list, index and cost are guarded by m_mutex. The disk bookkeeping (m_disk_files, m_disk_usage,
 * m_disk_scanned) is touched only inside io-queue tasks. It is filled lazily by scanDisk and
 * trimmed oldest first by evictDisk after each store.
 */
#include "kit/images/ImageCache.h"

#include "kit/foundation/Files.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/SharedInstance.h"
#include "kit/foundation/Random.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace kit {

namespace {

// Hashes the key's raw bytes and returns 64 lowercase hex characters, so any key, whatever
// characters it holds, becomes a flat file name with no separators or extension.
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
    // A failed create_directories is not checked itself; the open below then fails and the write
    // returns false.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::filesystem::path temporary = path;
    // The random suffix gives each write its own temporary, such as P.tmp followed by the number
    // for data path P; its extension is what makes scanDisk skip it.
    temporary += ".tmp" + std::to_string(random32());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the check makes a failed write of buffered bytes show in the stream
        // state before the rename can publish a short file.
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    // When a file already exists at path, rename replaces it in one step, so storing a key again
    // overwrites its file.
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

// The cost is the decoded pixel buffer's size, not the file's: a 100x100 image at 4 bytes per
// pixel costs 40000.
size_t costOf(const Image& image)
{
    return static_cast<size_t>(image.qimage().sizeInBytes());
}

// Appends to the whole name instead of replacing an extension: data file "abc" has its sidecar at
// "abc.json".
std::filesystem::path infoPath(std::filesystem::path dataPath)
{
    dataPath += ".json";
    return dataPath;
}

} // namespace

namespace {
SharedInstance<ImageCache> g_shared { ResetOrder::Caches };
} // namespace

std::shared_ptr<ImageCache> ImageCache::shared()
{
    return g_shared.get(
        [] { return std::make_shared<ImageCache>(paths::appCacheDir() / (std::string(kReverseDomain) + ".images")); });
}

ImageCache::ImageCache(std::filesystem::path diskPath, size_t totalCostLimit, size_t diskCapacity)
    : m_disk_path(std::move(diskPath))
    , m_total_cost_limit(totalCostLimit)
    , m_disk_capacity(diskCapacity)
    , m_io_queue(DispatchQueue::createSerial(std::string(kReverseDomain) + ".imagecache.io"))
{
}

std::filesystem::path ImageCache::diskPathForKey(const std::string& key) const
{
    return m_disk_path / sha256Hex(key);
}

// Each shown size is its own memory entry while all sizes share one disk file; key "k" shown at
// 99.2x50 becomes "k#100x50", and a non-positive size gives the bare key.
std::string ImageCache::memoryKey(const std::string& key, Size shown)
{
    if (shown.width <= 0 || shown.height <= 0)
        return key;
    return key + "#" + std::to_string(static_cast<long>(std::ceil(shown.width))) + "x"
        + std::to_string(static_cast<long>(std::ceil(shown.height)));
}

std::shared_ptr<Image> ImageCache::scaledToCover(const std::shared_ptr<Image>& image, Size shown)
{
    if (!image || shown.width <= 0 || shown.height <= 0)
        return image;
    const QImage& pixels = image->qimage();
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return image;
    // The larger ratio makes the result cover the box both ways: 400x200 pixels shown at 100x100
    // gives ratios 0.25 and 0.5, so factor 0.5 and 200x100 pixels; factor 1 or more would mean
    // enlarging, so the image is kept.
    const double factor = std::max(shown.width / pixels.width(), shown.height / pixels.height());
    if (factor >= 1.0)
        return image;
    // Rounding up keeps the result from falling below the cover size, and the floor of 1 stops a
    // tiny factor from producing an empty image.
    const int width = std::max(1, static_cast<int>(std::ceil(pixels.width() * factor)));
    const int height = std::max(1, static_cast<int>(std::ceil(pixels.height() * factor)));
    QImage scaled = pixels.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Fewer pixels for the same size in points.
    return Image::fromQImage(std::move(scaled), image->scale() * width / pixels.width());
}

std::optional<CachedImage> ImageCache::imageFromMemory(const std::string& key, Size shown)
{
    std::lock_guard lock(m_mutex);
    auto it = m_index.find(memoryKey(key, shown));
    if (it == m_index.end())
        return std::nullopt;
    // splice moves the hit to the front without invalidating the iterators m_index holds.
    m_lru.splice(m_lru.begin(), m_lru, it->second);
    return it->second->image;
}

void ImageCache::queryCache(const std::string& key,
                            std::function<void(std::optional<CachedImage>, ImageCacheType)> done)
{
    // With no size, memoryKey yields the bare key and scaledToCover returns the image unchanged.
    queryCache(key, {}, std::move(done));
}

void ImageCache::queryCache(const std::string& key, Size shown,
                            std::function<void(std::optional<CachedImage>, ImageCacheType)> done)
{
    // A memory hit must not wait behind disk work.
    if (auto image = imageFromMemory(key, shown))
        return done(std::move(image), ImageCacheType::Memory);
    // self keeps the cache alive until the task runs; `done` then runs on the io queue, not on the
    // caller's thread.
    m_io_queue->async([self = shared_from_this(), this, key, shown, done = std::move(done)] {
        // Another request may have brought it in meanwhile.
        if (auto image = imageFromMemory(key, shown))
            return done(std::move(image), ImageCacheType::Memory);
        if (auto image = readFromDisk(key)) {
            // Refreshes the file's use time so a read counts against disk eviction just as a store
            // does.
            noteUse(key);
            image->image = scaledToCover(image->image, shown);
            storeInMemory(memoryKey(key, shown), *image);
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
    // Data and sidecar must both be readable; either one missing is a miss.
    if (!infoText || !data)
        return std::nullopt;
    // With exceptions off, bad JSON yields a discarded value, which the is_object test below
    // rejects.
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
    // The key goes into the sidecar so readFromDisk can refuse a file whose hashed name matches
    // but whose key does not.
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

void ImageCache::store(const std::string& key, std::shared_ptr<Image> image, std::string data, CachedImageInfo info,
                       Size shown)
{
    if (!image)
        return;
    // This line copies `info` into memory before the task below moves it away, so the two must
    // stay in this order.
    storeInMemory(memoryKey(key, shown), { scaledToCover(image, shown), info });
    if (data.empty())
        return; // another size of a picture whose file is stored already
    m_io_queue->async([self = shared_from_this(), this, key, data = std::move(data), info = std::move(info)] {
        // The sidecar is written only after the data succeeds; noteUse then counts the new file as
        // the newest before evictDisk runs, so it is trimmed last.
        if (writeFileAtomically(diskPathForKey(key), data)) {
            writeInfo(key, info);
            noteUse(key);
            evictDisk();
        }
    });
}

void ImageCache::updateInfo(const std::string& key, CachedImageInfo info, Size shown)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the entry for this shown size gets the new info; other sizes of the same key keep
        // theirs until they are stored again.
        if (auto it = m_index.find(memoryKey(key, shown)); it != m_index.end())
            it->second->image.info = info;
    }
    m_io_queue->async([self = shared_from_this(), this, key, info = std::move(info)] {
        std::error_code ignored;
        // A sidecar is rewritten only beside existing data, so a refresh never creates an orphan
        // sidecar.
        if (std::filesystem::exists(diskPathForKey(key), ignored)) {
            writeInfo(key, info);
            noteUse(key);
        }
    });
}

void ImageCache::storeInMemory(const std::string& key, CachedImage image)
{
    const size_t cost = costOf(*image.image);
    std::lock_guard lock(m_mutex);
    // Removing the old entry first keeps its cost from being counted twice; an oversized
    // replacement still drops the old entry and leaves none.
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
    // The new entry sits at the front with a cost within the limit, so this loop stops before
    // reaching it.
    evictLocked();
}

// The caller must hold m_mutex; entries go from the back, least recently used, until the cost is
// within the limit.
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
    // Lowering the limit evicts at once; raising it keeps every entry.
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
    // Queued behind earlier writes, so files stored before this call are removed too.
    m_io_queue->async([self = shared_from_this(), this, completion = std::move(completion)] {
        std::error_code ignored;
        std::filesystem::remove_all(m_disk_path, ignored);
        std::filesystem::create_directories(m_disk_path, ignored);
        m_disk_files.clear();
        m_disk_usage = 0;
        // Marked scanned so the next noteUse does not rescan a folder known to be empty.
        m_disk_scanned = true;
        if (completion)
            DispatchQueue::main()->async(completion);
    });
}

size_t ImageCache::diskUsage() const
{
    size_t usage = 0;
    // Blocks until earlier io tasks finish; reports 0 until some task has scanned the folder.
    m_io_queue->sync([&] { usage = m_disk_scanned ? m_disk_usage : 0; });
    return usage;
}

void ImageCache::scanDisk()
{
    if (m_disk_scanned)
        return;
    m_disk_scanned = true;
    std::error_code error;
    // With the error-code form, a missing folder yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(m_disk_path, error)) {
        std::error_code ignored;
        const std::filesystem::path& path = entry.path();
        if (path.has_extension() || !entry.is_regular_file(ignored))
            continue; // the info files are counted with their data; temporaries are not ours to judge
        DiskFile file;
        file.bytes = static_cast<size_t>(entry.file_size(ignored));
        auto infoSize = std::filesystem::file_size(infoPath(path), ignored);
        if (!ignored)
            file.bytes += static_cast<size_t>(infoSize);
        // The modification time stands for the last use because noteUse sets it.
        file.lastUse = entry.last_write_time(ignored);
        m_disk_usage += file.bytes;
        m_disk_files[path.filename().string()] = file;
    }
}

void ImageCache::noteUse(const std::string& key)
{
    scanDisk();
    const std::filesystem::path path = diskPathForKey(key);
    std::error_code ignored;
    const auto dataSize = std::filesystem::file_size(path, ignored);
    // No data file means nothing to count.
    if (ignored)
        return;
    auto infoSize = std::filesystem::file_size(infoPath(path), ignored);
    DiskFile& file = m_disk_files[path.filename().string()];
    m_disk_usage -= file.bytes;
    // The entry's old count is replaced rather than added to, so rewriting a key from 10 to 12
    // bytes raises usage by 2.
    file.bytes = static_cast<size_t>(dataSize) + (ignored ? 0 : static_cast<size_t>(infoSize));
    m_disk_usage += file.bytes;
    // The time of use lives on the file, so the order outlasts this run.
    file.lastUse = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(path, file.lastUse, ignored);
}

void ImageCache::evictDisk()
{
    if (m_disk_usage <= m_disk_capacity)
        return;
    // Down to nine tenths, so that the next few stores do not each sort.
    const size_t target = m_disk_capacity / 10 * 9;
    std::vector<std::pair<std::filesystem::file_time_type, std::string>> byAge;
    byAge.reserve(m_disk_files.size());
    for (const auto& [name, file] : m_disk_files)
        byAge.emplace_back(file.lastUse, name);
    // Pairs sort by time first, so the oldest files come first and equal times fall back to name
    // order.
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [lastUse, name] : byAge) {
        if (m_disk_usage <= target)
            break;
        const std::filesystem::path path = m_disk_path / name;
        std::error_code ignored;
        std::filesystem::remove(infoPath(path), ignored);
        std::filesystem::remove(path, ignored);
        m_disk_usage -= m_disk_files[name].bytes;
        m_disk_files.erase(name);
    }
}

} // namespace kit
