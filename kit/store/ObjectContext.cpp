#include "kit/store/ObjectContext.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/store/StoreLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>

namespace kit::store {

namespace {

std::atomic<int64_t> g_next_temporary_key { 1 };

// Objects of entities without a factory of their own.
class PlainObject final : public ManagedObject {
public:
    PlainObject() = default;
};

const char* const kInTable = "temp._zorvane_in";

kit::Error storeError(std::string text)
{
    storeLog(text);
    return kit::Error { kStoreErrorDomain, 10, std::move(text) };
}

// Finds texts by view, without making a string to look one up.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

struct FetchFailure {
    std::string text;
};

bool isPlainUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20)
            return false; // control characters would need JSON escapes
        size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xe ? 2 : (c >> 3) == 0x1e ? 3 : 4;
        if (extra == 4 || i + extra >= s.size() + (extra ? 0 : 1))
            return false;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// A list as one JSON array for json_each, when every value survives the
// trip exactly; otherwise nullopt and the list goes through a table.
std::optional<std::string> jsonList(const std::vector<Value>& list)
{
    std::string json = "[";
    for (auto& v : list) {
        if (json.size() > 1)
            json += ',';
        if (auto* s = std::get_if<std::string>(&v)) {
            if (!isPlainUtf8(*s))
                return std::nullopt;
            json += '"';
            for (char c : *s) {
                if (c == '"' || c == '\\')
                    json += '\\';
                json += c;
            }
            json += '"';
        } else if (auto* i = std::get_if<int64_t>(&v)) {
            json += std::to_string(*i);
        } else if (auto* b = std::get_if<bool>(&v)) {
            json += *b ? "1" : "0";
        } else {
            return std::nullopt; // dates and doubles: no rounding trips
        }
    }
    return json + "]";
}

// A predicate as SQL over the alias "t" of the root table, with its values
// bound and its IN lists put into the temporary table.
class WhereBuilder {
public:
    explicit WhereBuilder(const EntityDescription& entity) : m_entity(entity) { }

    std::string sql;
    std::vector<Value> binds;
    std::vector<std::vector<Value>> lists;

    void add(const Predicate& predicate)
    {
        if (auto* conjunction = std::get_if<Predicate::Conjunction>(&predicate.node())) {
            sql += "(";
            if (conjunction->terms.empty())
                sql += "1";
            for (size_t i = 0; i < conjunction->terms.size(); ++i) {
                if (i)
                    sql += " AND ";
                add(conjunction->terms[i]);
            }
            sql += ")";
            return;
        }
        auto& c = std::get<Predicate::Comparison>(predicate.node());
        const AttributeDescription* attribute = m_entity.attribute(c.key);
        if (!attribute)
            throw FetchFailure { "the entity " + m_entity.name() + " has no attribute named " + c.key };
        std::string column = "t." + quoteIdentifier(c.key);
        using O = Predicate::Operator;
        if (c.op == O::In) {
            std::vector<Value> list;
            for (auto& v : c.list)
                if (!isNull(v))
                    list.push_back(checked(v, *attribute));
            if (auto json = jsonList(list)) {
                binds.push_back(std::move(*json));
                sql += column + " IN (SELECT value FROM json_each(?))";
                return;
            }
            lists.push_back(std::move(list));
            sql += column + " IN (SELECT v FROM " + kInTable + " WHERE s = " + std::to_string(lists.size() - 1) + ")";
            return;
        }
        if (isNull(c.value)) {
            if (c.op == O::Equal)
                sql += column + " IS NULL";
            else if (c.op == O::NotEqual)
                sql += column + " IS NOT NULL";
            else
                sql += "0"; // an order against no value holds for no row
            return;
        }
        binds.push_back(checked(c.value, *attribute));
        switch (c.op) {
        case O::Equal: sql += column + " = ?"; break;
        // As in memory, a row without a value differs from any value.
        case O::NotEqual: sql += "(" + column + " <> ? OR " + column + " IS NULL)"; break;
        case O::Less: sql += column + " < ?"; break;
        case O::LessOrEqual: sql += column + " <= ?"; break;
        case O::Greater: sql += column + " > ?"; break;
        case O::GreaterOrEqual: sql += column + " >= ?"; break;
        case O::In: break;
        }
    }

private:
    Value checked(const Value& v, const AttributeDescription& a) const
    {
        bool ok = false;
        switch (a.type) {
        case AttributeType::Text: ok = std::holds_alternative<std::string>(v); break;
        case AttributeType::Date: ok = std::holds_alternative<kit::Date>(v); break;
        case AttributeType::Boolean:
        case AttributeType::Integer:
        case AttributeType::Double:
            ok = std::holds_alternative<bool>(v) || std::holds_alternative<int64_t>(v)
                || std::holds_alternative<double>(v);
            break;
        }
        if (!ok)
            throw FetchFailure { "a value of the wrong type compared with " + m_entity.name() + "." + a.name + " ("
                                 + attributeTypeName(a.type) + ")" };
        return v;
    }

    const EntityDescription& m_entity;
};

// The comparisons of a predicate that must all hold, nested ANDs undone.
void flatten(const Predicate& predicate, std::vector<Predicate>& terms)
{
    if (auto* conjunction = std::get_if<Predicate::Conjunction>(&predicate.node())) {
        for (auto& term : conjunction->terms)
            flatten(term, terms);
        return;
    }
    terms.push_back(predicate);
}

// A list this long is matched in memory when it may name a good share of
// the table's rows: walking the rows once costs less than looking each
// text up in an index (and SQLite's sorting the list first).
constexpr size_t kLongTextList = 1000;

// Texts looked up by view: views into a request's own list, which lives
// as long as the request. Open addressing in one array: a list of a
// hundred thousand texts costs no allocation per text.
class TextSet {
public:
    void insert(std::string_view text)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        std::string_view& slot = m_slots[slotOf(text)];
        if (!slot.data()) {
            slot = text.data() ? text : std::string_view("", 0);
            ++m_count;
        }
    }
    bool contains(std::string_view text) const { return !m_slots.empty() && m_slots[slotOf(text)].data(); }
    void reserve(size_t count)
    {
        while (m_slots.size() < count * 2)
            grow();
    }

private:
    // The slot holding `text`, or the empty one where it would go (a slot
    // without data is empty).
    size_t slotOf(std::string_view text) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = std::hash<std::string_view> {}(text)&mask;; i = (i + 1) & mask)
            if (!m_slots[i].data() || m_slots[i] == text)
                return i;
    }
    void grow()
    {
        std::vector<std::string_view> old(std::max<size_t>(16, m_slots.size() * 2));
        old.swap(m_slots);
        for (auto text : old)
            if (text.data())
                m_slots[slotOf(text)] = text;
    }

    std::vector<std::string_view> m_slots; // a power of two in size, at most half full
    size_t m_count { 0 };
};

// Runs reads in one read transaction, so IDs and temporary lists agree.
class ReadTransaction {
public:
    explicit ReadTransaction(SqliteDatabase& db) : m_db(db) { m_db.exec("BEGIN"); }
    ~ReadTransaction()
    {
        try {
            m_db.exec(m_commit ? "COMMIT" : "ROLLBACK");
        } catch (...) {
        }
    }
    void commit() { m_commit = true; }

private:
    SqliteDatabase& m_db;
    bool m_commit { false };
};

} // namespace

ObjectContext::ObjectContext(std::shared_ptr<PersistentStore> store)
    : m_store(std::move(store))
    , m_db(m_store->openConnection())
    , m_thread(std::this_thread::get_id())
{
    for (auto& e : m_store->model().entities())
        m_entities_by_name.emplace_back(e->name(), e.get());
}

ObjectContext::~ObjectContext() = default;

std::shared_ptr<ObjectContext> ObjectContext::makeMain(std::shared_ptr<PersistentStore> store)
{
    auto context = std::shared_ptr<ObjectContext>(new ObjectContext(std::move(store)));
    context->m_is_main = true;
    return context;
}

std::shared_ptr<ObjectContext> ObjectContext::makeChild(const std::shared_ptr<ObjectContext>& parent,
                                                        std::shared_ptr<PersistentStore> store)
{
    auto context = std::shared_ptr<ObjectContext>(new ObjectContext(store ? std::move(store) : parent->m_store));
    context->m_parent = parent;
    return context;
}

void ObjectContext::checkThread() const
{
    // A context and its objects belong to one thread; SQLite would cope, the
    // object graph would not.
    assert(std::this_thread::get_id() == m_thread && "an object context used off its own thread");
}

const EntityDescription* ObjectContext::entityForStoredName(std::string_view name) const
{
    for (auto& [stored, entity] : m_entities_by_name)
        if (stored == name)
            return entity;
    return nullptr;
}

std::shared_ptr<ManagedObject> ObjectContext::registeredObject(const ObjectID& id) const
{
    if (id.isTemporaryID()) {
        for (auto& o : m_inserted)
            if (o->m_id == id)
                return o;
        return nullptr;
    }
    auto it = m_registered.find(id);
    return it == m_registered.end() ? nullptr : it->second.lock();
}

void ObjectContext::registerObject(const std::shared_ptr<ManagedObject>& object)
{
    m_registered[object->m_id] = object;
    if (m_registered.size() >= m_sweep_at) {
        std::erase_if(m_registered, [](auto& entry) { return entry.second.expired(); });
        m_sweep_at = std::max<size_t>(1024, m_registered.size() * 2);
    }
}

void ObjectContext::forgetReleasedObjects()
{
    checkThread();
    std::erase_if(m_registered, [](auto& entry) { return entry.second.expired(); });
    // The map's table goes too when it is mostly empty.
    if (m_registered.bucket_count() > 4 * std::max<size_t>(m_registered.size(), 1024))
        m_registered.rehash(0);
    m_sweep_at = std::max<size_t>(1024, m_registered.size() * 2);
}

std::shared_ptr<ManagedObject> ObjectContext::insertNewObject(std::string_view entityName)
{
    checkThread();
    auto* entity = model().entity(entityName);
    if (!entity || entity->isAbstract())
        throw kit::NamedException("NSInternalInconsistencyException",
                                  "no entity named " + std::string(entityName) + " that objects can be made of");
    std::shared_ptr<ManagedObject> object = entity->factory() ? entity->factory()() : std::make_shared<PlainObject>();
    object->m_entity = entity;
    object->m_context = weak_from_this();
    object->m_values.resize(entity->attributes().size());
    object->m_changed.assign(entity->attributes().size(), false);
    object->m_id = ObjectID(entity, g_next_temporary_key++, true);
    object->m_inserted = true;
    // Held by the inserted list until saved; registered under its
    // permanent ID then.
    m_inserted.push_back(object);
    return object;
}

void ObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object)
{
    checkThread();
    if (!object || object->m_deleted || object->m_context.lock().get() != this)
        return;
    object->m_deleted = true;
    if (object->m_inserted) {
        // Never stored: it only has to be forgotten.
        std::erase(m_inserted, object);
        object->m_inserted = false;
        return;
    }
    m_deleted.push_back(object);
}

void ObjectContext::objectDidChange(const std::shared_ptr<ManagedObject>& object)
{
    checkThread();
    m_updated.push_back(object);
}

std::shared_ptr<ManagedObject> ObjectContext::materialize(const EntityDescription& entity, int64_t key,
                                                          const SqliteStatement& row, int firstColumn)
{
    ++m_rows_loaded;
    ObjectID id(&entity, key, false);
    auto& attributes = entity.attributes();
    if (auto object = registeredObject(id)) {
        // What the store says now, except where this context has its own
        // unsaved change.
        if (!object->m_deleted)
            for (size_t i = 0; i < attributes.size(); ++i)
                if (!object->m_changed[i])
                    object->m_values[i] = row.columnValue(firstColumn + int(entity.columnOfAttribute(i)),
                                                          attributes[i].type);
        return object;
    }
    std::shared_ptr<ManagedObject> object = entity.factory() ? entity.factory()() : std::make_shared<PlainObject>();
    object->m_entity = &entity;
    object->m_context = weak_from_this();
    object->m_id = id;
    object->m_values.resize(attributes.size());
    object->m_changed.assign(attributes.size(), false);
    for (size_t i = 0; i < attributes.size(); ++i)
        object->m_values[i] = row.columnValue(firstColumn + int(entity.columnOfAttribute(i)), attributes[i].type);
    registerObject(object);
    return object;
}

bool ObjectContext::fetchIDs(const FetchRequest& request, const std::string& sectionKey, std::vector<ObjectID>& ids,
                             SectionKeys* sections, kit::Error* error,
                             std::vector<std::shared_ptr<ManagedObject>>* objects, const std::vector<int64_t>* onlyKeys)
{
    checkThread();
    ++m_requests_run;
    ids.clear();
    if (sections)
        *sections = {};
    try {
        auto* entity = model().entity(request.entityName());
        if (!entity)
            throw FetchFailure { "no entity named " + request.entityName() };
        const EntityDescription& root = entity->rootEntity();

        // A long IN list of texts, when it may name much of the table, is
        // matched while the rows are read instead of by SQLite.
        std::optional<Predicate> predicate = request.predicate();
        std::string memoryKey;
        TextSet memoryList;
        if (predicate && request.fetchLimit() == 0 && request.fetchOffset() == 0 && !onlyKeys) {
            std::vector<Predicate> terms;
            flatten(*predicate, terms);
            for (size_t i = 0; i < terms.size(); ++i) {
                auto& c = std::get<Predicate::Comparison>(terms[i].node());
                const AttributeDescription* a = entity->attribute(c.key);
                if (c.op != Predicate::Operator::In || c.list.size() < kLongTextList || !a
                    || a->type != AttributeType::Text || !std::all_of(c.list.begin(), c.list.end(), [](auto& v) {
                           return std::holds_alternative<std::string>(v);
                       }))
                    continue;
                auto& largest = m_db->cached(std::string("SELECT max(") + PersistentStore::kPrimaryKeyColumn + ") FROM "
                                             + PersistentStore::tableName(root));
                const int64_t rows = largest.step() ? largest.columnInt(0) : 0;
                largest.reset();
                if (int64_t(c.list.size()) * 4 < rows)
                    break; // a few of many: the index finds them faster
                memoryKey = c.key;
                memoryList.reserve(c.list.size());
                for (auto& v : c.list)
                    memoryList.insert(std::get<std::string>(v));
                terms.erase(terms.begin() + long(i));
                predicate = terms.empty() ? std::nullopt : std::optional<Predicate>(Predicate::andOf(std::move(terms)));
                break;
            }
        }

        WhereBuilder where(*entity);
        std::string sql = std::string("SELECT t.") + PersistentStore::kPrimaryKeyColumn + ", t."
            + PersistentStore::kEntityColumn;
        const AttributeDescription* section = nullptr;
        if (!sectionKey.empty()) {
            section = entity->attribute(sectionKey);
            if (!section)
                throw FetchFailure { "the entity " + entity->name() + " has no attribute named " + sectionKey };
            sql += ", t." + quoteIdentifier(sectionKey);
        }
        const int firstColumn = section ? 3 : 2;
        if (objects)
            for (auto& c : root.tableColumns())
                sql += ", t." + quoteIdentifier(c.name);
        const int memoryColumn = firstColumn + (objects ? int(root.tableColumns().size()) : 0);
        if (!memoryKey.empty())
            sql += ", t." + quoteIdentifier(memoryKey);
        sql += " FROM " + PersistentStore::tableName(root) + " t";
        // A few rows by key: found by key, not by walking an index in sort
        // order past every other row.
        if (onlyKeys)
            sql += " NOT INDEXED";
        sql += " WHERE 1";

        // Named even when they are all the table holds: the indexes lead
        // with the entity column.
        std::vector<std::string> kinds;
        if (request.includesSubentities()) {
            for (auto* e : entity->selfAndDescendants())
                kinds.push_back(e->name());
        } else {
            kinds.push_back(entity->name());
        }
        if (!kinds.empty()) {
            sql += std::string(" AND t.") + PersistentStore::kEntityColumn + " IN (";
            for (size_t i = 0; i < kinds.size(); ++i)
                sql += i ? ", ?" : "?";
            sql += ")";
        }
        if (predicate) {
            where.add(*predicate);
            sql += " AND " + where.sql;
        }
        std::string keyList;
        if (onlyKeys) {
            keyList = "[";
            for (int64_t key : *onlyKeys)
                keyList += (keyList.size() > 1 ? "," : "") + std::to_string(key);
            keyList += "]";
            sql += std::string(" AND t.") + PersistentStore::kPrimaryKeyColumn + " IN (SELECT value FROM json_each(?))";
        }
        // Without sort keys the order is unspecified, as callers are told:
        // sorting a large result only to number it costs more than the
        // whole lookup (a merge's fetch of ten thousand items by identifier).
        if (!request.sortDescriptors().empty()) {
            sql += " ORDER BY ";
            for (auto& s : request.sortDescriptors()) {
                if (!entity->attribute(s.key))
                    throw FetchFailure { "the entity " + entity->name() + " has no attribute named " + s.key };
                sql += "t." + quoteIdentifier(s.key) + (s.ascending ? " ASC, " : " DESC, ");
            }
            // Ties follow the last key's direction: an index on that key
            // holds its rows in key and row order, so SQLite can walk it
            // either way instead of sorting every row.
            sql += std::string("t.") + PersistentStore::kPrimaryKeyColumn
                + (request.sortDescriptors().back().ascending ? " ASC" : " DESC");
        }
        if (request.fetchLimit() > 0 || request.fetchOffset() > 0)
            sql += " LIMIT " + (request.fetchLimit() > 0 ? std::to_string(request.fetchLimit()) : std::string("-1"));
        if (request.fetchOffset() > 0)
            sql += " OFFSET " + std::to_string(request.fetchOffset());

        ReadTransaction transaction(*m_db);
        if (!where.lists.empty()) {
            if (!m_temp_table_ready) {
                m_db->exec("CREATE TEMP TABLE IF NOT EXISTS _zorvane_in (s INTEGER NOT NULL, v)");
                m_temp_table_ready = true;
            }
            auto& insert = m_db->cached(std::string("INSERT INTO ") + kInTable + " (s, v) VALUES (?, ?)");
            for (size_t s = 0; s < where.lists.size(); ++s) {
                for (auto& v : where.lists[s]) {
                    insert.bindInt(1, int64_t(s));
                    insert.bind(2, v, false);
                    insert.step();
                    insert.reset();
                }
            }
        }
        {
            auto& query = m_db->cached(sql);
            int index = 1;
            for (auto& k : kinds)
                query.bindText(index++, k, false);
            for (auto& v : where.binds)
                query.bind(index++, v, false);
            if (onlyKeys)
                query.bindText(index++, keyList, false);
            // Rows come mostly in runs of one entity and one section: each
            // is compared with the last one in place, and only a new text
            // is copied.
            const EntityDescription* lastKind = nullptr;
            std::string lastKindName;
            std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> sectionIndex;
            while (query.step()) {
                if (!memoryKey.empty()
                    && (query.isNull(memoryColumn) || !memoryList.contains(query.columnTextView(memoryColumn))))
                    continue;
                std::string_view kindName = query.columnTextView(1);
                const EntityDescription* kind = lastKind;
                if (!lastKind || kindName != lastKindName) {
                    kind = entityForStoredName(kindName);
                    lastKind = kind;
                    lastKindName = kindName;
                }
                if (!kind || &kind->rootEntity() != &root)
                    continue; // a row of an entity this model does not know: left alone
                ids.emplace_back(kind, query.columnInt(0), false);
                ++m_ids_read;
                if (sections) {
                    std::string_view text = query.isNull(2) ? std::string_view() : query.columnTextView(2);
                    auto& names = sections->names;
                    uint32_t at = sections->ofRow.empty() ? 0 : sections->ofRow.back();
                    if (names.empty() || names[at] != text) {
                        auto found = sectionIndex.find(text);
                        if (found == sectionIndex.end()) {
                            at = uint32_t(names.size());
                            names.emplace_back(text);
                            sectionIndex.emplace(names.back(), at);
                        } else {
                            at = found->second;
                        }
                    }
                    sections->ofRow.push_back(at);
                }
                if (objects)
                    objects->push_back(materialize(*kind, ids.back().primaryKey(), query, firstColumn));
            }
            query.reset();
        }
        if (!where.lists.empty())
            m_db->exec(std::string("DELETE FROM ") + kInTable);
        transaction.commit();
        return true;
    } catch (const FetchFailure& f) {
        if (error)
            *error = storeError("fetch of " + request.entityName() + " failed: " + f.text);
    } catch (const SqliteError& e) {
        m_store->noteIfDamage(e);
        if (error)
            *error = storeError("fetch of " + request.entityName() + " failed: " + e.what());
    }
    ids.clear();
    if (sections)
        *sections = {};
    if (objects)
        objects->clear();
    return false;
}

FetchResults ObjectContext::makeResults(std::vector<ObjectID> ids, size_t batchSize)
{
    auto batches = std::make_shared<FetchResults::Batches>();
    batches->context = weak_from_this();
    batches->store = m_store->serial();
    batches->batchSize = batchSize;
    batches->objects.resize(ids.size());
    // Objects this context already holds need no reading.
    for (size_t i = 0; i < ids.size(); ++i)
        batches->objects[i] = registeredObject(ids[i]);
    auto shared = std::make_shared<const std::vector<ObjectID>>(std::move(ids));
    if (batchSize == 0)
        loadBatch(*batches, *shared, 0, shared->size());
    return FetchResults(std::move(shared), std::move(batches));
}

void ObjectContext::loadBatch(FetchResults::Batches& batches, const std::vector<ObjectID>& ids, size_t begin,
                              size_t end)
{
    checkThread();
    std::string keys = "[";
    bool any = false;
    // IDs of a store that was replaced since name other rows in this one.
    const bool sameStore = batches.store == m_store->serial();
    for (size_t i = begin; i < end && sameStore; ++i) {
        if (batches.objects[i])
            continue;
        if (any)
            keys += ',';
        keys += std::to_string(ids[i].primaryKey());
        any = true;
    }
    std::unordered_map<int64_t, std::shared_ptr<ManagedObject>> loaded;
    if (any) {
        keys += "]";
        const EntityDescription& root = ids[begin].entity()->rootEntity();
        std::string sql = std::string("SELECT t.") + PersistentStore::kPrimaryKeyColumn + ", t."
            + PersistentStore::kEntityColumn;
        for (auto& c : root.tableColumns())
            sql += ", t." + quoteIdentifier(c.name);
        sql += " FROM " + PersistentStore::tableName(root) + " t WHERE t." + PersistentStore::kPrimaryKeyColumn
            + " IN (SELECT value FROM json_each(?))";
        try {
            auto& query = m_db->cached(sql);
            query.bindText(1, keys);
            while (query.step()) {
                auto* kind = entityForStoredName(query.columnTextView(1));
                if (!kind)
                    continue;
                int64_t key = query.columnInt(0);
                loaded.emplace(key, materialize(*kind, key, query, 2));
            }
            query.reset();
        } catch (const SqliteError& e) {
            m_store->noteIfDamage(e);
            storeError(std::string("reading objects failed: ") + e.what());
        }
    }
    for (size_t i = begin; i < end; ++i) {
        if (batches.objects[i])
            continue;
        auto it = loaded.find(ids[i].primaryKey());
        if (it != loaded.end()) {
            batches.objects[i] = it->second;
            continue;
        }
        if (auto known = sameStore ? registeredObject(ids[i]) : nullptr) {
            batches.objects[i] = known; // deleted, but still as it was
            continue;
        }
        // The row went away since the fetch (or could not be read): an
        // object without values that says it is deleted, rather than a hole.
        std::shared_ptr<ManagedObject> ghost = ids[i].entity()->factory() ? ids[i].entity()->factory()()
                                                                          : std::make_shared<PlainObject>();
        ghost->m_entity = ids[i].entity();
        ghost->m_context = weak_from_this();
        ghost->m_id = ids[i];
        ghost->m_values.resize(ghost->m_entity->attributes().size());
        ghost->m_changed.assign(ghost->m_entity->attributes().size(), false);
        ghost->m_deleted = true;
        batches.objects[i] = ghost;
    }
}

FetchResults ObjectContext::execute(const FetchRequest& request, kit::Error* error)
{
    std::vector<ObjectID> ids;
    if (request.fetchBatchSize() > 0) {
        if (!fetchIDs(request, {}, ids, nullptr, error))
            return {};
        return makeResults(std::move(ids), request.fetchBatchSize());
    }
    // Unbatched: the rows come with the IDs, in one pass.
    auto batches = std::make_shared<FetchResults::Batches>();
    batches->context = weak_from_this();
    batches->store = m_store->serial();
    if (!fetchIDs(request, {}, ids, nullptr, error, &batches->objects))
        return {};
    return FetchResults(std::make_shared<const std::vector<ObjectID>>(std::move(ids)), std::move(batches));
}

size_t ObjectContext::count(const FetchRequest& request, kit::Error* error)
{
    std::vector<ObjectID> ids;
    fetchIDs(request, {}, ids, nullptr, error); // IDs only: no object is made
    return ids.size();
}

std::shared_ptr<ManagedObject> ObjectContext::existingObject(const ObjectID& id, kit::Error* error)
{
    checkThread();
    if (id.isNull())
        return nullptr;
    if (auto object = registeredObject(id))
        return object;
    if (id.isTemporaryID())
        return nullptr;
    auto* entity = entityForStoredName(id.entity()->name());
    if (!entity)
        return nullptr;
    auto batches = std::make_shared<FetchResults::Batches>();
    batches->store = m_store->serial();
    batches->objects.resize(1);
    std::vector<ObjectID> ids { ObjectID(entity, id.primaryKey(), false) };
    loadBatch(*batches, ids, 0, 1);
    if (batches->objects[0]->m_deleted) {
        if (error)
            *error = storeError("no stored object " + id.uriRepresentation());
        return nullptr;
    }
    return batches->objects[0];
}

namespace {

// New rows go in many to a statement: SQLite's work for each statement
// (the AUTOINCREMENT bookkeeping above all) is then paid once a batch.
constexpr size_t kRowsPerInsert = 32;

} // namespace

// Inserts the context's new objects, giving each table's new rows keys
// past every key the table has ever given (its AUTOINCREMENT sequence and
// its rows), in the order the objects were inserted.
void ObjectContext::insertRows(std::vector<int64_t>& newKeys)
{
    std::unordered_map<const EntityDescription*, int64_t> nextKeys;
    auto nextKeyOf = [&](const EntityDescription& root) -> int64_t& {
        auto [slot, added] = nextKeys.try_emplace(&root, 1);
        if (added) {
            auto& last = m_db->cached("SELECT max(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = ?), 0), "
                                      "COALESCE((SELECT max("
                                      + std::string(PersistentStore::kPrimaryKeyColumn) + ") FROM "
                                      + PersistentStore::tableName(root) + "), 0))");
            last.bindText(1, root.name());
            if (last.step())
                slot->second = last.columnInt(0) + 1;
            last.reset();
        }
        return slot->second;
    };
    // One prepared statement per entity and batch size: a whole batch, or a
    // single row for what is left over.
    std::map<std::pair<const EntityDescription*, size_t>, SqliteStatement*> statements;
    auto statementFor = [&](const EntityDescription& e, size_t rows) -> SqliteStatement& {
        auto& slot = statements[{ &e, rows }];
        if (slot)
            return *slot;
        std::string sql = "INSERT INTO " + PersistentStore::tableName(e) + " (" + PersistentStore::kPrimaryKeyColumn
            + ", " + PersistentStore::kEntityColumn;
        std::string marks = "?, ?";
        for (auto& a : e.attributes()) {
            sql += ", " + quoteIdentifier(a.name);
            marks += ", ?";
        }
        sql += ") VALUES ";
        for (size_t row = 0; row < rows; ++row)
            sql += (row ? ", (" : "(") + marks + ")";
        slot = &m_db->cached(sql);
        return *slot;
    };

    for (size_t n = 0; n < m_inserted.size(); ++n)
        newKeys[n] = nextKeyOf(m_inserted[n]->entity().rootEntity())++;
    size_t begin = 0;
    while (begin < m_inserted.size()) {
        const EntityDescription& e = m_inserted[begin]->entity();
        size_t end = begin + 1;
        while (end < m_inserted.size() && end - begin < kRowsPerInsert && &m_inserted[end]->entity() == &e)
            ++end;
        const size_t rows = end - begin == kRowsPerInsert ? kRowsPerInsert : 1;
        auto& insert = statementFor(e, rows);
        for (size_t first = begin; first < end; first += rows) {
            int index = 1;
            for (size_t n = first; n < first + rows; ++n) {
                insert.bindInt(index++, newKeys[n]);
                insert.bindText(index++, e.name(), false);
                for (const auto& value : m_inserted[n]->m_values)
                    insert.bind(index++, value, false);
            }
            insert.step();
            insert.reset();
        }
        begin = end;
    }
}

bool ObjectContext::save(kit::Error* error)
{
    return save(error, true) == SaveOutcome::Saved;
}

ObjectContext::SaveOutcome ObjectContext::saveUnlessBusy(kit::Error* error)
{
    return save(error, false);
}

ObjectContext::SaveOutcome ObjectContext::save(kit::Error* error, bool waitForLock)
{
    checkThread();
    if (!hasChanges())
        return SaveOutcome::Saved;

    // Required attributes are checked before anything is written.
    auto missingRequired = [](const ManagedObject& o) -> const AttributeDescription* {
        for (size_t i = 0; i < o.m_values.size(); ++i)
            if (!o.entity().attributes()[i].optional && isNull(o.m_values[i]))
                return &o.entity().attributes()[i];
        return nullptr;
    };
    for (auto* list : { &m_inserted, &m_updated }) {
        for (auto& o : *list) {
            if (o->m_deleted)
                continue;
            if (auto* a = missingRequired(*o)) {
                if (error)
                    *error = storeError("save refused: " + o->entity().name() + "." + a->name + " needs a value");
                return SaveOutcome::Failed;
            }
        }
    }

    // The file is not moved aside while a save writes to it, and a store
    // that was moved aside takes no more writes.
    std::shared_lock fileLock(m_store->fileLock());
    if (m_store->isRetired()) {
        if (error)
            *error = storeError("save refused: the store was found damaged and replaced");
        return SaveOutcome::Failed;
    }
    std::vector<int64_t> newKeys(m_inserted.size(), 0);
    ChangeSet changes;
    changes.store = m_store->serial();
    try {
        if (waitForLock) {
            m_db->exec("BEGIN IMMEDIATE");
        } else {
            // Only taking the write lock may be refused at once; once it is
            // held nothing else waits for another writer.
            m_db->setBusyTimeout(0);
            try {
                m_db->exec("BEGIN IMMEDIATE");
            } catch (const SqliteError& e) {
                m_db->setBusyTimeout(SqliteDatabase::kDefaultBusyTimeout);
                if (e.primaryCode() == SQLITE_BUSY)
                    return SaveOutcome::Busy;
                throw;
            }
            m_db->setBusyTimeout(SqliteDatabase::kDefaultBusyTimeout);
        }
        try {
            insertRows(newKeys);
            std::map<std::pair<const EntityDescription*, std::vector<bool>>, SqliteStatement*> updates;
            // Objects changed together mostly change the same attributes (a
            // merge sets the same ones on every entry): the last statement
            // is tried before the map.
            // Writes the changed attributes of `o` through `update` (made for
            // exactly those attributes).
            const auto bindUpdate = [](SqliteStatement& update, const ManagedObject& o) {
                int index = 1;
                for (size_t i = 0; i < o.m_changed.size(); ++i)
                    if (o.m_changed[i])
                        update.bind(index++, o.m_values[i], false);
                update.bindInt(index, o.m_id.primaryKey());
                update.step();
                update.reset();
            };
            const EntityDescription* lastEntity = nullptr;
            const std::vector<bool>* lastChanged = nullptr;
            SqliteStatement* lastUpdate = nullptr;
            for (auto& object : m_updated) {
                auto& o = *object;
                if (o.m_deleted || o.m_inserted || o.m_id.isTemporaryID())
                    continue;
                if (std::find(o.m_changed.begin(), o.m_changed.end(), true) == o.m_changed.end())
                    continue;
                // Only the changed columns: another context's change to a
                // different attribute of the row stays.
                if (lastUpdate && lastEntity == &o.entity() && *lastChanged == o.m_changed) {
                    bindUpdate(*lastUpdate, o);
                    continue;
                }
                auto& slot = updates[{ &o.entity(), o.m_changed }];
                lastEntity = &o.entity();
                lastChanged = &o.m_changed;
                if (!slot) {
                    std::string sql = "UPDATE " + PersistentStore::tableName(o.entity()) + " SET ";
                    bool any = false;
                    for (size_t i = 0; i < o.m_changed.size(); ++i) {
                        if (!o.m_changed[i])
                            continue;
                        if (any)
                            sql += ", ";
                        sql += quoteIdentifier(o.entity().attributes()[i].name) + " = ?";
                        any = true;
                    }
                    slot = &m_db->cached(sql + " WHERE " + PersistentStore::kPrimaryKeyColumn + " = ?");
                }
                lastUpdate = slot;
                bindUpdate(*slot, o);
            }
            for (auto& o : m_deleted) {
                if (o->m_id.isTemporaryID())
                    continue;
                auto& remove = m_db->cached("DELETE FROM " + PersistentStore::tableName(o->entity()) + " WHERE "
                                            + PersistentStore::kPrimaryKeyColumn + " = ?");
                remove.bindInt(1, o->m_id.primaryKey());
                remove.step();
                remove.reset();
            }
            m_db->exec("COMMIT");
            changes.commit = m_store->noteCommit();
        } catch (...) {
            try {
                m_db->exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    } catch (const SqliteError& e) {
        m_store->noteIfDamage(e);
        if (error)
            *error = storeError(std::string("save failed, nothing was written: ") + e.what());
        return SaveOutcome::Failed;
    }

    fileLock.unlock();

    // Committed: the objects take their permanent IDs and become clean.
    changes.inserted.reserve(m_inserted.size());
    m_registered.reserve(m_registered.size() + m_inserted.size());
    for (size_t n = 0; n < m_inserted.size(); ++n) {
        auto& o = *m_inserted[n];
        o.m_id = ObjectID(&o.entity(), newKeys[n], false);
        o.m_inserted = false;
        o.m_changed.assign(o.m_changed.size(), false);
        registerObject(m_inserted[n]);
        changes.inserted.push_back(o.m_id);
    }
    changes.updated.reserve(m_updated.size());
    for (auto& object : m_updated) {
        auto& o = *object;
        if (o.m_deleted || !o.m_updated)
            continue;
        ChangeSet::Update update { o.m_id, {} };
        update.values.reserve(size_t(std::count(o.m_changed.begin(), o.m_changed.end(), true)));
        for (size_t i = 0; i < o.m_changed.size(); ++i)
            if (o.m_changed[i])
                update.values.emplace_back(i, o.m_values[i]);
        o.m_updated = false;
        o.m_changed.assign(o.m_changed.size(), false);
        if (!update.values.empty())
            changes.updated.push_back(std::move(update));
    }
    for (auto& o : m_deleted)
        changes.deleted.push_back(o->m_id);
    m_inserted.clear();
    m_updated.clear();
    // Deleted objects stay registered until observers were told, so their
    // reports carry the objects as they were.
    auto deleted = std::move(m_deleted);
    m_deleted.clear();

    ++m_saves;
    if (changes.empty())
        return SaveOutcome::Saved;
    notifyObservers(changes);
    for (auto& o : deleted)
        m_registered.erase(o->m_id);
    if (auto parent = m_parent.lock()) {
        // The main context takes the changes in on the main queue, so work
        // queued there after this save (the reload announcements) sees them;
        // this thread never waits for the main thread.
        std::weak_ptr<ObjectContext> weakParent = parent;
        auto shared = std::make_shared<ChangeSet>(std::move(changes));
        kit::DispatchQueue::main()->async([weakParent, shared] {
            if (auto main = weakParent.lock())
                main->mergeChanges(*shared);
        });
    }
    return SaveOutcome::Saved;
}

std::vector<std::shared_ptr<ManagedObject>> ObjectContext::leaveDamagedStore()
{
    checkThread();
    if (m_db) {
        m_db->keepLogOnClose();
        m_db.reset();
    }
    m_temp_table_ready = false;
    std::vector<std::shared_ptr<ManagedObject>> unsaved;
    for (auto* list : { &m_inserted, &m_updated })
        for (auto& o : *list)
            if (!o->m_deleted)
                unsaved.push_back(o);
    auto forget = [](ManagedObject& o) {
        o.m_deleted = true;
        o.m_inserted = false;
        o.m_updated = false;
    };
    for (auto& o : unsaved)
        forget(*o);
    for (auto& [id, weak] : m_registered)
        if (auto o = weak.lock())
            forget(*o);
    for (auto& o : m_deleted)
        forget(*o);
    m_registered.clear();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    return unsaved;
}

void ObjectContext::useStore(std::shared_ptr<PersistentStore> store)
{
    checkThread();
    m_db = store->openConnection();
    m_store = std::move(store);
    // What was read before never counts as fresh.
    ++m_saves;
    ChangeSet replaced;
    replaced.store = m_store->serial();
    replaced.storeReplaced = true;
    notifyObservers(replaced);
}

void ObjectContext::mergeChanges(const ChangeSet& changes)
{
    checkThread();
    // Written to a store that has since been replaced: its keys mean
    // nothing in this one.
    if (changes.store != 0 && changes.store != m_store->serial())
        return;
    for (auto& update : changes.updated) {
        auto object = registeredObject(update.id);
        if (!object || object->m_deleted || &object->entity() != update.id.entity())
            continue;
        for (auto& [i, value] : update.values)
            if (i < object->m_values.size() && !object->m_changed[i])
                object->m_values[i] = value;
    }
    std::vector<std::shared_ptr<ManagedObject>> deleted;
    for (auto& id : changes.deleted) {
        if (auto object = registeredObject(id)) {
            object->m_deleted = true;
            std::erase(m_updated, object);
            deleted.push_back(object);
        }
    }
    notifyObservers(changes);
    for (auto& id : changes.deleted)
        m_registered.erase(id);
}

void ObjectContext::addChangeObserver(const std::shared_ptr<ChangeHandler>& handler)
{
    std::erase_if(m_observers, [](auto& w) { return w.expired(); });
    m_observers.push_back(handler);
}

std::pair<int64_t, uint64_t> ObjectContext::dataStamp()
{
    auto& version = m_db->cached("PRAGMA data_version");
    int64_t value = version.step() ? version.columnInt(0) : -1;
    version.reset();
    return { value, m_saves };
}

void ObjectContext::notifyObservers(const ChangeSet& changes)
{
    // A handler may save again or add observers; work on a copy.
    auto observers = m_observers;
    for (auto& weak : observers)
        if (auto handler = weak.lock())
            (*handler)(changes);
}

std::shared_ptr<ManagedObject> FetchResults::at(size_t index) const
{
    if (!m_ids || index >= m_ids->size())
        return nullptr;
    auto& slot = m_batches->objects[index];
    if (!slot) {
        auto context = m_batches->context.lock();
        if (!context)
            return nullptr;
        size_t size = m_batches->batchSize ? m_batches->batchSize : m_ids->size();
        size_t begin = index / size * size;
        context->loadBatch(*m_batches, *m_ids, begin, std::min(begin + size, m_ids->size()));
    }
    return slot;
}

const std::vector<ObjectID>& FetchResults::objectIDs() const
{
    static const std::vector<ObjectID> none;
    return m_ids ? *m_ids : none;
}

std::vector<std::shared_ptr<ManagedObject>> FetchResults::toVector() const
{
    std::vector<std::shared_ptr<ManagedObject>> out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i)
        out.push_back(at(i));
    return out;
}

} // namespace kit::store
