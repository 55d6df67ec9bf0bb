#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class QNetworkDiskCache;

namespace kit {

struct CachedURLResponse {
    std::string data;
    int statusCode { 200 };
    std::string mimeType;
};

// Responses by URL: a memory layer of our own (least recently used out
// first) above a disk cache. Any thread may use it; the disk is only
// touched on the network thread.
class URLCache {
public:
    URLCache(size_t memoryCapacity, size_t diskCapacity, std::filesystem::path diskPath);
    ~URLCache();
    URLCache(const URLCache&) = delete;
    URLCache& operator=(const URLCache&) = delete;

    std::optional<CachedURLResponse> cachedResponse(const std::string& url);
    void storeCachedResponse(const std::string& url, const CachedURLResponse& response);
    void removeAllCachedResponses();

    size_t memoryCapacity() const { return m_memory_capacity; }
    size_t diskCapacity() const { return m_disk_capacity; }
    size_t currentMemoryUsage() const;
    size_t currentDiskUsage() const;
    const std::filesystem::path& diskPath() const { return m_disk_path; }

private:
    void storeInMemory(const std::string& url, const CachedURLResponse& response);

    struct Entry {
        std::string url;
        CachedURLResponse response;
    };
    size_t m_memory_capacity { 0 };
    size_t m_disk_capacity { 0 };
    std::filesystem::path m_disk_path;

    mutable std::mutex m_mutex;
    std::list<Entry> m_lru; // most recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_index;
    size_t m_memory_usage { 0 };
    QNetworkDiskCache* m_disk { nullptr }; // network thread only
};

} // namespace kit
