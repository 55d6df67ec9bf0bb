#include "kit/store/StoreSalvage.h"

#include "kit/store/PersistentStore.h"
#include "kit/store/SqliteDatabase.h"
#include "kit/store/SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace kit::store {

namespace {

// --- Rows read straight from the file's pages ------------------------------
//
// When SQLite cannot walk a table (its root or interior pages are damaged,
// or the file was cut short and the schema names pages past its end), the
// rows on leaf pages that are still whole can be read by hand: every page of
// the file is looked at, and a table leaf page's cells are decoded as
// SQLite's file format lays them out. A row is taken only when it looks like
// one of ours: the key column stored as NULL (it is the row's key), the kind
// column naming an entity of the hierarchy, and every other value of its
// column's type.

class PageFile {
public:
    explicit PageFile(const std::filesystem::path& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) { }
    ~PageFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    bool isOpen() const { return m_fd >= 0; }

    // The page size the header gives, or SQLite's default when the header
    // is unreadable; the number of whole pages in the file.
    bool readLayout()
    {
        unsigned char header[100];
        if (::pread(m_fd, header, sizeof header, 0) == ssize_t(sizeof header)
            && std::memcmp(header, "SQLite format 3", 16) == 0) {
            const uint32_t size = (uint32_t(header[16]) << 8) | header[17];
            const uint32_t pageSize = size == 1 ? 65536 : size;
            if (pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0
                && header[20] < pageSize - 480) {
                m_page_size = pageSize;
                m_usable = pageSize - header[20];
            }
        }
        const off_t end = ::lseek(m_fd, 0, SEEK_END);
        if (end <= 0)
            return false;
        m_pages = uint32_t(std::min<off_t>(end / off_t(m_page_size), std::numeric_limits<uint32_t>::max()));
        return m_pages > 0;
    }

    uint32_t pageCount() const { return m_pages; }
    uint32_t usable() const { return m_usable; }

    // Page `number` (from 1), or false past the end or on a failed read.
    bool read(uint32_t number, std::vector<unsigned char>& page) const
    {
        if (number == 0 || number > m_pages)
            return false;
        page.resize(m_page_size);
        return ::pread(m_fd, page.data(), m_page_size, off_t(number - 1) * off_t(m_page_size)) == ssize_t(m_page_size);
    }

private:
    int m_fd { -1 };
    uint32_t m_page_size { 4096 };
    uint32_t m_usable { 4096 };
    uint32_t m_pages { 0 };
};

// SQLite's variable-length integers: 1 to 9 bytes, big-endian, 7 bits a
// byte and 8 in the ninth.
bool readVarint(const unsigned char* p, const unsigned char* end, uint64_t& value, size_t& length)
{
    value = 0;
    for (size_t i = 0; i < 9; ++i) {
        if (p + i >= end)
            return false;
        if (i == 8) {
            value = (value << 8) | p[i];
            length = 9;
            return true;
        }
        value = (value << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            length = i + 1;
            return true;
        }
    }
    return false;
}

// One stored value of a record, as SQLite's serial type gives it.
struct Field {
    enum class Kind { Null, Integer, Real, Text, Blob } kind { Kind::Null };
    int64_t integer { 0 };
    double real { 0 };
    std::string bytes;
};

bool decodeRecord(const std::string& payload, std::vector<Field>& fields)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(payload.data());
    const auto* end = begin + payload.size();
    uint64_t headerSize = 0;
    size_t n = 0;
    if (!readVarint(begin, end, headerSize, n) || headerSize < n || headerSize > payload.size())
        return false;
    std::vector<uint64_t> types;
    for (const unsigned char* p = begin + n; p < begin + headerSize;) {
        uint64_t type = 0;
        if (!readVarint(p, begin + headerSize, type, n))
            return false;
        types.push_back(type);
        p += n;
    }
    const unsigned char* data = begin + headerSize;
    fields.clear();
    for (uint64_t type : types) {
        Field f;
        size_t size = 0;
        if (type == 0) {
        } else if (type <= 6 || type == 8 || type == 9) {
            static const size_t widths[] = { 0, 1, 2, 3, 4, 6, 8 };
            size = type <= 6 ? widths[type] : 0;
            if (size_t(end - data) < size)
                return false;
            int64_t v = size ? int64_t(int8_t(data[0])) : (type == 9 ? 1 : 0);
            for (size_t i = 1; i < size; ++i)
                v = int64_t(uint64_t(v) << 8 | data[i]);
            f.kind = Field::Kind::Integer;
            f.integer = v;
        } else if (type == 7) {
            size = 8;
            if (size_t(end - data) < size)
                return false;
            uint64_t bits = 0;
            for (size_t i = 0; i < 8; ++i)
                bits = bits << 8 | data[i];
            std::memcpy(&f.real, &bits, sizeof bits);
            f.kind = Field::Kind::Real;
        } else if (type >= 12) {
            size = size_t((type - 12) / 2);
            if (size_t(end - data) < size)
                return false;
            f.kind = type % 2 ? Field::Kind::Text : Field::Kind::Blob;
            f.bytes.assign(reinterpret_cast<const char*>(data), size);
        } else {
            return false; // 10 and 11 are never written
        }
        data += size;
        fields.push_back(std::move(f));
    }
    return true;
}

// The value of `f` for an attribute of `type`; nullopt when it is of
// another type, which a row of ours never holds.
std::optional<Value> valueOf(const Field& f, AttributeType type)
{
    if (f.kind == Field::Kind::Null)
        return Value();
    switch (type) {
    case AttributeType::Text:
        if (f.kind == Field::Kind::Text)
            return Value(f.bytes);
        break;
    case AttributeType::Date:
        if (f.kind == Field::Kind::Real)
            return Value(kit::Date(f.real));
        if (f.kind == Field::Kind::Integer)
            return Value(kit::Date(double(f.integer)));
        break;
    case AttributeType::Boolean:
        if (f.kind == Field::Kind::Integer)
            return Value(f.integer != 0);
        break;
    case AttributeType::Integer:
        if (f.kind == Field::Kind::Integer)
            return Value(f.integer);
        break;
    case AttributeType::Double:
        if (f.kind == Field::Kind::Real)
            return Value(f.real);
        if (f.kind == Field::Kind::Integer)
            return Value(double(f.integer));
        break;
    }
    return std::nullopt;
}

// The table's columns in stored order, as names with the attribute each
// holds (nullptr for the key and kind columns and for columns the model no
// longer has).
struct StoredColumn {
    std::string name;
    const AttributeDescription* attribute { nullptr };
};

void walkLeafPages(const std::filesystem::path& file, const std::vector<StoredColumn>& layout,
                   const std::set<std::string>& entityNames,
                   const std::function<void(int64_t key, SalvagedObject)>& take)
{
    PageFile pages(file);
    if (!pages.isOpen() || !pages.readLayout())
        return;
    const uint32_t usable = pages.usable();
    if (usable < 480)
        return;
    const uint32_t maxLocal = usable - 35;
    const uint32_t minLocal = (usable - 12) * 32 / 255 - 23;
    std::vector<unsigned char> page, overflow;
    std::vector<Field> fields;
    for (uint32_t number = 1; number <= pages.pageCount(); ++number) {
        if (!pages.read(number, page))
            continue;
        const size_t headerAt = number == 1 ? 100 : 0;
        if (page[headerAt] != 0x0d)
            continue; // not a table's leaf page
        const uint32_t cells = (uint32_t(page[headerAt + 3]) << 8) | page[headerAt + 4];
        if (headerAt + 8 + size_t(cells) * 2 > usable)
            continue;
        for (uint32_t c = 0; c < cells; ++c) {
            const size_t at = (size_t(page[headerAt + 8 + c * 2]) << 8) | page[headerAt + 9 + c * 2];
            if (at < headerAt + 8 || at >= usable)
                continue;
            const unsigned char* p = page.data() + at;
            const unsigned char* end = page.data() + usable;
            uint64_t payloadSize = 0, key = 0;
            size_t n = 0, m = 0;
            if (!readVarint(p, end, payloadSize, n) || !readVarint(p + n, end, key, m))
                continue;
            p += n + m;
            if (payloadSize > 64u * 1024 * 1024)
                continue;
            size_t local = payloadSize;
            if (payloadSize > maxLocal) {
                const uint32_t k = minLocal + uint32_t((payloadSize - minLocal) % (usable - 4));
                local = k <= maxLocal ? k : minLocal;
            }
            if (size_t(end - p) < local + (local < payloadSize ? 4 : 0))
                continue;
            std::string payload(reinterpret_cast<const char*>(p), local);
            if (local < payloadSize) {
                // The rest lies on a chain of overflow pages.
                uint32_t next = (uint32_t(p[local]) << 24) | (uint32_t(p[local + 1]) << 16)
                    | (uint32_t(p[local + 2]) << 8) | p[local + 3];
                std::set<uint32_t> seen;
                while (payload.size() < payloadSize && next && seen.insert(next).second && pages.read(next, overflow)) {
                    const size_t part = std::min<size_t>(usable - 4, payloadSize - payload.size());
                    payload.append(reinterpret_cast<const char*>(overflow.data()) + 4, part);
                    next = (uint32_t(overflow[0]) << 24) | (uint32_t(overflow[1]) << 16) | (uint32_t(overflow[2]) << 8)
                        | overflow[3];
                }
                if (payload.size() < payloadSize)
                    continue;
            }
            if (!decodeRecord(payload, fields) || fields.size() < 2 || fields.size() > layout.size())
                continue;
            if (fields[0].kind != Field::Kind::Null || fields[1].kind != Field::Kind::Text
                || !entityNames.count(fields[1].bytes))
                continue;
            SalvagedObject object;
            object.entity = fields[1].bytes;
            bool fits = true;
            for (size_t i = 2; i < fields.size() && fits; ++i) {
                const AttributeDescription* attribute = layout[i].attribute;
                if (!attribute)
                    continue;
                auto value = valueOf(fields[i], attribute->type);
                if (!value)
                    fits = false;
                else
                    object.values[attribute->name] = std::move(*value);
            }
            if (fits && key <= uint64_t(std::numeric_limits<int64_t>::max()))
                take(int64_t(key), std::move(object));
        }
    }
}

// A log beside the file holds its latest pages: they are written into a
// private copy first (SQLite's checkpoint copies pages, whatever they hold),
// and the copy is walked. Empty when there is no log or it cannot be done.
std::optional<std::filesystem::path> copyWithLogApplied(const std::filesystem::path& file)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path log = file.string() + "-wal";
    if (!fs::exists(log, ec) || fs::file_size(log, ec) == 0 || ec)
        return std::nullopt;
    std::string pattern = (fs::temp_directory_path(ec) / "zorvane-salvage-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data()))
        return std::nullopt;
    const fs::path copy = fs::path(pattern) / "copy.sqlite";
    fs::copy_file(file, copy, ec);
    if (!ec)
        fs::copy_file(log, copy.string() + "-wal", ec);
    bool applied = false;
    if (!ec) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            applied = sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close_v2(db);
    }
    if (!applied) {
        fs::remove_all(pattern, ec);
        return std::nullopt;
    }
    return copy;
}
} // namespace

std::vector<SalvagedObject> salvageObjects(const std::filesystem::path& file, const EntityDescription& root)
{
    // By key: what SQLite reads, then what only the pages still hold.
    std::map<int64_t, SalvagedObject> found;
    bool damaged = false;
    std::set<std::string> entityNames;
    std::function<void(const EntityDescription&)> collect = [&](const EntityDescription& e) {
        entityNames.insert(e.name());
        for (auto* child : e.subentities())
            collect(*child);
    };
    collect(root);
    // The table's columns in stored order: as the file's schema gives them
    // when it can be read, else as this model makes the table.
    std::vector<StoredColumn> layout;
    auto attributeNamed = [&](const std::string& name) -> const AttributeDescription* {
        for (const auto& column : root.tableColumns())
            if (column.name == name)
                return &column;
        return nullptr;
    };

    std::unique_ptr<SqliteDatabase> db;
    std::vector<AttributeDescription> columns;
    try {
        db = std::make_unique<SqliteDatabase>(file, SqliteDatabase::Mode::ReadOnlyProbe);
        // A damaged file is outside input: its schema gets no say.
        db->exec("PRAGMA trusted_schema=OFF");
        db->exec("PRAGMA query_only=ON");
        // A schema naming pages past the end of a file that was cut short
        // is taken as it is, so the tables still there can be read.
        db->exec("PRAGMA writable_schema=ON");
        auto kind = db->prepare("SELECT type FROM sqlite_schema WHERE name = ?");
        kind->bindText(1, root.name());
        if (kind->step() && kind->columnText(0) == "table") {
            // Only the columns the file has (an older model had fewer).
            std::set<std::string> present;
            auto info = db->prepare("SELECT name FROM pragma_table_info(?)");
            info->bindText(1, root.name());
            while (info->step()) {
                present.insert(info->columnText(0));
                layout.push_back({ info->columnText(0), attributeNamed(info->columnText(0)) });
            }
            if (present.count(PersistentStore::kPrimaryKeyColumn) && present.count(PersistentStore::kEntityColumn)) {
                for (const auto& column : root.tableColumns())
                    if (present.count(column.name))
                        columns.push_back(column);
            } else {
                layout.clear();
                db.reset();
            }
        } else {
            db.reset();
            damaged = true;
        }
    } catch (const SqliteError&) {
        db.reset();
        damaged = true;
    }

    if (db) {
        std::string select = std::string("SELECT ") + PersistentStore::kPrimaryKeyColumn + ", "
            + PersistentStore::kEntityColumn;
        for (const auto& column : columns)
            select += ", " + quoteIdentifier(column.name);
        select += " FROM " + PersistentStore::tableName(root);
        const std::string scan = select + " WHERE " + PersistentStore::kPrimaryKeyColumn + " > ? ORDER BY "
            + PersistentStore::kPrimaryKeyColumn;

        auto take = [&](const SqliteStatement& row) {
            SalvagedObject object;
            object.entity = row.columnText(1);
            for (size_t i = 0; i < columns.size(); ++i)
                object.values[columns[i].name] = row.columnValue(int(i) + 2, columns[i].type);
            found[row.columnInt(0)] = std::move(object);
        };
        // Row after row in key order, until the end or a page that fails:
        // the rows past it are read from the pages themselves below (a key
        // at a time through SQLite would cost a failed descent per key).
        try {
            auto rows = db->prepare(scan);
            rows->bindInt(1, 0);
            while (rows->step())
                take(*rows);
        } catch (const SqliteError&) {
            damaged = true;
        }
        db.reset();
    }

    if (damaged) {
        if (layout.empty()) {
            // The model's own table: key, kind, then its columns in order.
            layout.push_back({ PersistentStore::kPrimaryKeyColumn, nullptr });
            layout.push_back({ PersistentStore::kEntityColumn, nullptr });
            for (const auto& column : root.tableColumns())
                layout.push_back({ column.name, &column });
        }
        const auto copy = copyWithLogApplied(file);
        walkLeafPages(copy ? *copy : file, layout, entityNames,
                      [&](int64_t key, SalvagedObject object) { found.try_emplace(key, std::move(object)); });
        if (copy) {
            std::error_code ignored;
            std::filesystem::remove_all(copy->parent_path(), ignored);
        }
    }

    std::vector<SalvagedObject> rows;
    rows.reserve(found.size());
    for (auto& [key, object] : found)
        rows.push_back(std::move(object));
    return rows;
}

} // namespace kit::store
