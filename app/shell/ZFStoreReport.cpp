#include "app/shell/ZFStoreReport.h"

#include "app/feeds/ZFFeedManager.h"
#include "app/model/ItemMarks.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/store/PersistentStore.h"
#include "kit/store/Store.h"

namespace {

std::string counted(size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string quoted(const std::filesystem::path& path)
{
    return "\u201c" + path.string() + "\u201d";
}

// The new store is empty: the snapshot seeds it again and the comics come
// whole, not only those since the last fetch into the old store.
void fillFeedsFromTheStart()
{
    auto& defaults = kit::UserDefaults::standard();
    defaults.removeObjectForKey(kReloadedCacheKey);
    defaults.removeObjectForKey(kSinceTimestampKey);
    defaults.synchronize();
}

} // namespace

std::optional<ZFStoreReport> ZFCheckStoreAfterLaunch()
{
    auto store = kit::store::Store::persistentStore();
    auto context = kit::store::Store::defaultContext();
    if (!store || !context)
        return std::nullopt;

    if (const auto& substitution = store->substitution()) {
        fillFeedsFromTheStart();
        return ZFStoreReport {
            "Your Marks Will Not Be Kept",
            "Zorvane cannot open its store " + quoted(substitution->wanted) + ": " + substitution->reason
                + ".\n\nUntil that is mended, it uses a temporary store: your favourites do not show, and the "
                  "favourites and read marks you set now are lost when Zorvane quits.",
        };
    }

    if (const auto& aside = store->movedAsidePath()) {
        const CarriedItemMarks carried = carryItemMarks(*aside, *context);
        fillFeedsFromTheStart();
        std::string kept;
        if (carried.favorites || carried.read)
            kept = "Kept from it: " + counted(carried.favorites, "favourite", "favourites") + " and "
                + counted(carried.read, "read mark", "read marks") + ".";
        else if (carried.anyRowRead)
            kept = "It held no favourites or read marks to keep.";
        else
            kept = "Nothing could be read from it, so your favourites and read marks could not be kept.";
        return ZFStoreReport {
            "Your Store Was Damaged",
            "Zorvane could not read its store " + quoted(store->path())
                + " and started a new one. The damaged file is kept as " + quoted(aside->filename()) + " beside it.\n\n"
                + kept,
        };
    }
    return std::nullopt;
}
