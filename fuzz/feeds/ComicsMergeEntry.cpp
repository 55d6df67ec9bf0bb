/*
 * Runs one fuzz input through the feed manager's comics merge against a throwaway store, then
 * aborts if two stored media items share an identifier. setUpOnce prepares a temporary directory,
 * the XDG locations and the store on the first call only. Later calls reuse that store, so each
 * check covers everything stored so far.
 */
#include "fuzz/feeds/ComicsMergeEntry.h"

#include "app/feeds/ZFFeedManager.h"
#include "app/model/ItemModel.h"
#include "app/model/MediaItem.h"
#include "kit/store/Store.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace {

void setUpOnce()
{
    // A function-local static runs the lambda once, even with concurrent callers.
    static bool ready = [] {
        // Keep the store and the user defaults away from the user's own.
        std::string dir = (std::filesystem::temp_directory_path() / "zorvane-fuzz-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, which is why it gets the string's own
        // buffer.
        if (!mkdtemp(dir.data()))
            std::abort();
        // Static so the capture-free atexit callback can reach the path.
        static std::string made = dir;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        if (!std::getenv("ZORVANE_FUZZ_KEEP_HOME")) {
            setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
            setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
            setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
        }
        kit::store::Store::setLoggingEnabled(false);
        if (!kit::store::Store::setupStoreAtPath(makeItemModel(), std::filesystem::path(dir) / "fuzz.sqlite"))
            std::abort();
        return true;
    }();
    (void)ready;
}

} // namespace

int fuzzComicsMerge(const uint8_t* data, size_t size)
{
    setUpOnce();
    ZFFeedManager::sharedManager()->processComicsFromData(std::string(reinterpret_cast<const char*>(data), size));

    std::set<std::string> ids;
    auto context = kit::store::Store::contextForCurrentThread();
    for (const auto& object : kit::store::Store::findAll(MediaItem::entityName(), std::nullopt, context)) {
        auto item = std::dynamic_pointer_cast<MediaItem>(object);
        if (!item)
            std::abort();
        // Items without an identifier are not checked.
        if (auto id = item->itemID(); id && !ids.insert(*id).second) {
            std::fprintf(stderr, "two stored items share the identifier %s\n", id->c_str());
            std::abort();
        }
    }
    return 0;
}
