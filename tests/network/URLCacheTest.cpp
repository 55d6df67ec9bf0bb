/*
 * Checks the two layers of the URL cache. The first constructor argument bounds the memory layer
 * in bytes, and that layer drops the least recently used entry to make room. With a disk size and
 * a directory, entries also go to disk, where a new cache on the same directory finds them.
 */
#include "kit/network/URLCache.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::filesystem::path freshDir(const char* name)
{
    // The process id keeps concurrent runs apart, and removing the directory starts each test
    // empty.
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

kit::CachedURLResponse bytes(size_t n, char c = 'x')
{
    return { std::string(n, c), 200, "image/png" };
}

} // namespace

TEST(URLCache, MemoryLayerDropsTheLeastRecentlyUsedBeyondItsCapacity)
{
    kit::URLCache cache(100, 0, {});
    cache.storeCachedResponse("http://h/a", bytes(40));
    cache.storeCachedResponse("http://h/b", bytes(40));
    ASSERT_TRUE(cache.cachedResponse("http://h/a")); // a is now the most recent
    // 40 + 40 + 40 would pass 100, so b, the least recent after a's lookup, is dropped.
    cache.storeCachedResponse("http://h/c", bytes(40));
    EXPECT_TRUE(cache.cachedResponse("http://h/a"));
    EXPECT_FALSE(cache.cachedResponse("http://h/b"));
    EXPECT_TRUE(cache.cachedResponse("http://h/c"));
    EXPECT_EQ(cache.currentMemoryUsage(), 80u);

    // An entry larger than the whole capacity is not stored, and nothing is evicted for it.
    cache.storeCachedResponse("http://h/huge", bytes(101));
    EXPECT_FALSE(cache.cachedResponse("http://h/huge"));
    EXPECT_EQ(cache.currentMemoryUsage(), 80u);

    // Replacing a's 40 bytes with 10 brings usage from 80 to 50.
    cache.storeCachedResponse("http://h/a", bytes(10, 'y'));
    EXPECT_EQ(cache.cachedResponse("http://h/a")->data, std::string(10, 'y'));
    EXPECT_EQ(cache.currentMemoryUsage(), 50u);
}

TEST(URLCache, DiskLayerOutlivesTheMemoryLayerAndIsEmptiedWithIt)
{
    auto dir = freshDir("urlcache-disk");
    {
        kit::URLCache cache(1000, 1 << 20, dir);
        cache.storeCachedResponse("http://h/p.png", { "PNGDATA", 200, "image/png" });
        EXPECT_GT(cache.currentDiskUsage(), 0u);
    }
    kit::URLCache reopened(1000, 1 << 20, dir);
    auto found = reopened.cachedResponse("http://h/p.png");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->data, "PNGDATA");
    EXPECT_EQ(found->mimeType, "image/png");

    reopened.removeAllCachedResponses();
    EXPECT_FALSE(reopened.cachedResponse("http://h/p.png"));
    EXPECT_EQ(reopened.currentMemoryUsage(), 0u);
    // A fresh cache on the same directory proves that removing all entries emptied the disk layer
    // too.
    kit::URLCache again(1000, 1 << 20, dir);
    EXPECT_FALSE(again.cachedResponse("http://h/p.png"));
    std::filesystem::remove_all(dir);
}
