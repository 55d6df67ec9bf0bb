#include "app/model/ItemMarks.h"

#include "app/model/FeedItem.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/StoreSalvage.h"

#include <set>
#include <string>

CarriedItemMarks carryItemMarks(const std::filesystem::path& damagedFile, kit::store::ObjectContext& context,
                                const std::vector<kit::store::SalvagedObject>& newer)
{
    CarriedItemMarks carried;
    const auto* root = context.model().entity("FeedItem");
    if (!root)
        return carried;
    const auto salvaged = kit::store::salvageObjects(damagedFile, *root);
    carried.anyRowRead = !salvaged.empty();

    // The newer rows first: the first row of an identifier is the one kept.
    std::vector<const kit::store::SalvagedObject*> rows;
    for (const auto& row : newer)
        rows.push_back(&row);
    for (const auto& row : salvaged)
        rows.push_back(&row);

    std::set<std::string> taken;
    for (const auto* pointer : rows) {
        const auto& row = *pointer;
        const auto* entity = context.model().entity(row.entity);
        if (!entity || entity->isAbstract() || !entity->isKindOf(*root))
            continue;
        auto value = [&](const char* key) {
            auto it = row.values.find(key);
            return it == row.values.end() ? kit::store::Value() : it->second;
        };
        const auto id = kit::store::asString(value("itemID"));
        const bool favorite = kit::store::asBool(value("favorite")).value_or(false);
        const bool read = kit::store::asBool(value("read")).value_or(false);
        if (!id || id->empty() || !taken.insert(*id).second || (!favorite && !read))
            continue;

        auto item = context.insertNewObject(entity->name());
        if (!item)
            continue;
        for (const auto& [key, stored] : row.values) {
            if (!entity->attribute(key) || kit::store::isNull(stored))
                continue;
            try {
                item->setValueForKey(key, stored);
            } catch (const std::exception&) {
                // A value of another type in a damaged row stays behind.
            }
        }
        carried.favorites += favorite ? 1 : 0;
        carried.read += read ? 1 : 0;
    }
    // A refused save leaves the items pending in the context, which shows
    // them, and the next save writes them: they are kept either way.
    if (carried.favorites || carried.read)
        context.save();
    return carried;
}
