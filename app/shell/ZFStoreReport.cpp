/*
 * Turns the store's state into a ZFStoreReport with a title and a message, both at launch and when
 * a store is replaced while the app runs. When a damaged file was moved aside, its favourites and
 * read marks are carried into the new store, and keptFrom puts the result into words. Every report
 * of a new or temporary store also clears the feed sync defaults, so the feeds fill again from the
 * start.
 */
#include "app/shell/ZFStoreReport.h"

#include "app/feeds/ZFFeedManager.h"
#include "app/model/ItemMarks.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/store/ManagedObject.h"
#include "kit/store/PersistentStore.h"
#include "kit/store/Store.h"

#include <system_error>

namespace {

std::string counted(size_t n, const char* one, const char* many)
{
    // Example: 1 gives "1 favourite"; 0 and 2 take the plural form.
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

// What was kept of a damaged file, in words.
std::string keptFrom(const std::filesystem::path& aside, const CarriedItemMarks& carried)
{
    // The checks run in order. First come carried marks, then a readable file with no marks, then
    // a zero-size file. On an error reading the size, the code skips to the generic message.
    std::error_code ec;
    if (carried.favorites || carried.read)
        return "Kept from it: " + counted(carried.favorites, "favourite", "favourites") + " and "
            + counted(carried.read, "read mark", "read marks") + ".";
    if (carried.anyRowRead)
        return "It held no favourites or read marks to keep.";
    if (std::filesystem::file_size(aside, ec) == 0 && !ec)
        return "The file was empty (it may have been cut short), so your favourites and read marks could not be "
               "kept.";
    return "Nothing could be read from it, so your favourites and read marks could not be kept.";
}

ZFStoreReport substitutionReport(const kit::store::PersistentStore::Substitution& substitution)
{
    return ZFStoreReport {
        "Your Marks Will Not Be Kept",
        "Zorvane cannot open its store " + quoted(substitution.wanted) + ": " + substitution.reason
            + ".\n\nUntil that is mended, it uses a temporary store: your favourites do not show, and the "
              "favourites and read marks you set now are lost when Zorvane quits.",
    };
}

// The values of an object that belongs to no context any more, as a row.
kit::store::SalvagedObject asRow(const kit::store::ManagedObject& object)
{
    kit::store::SalvagedObject row;
    row.entity = object.entity().name();
    // Copies only the entity's attributes, keyed by name, while the object can still be read.
    for (const auto& attribute : object.entity().attributes())
        row.values[attribute.name] = object.valueForKey(attribute.name);
    return row;
}

} // namespace

std::optional<ZFStoreReport> ZFCheckStoreAfterLaunch()
{
    auto store = kit::store::Store::persistentStore();
    auto context = kit::store::Store::defaultContext();
    // Without both a store and a default context, there is nothing to report.
    if (!store || !context)
        return std::nullopt;

    // A substituted store is checked first and reported without carrying any marks.
    if (const auto& substitution = store->substitution()) {
        fillFeedsFromTheStart();
        return substitutionReport(*substitution);
    }

    if (const auto& aside = store->movedAsidePath()) {
        // Carries the marks before the feed defaults are cleared, then builds the report from what
        // was carried.
        const CarriedItemMarks carried = carryItemMarks(*aside, *context);
        fillFeedsFromTheStart();
        return ZFStoreReport {
            "Your Store Was Damaged",
            "Zorvane could not read its store " + quoted(store->path())
                + " and started a new one. The damaged file is kept as " + quoted(aside->filename()) + " beside it.\n\n"
                + keptFrom(*aside, carried),
        };
    }
    return std::nullopt;
}

ZFStoreReport ZFReportReplacedStore(const kit::store::Store::Replacement& replacement)
{
    auto context = kit::store::Store::defaultContext();
    std::vector<kit::store::SalvagedObject> unsaved;
    for (const auto& object : replacement.unsaved)
        unsaved.push_back(asRow(*object));
    const auto& store = *replacement.store;
    // Cleared here for every branch below, including the case with no moved-aside file.
    fillFeedsFromTheStart();
    if (const auto& aside = replacement.movedAside) {
        // With no default context, nothing is carried, and keptFrom falls back to judging the file
        // itself.
        const CarriedItemMarks carried = context ? carryItemMarks(*aside, *context, unsaved) : CarriedItemMarks {};
        return ZFStoreReport {
            "Your Store Was Damaged",
            "Zorvane found damage in its store " + quoted(store.path())
                + " and started a new one. The damaged file is kept as " + quoted(aside->filename()) + " beside it.\n\n"
                + keptFrom(*aside, carried),
        };
    }
    if (const auto& substitution = store.substitution())
        return substitutionReport(*substitution);
    return ZFStoreReport { "Your Store Was Damaged",
                           "Zorvane found damage in its store " + quoted(store.path()) + "." };
}
