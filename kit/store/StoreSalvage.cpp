#include "kit/store/StoreSalvage.h"

#include "kit/store/PersistentStore.h"
#include "kit/store/SqliteDatabase.h"
#include "kit/store/SqliteStatement.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

namespace kit::store {

namespace {

// How far past the last readable row keys are tried one by one. The
// highest key the file names bounds it too, but that number is read from
// a damaged file and may be anything.
constexpr int64_t kKeysTriedBlind = 100000;

std::optional<int64_t> readInteger(SqliteDatabase& db, const std::string& sql, const std::string& bound = {})
{
    try {
        auto statement = db.prepare(sql);
        if (!bound.empty())
            statement->bindText(1, bound);
        if (statement->step() && !statement->isNull(0))
            return statement->columnInt(0);
    } catch (const SqliteError&) {
    }
    return std::nullopt;
}

} // namespace

std::vector<SalvagedObject> salvageObjects(const std::filesystem::path& file, const EntityDescription& root)
{
    std::vector<SalvagedObject> found;
    std::unique_ptr<SqliteDatabase> db;
    std::vector<AttributeDescription> columns;
    try {
        db = std::make_unique<SqliteDatabase>(file, SqliteDatabase::Mode::ReadOnlyProbe);
        // A damaged file is outside input: its schema gets no say.
        db->exec("PRAGMA trusted_schema=OFF");
        db->exec("PRAGMA query_only=ON");
        auto kind = db->prepare("SELECT type FROM sqlite_schema WHERE name = ?");
        kind->bindText(1, root.name());
        if (!kind->step() || kind->columnText(0) != "table")
            return found;
        // Only the columns the file has (an older model had fewer).
        std::set<std::string> present;
        auto info = db->prepare("SELECT name FROM pragma_table_info(?)");
        info->bindText(1, root.name());
        while (info->step())
            present.insert(info->columnText(0));
        if (!present.count(PersistentStore::kPrimaryKeyColumn) || !present.count(PersistentStore::kEntityColumn))
            return found;
        for (const auto& column : root.tableColumns())
            if (present.count(column.name))
                columns.push_back(column);
    } catch (const SqliteError&) {
        return found;
    }

    std::string select = std::string("SELECT ") + PersistentStore::kPrimaryKeyColumn + ", "
        + PersistentStore::kEntityColumn;
    for (const auto& column : columns)
        select += ", " + quoteIdentifier(column.name);
    select += " FROM " + PersistentStore::tableName(root);
    const std::string scan = select + " WHERE " + PersistentStore::kPrimaryKeyColumn + " > ? ORDER BY "
        + PersistentStore::kPrimaryKeyColumn;
    const std::string one = select + " WHERE " + PersistentStore::kPrimaryKeyColumn + " = ?";

    auto take = [&](const SqliteStatement& row) {
        SalvagedObject object;
        object.entity = row.columnText(1);
        for (size_t i = 0; i < columns.size(); ++i)
            object.values[columns[i].name] = row.columnValue(int(i) + 2, columns[i].type);
        found.push_back(std::move(object));
        return row.columnInt(0);
    };

    // The highest key given, as the table or the key counter remembers it.
    const std::optional<int64_t> highest = [&]() -> std::optional<int64_t> {
        auto fromTable = readInteger(*db,
                                     "SELECT max(" + std::string(PersistentStore::kPrimaryKeyColumn) + ") FROM "
                                         + PersistentStore::tableName(root));
        auto fromCounter = readInteger(*db, "SELECT seq FROM sqlite_sequence WHERE name = ?", root.name());
        if (fromTable && fromCounter)
            return std::max(*fromTable, *fromCounter);
        return fromTable ? fromTable : fromCounter;
    }();

    std::unique_ptr<SqliteStatement> byKey;
    try {
        byKey = db->prepare(one);
    } catch (const SqliteError&) {
        return found;
    }
    int64_t last = 0;
    for (;;) {
        // Row after row in key order, until the end or a page that fails.
        try {
            auto rows = db->prepare(scan);
            rows->bindInt(1, last);
            while (rows->step())
                last = take(*rows);
            break;
        } catch (const SqliteError&) {
        }
        // Past the damage: the next key whose row reads on its own.
        int64_t limit = last + std::min(std::numeric_limits<int64_t>::max() - last, kKeysTriedBlind);
        if (highest)
            limit = std::min(limit, *highest);
        bool resumed = false;
        for (int64_t key = last; key < limit && !resumed;) {
            ++key;
            byKey->reset();
            try {
                byKey->bindInt(1, key);
                if (byKey->step()) {
                    last = take(*byKey);
                    resumed = true;
                }
            } catch (const SqliteError&) {
            }
        }
        if (!resumed)
            break;
    }
    return found;
}

} // namespace kit::store
