#include "kit/store/FetchedResultsController.h"

#include <algorithm>
#include <cstdint>

namespace kit::store {

namespace {

// Marks the members of one longest strictly increasing subsequence: the
// elements that can stay where they are while the others move.
std::vector<bool> longestIncreasing(const std::vector<size_t>& values)
{
    std::vector<size_t> tails; // index into values of the tail of each length
    std::vector<long> previous(values.size(), -1);
    for (size_t i = 0; i < values.size(); ++i) {
        auto it = std::lower_bound(tails.begin(), tails.end(), values[i],
                                   [&](size_t t, size_t v) { return values[t] < v; });
        if (it != tails.begin())
            previous[i] = long(*(it - 1));
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<bool> keep(values.size(), false);
    for (long i = tails.empty() ? -1 : long(tails.back()); i >= 0; i = previous[size_t(i)])
        keep[size_t(i)] = true;
    return keep;
}

} // namespace

std::vector<std::shared_ptr<ManagedObject>> SectionInfo::objects() const
{
    std::vector<std::shared_ptr<ManagedObject>> out;
    out.reserve(m_count);
    for (size_t i = 0; i < m_count; ++i)
        out.push_back(m_results.at(m_offset + i));
    return out;
}

std::shared_ptr<FetchedResultsController> FetchedResultsController::create(FetchRequest request,
                                                                           std::shared_ptr<ObjectContext> context,
                                                                           std::string sectionNameKeyPath, std::string)
{
    return std::shared_ptr<FetchedResultsController>(
        new FetchedResultsController(std::move(request), std::move(context), std::move(sectionNameKeyPath)));
}

namespace {

void collectKeys(const Predicate& predicate, std::unordered_set<std::string>& keys)
{
    if (auto* c = std::get_if<Predicate::Comparison>(&predicate.node()))
        keys.insert(c->key);
    else
        for (auto& term : std::get<Predicate::Conjunction>(predicate.node()).terms)
            collectKeys(term, keys);
}

} // namespace

std::string FetchedResultsController::requestKey() const
{
    // A predicate is immutable and the last one read with is kept, so the
    // same node means the same predicate; another one is read anew, however
    // alike.
    std::string key = m_request.entityName() + '\n' + (m_request.includesSubentities() ? "+" : "-") + '\n'
        + std::to_string(reinterpret_cast<uintptr_t>(m_request.predicate() ? &m_request.predicate()->node() : nullptr))
        + '\n' + m_section_key + '\n' + std::to_string(m_request.fetchLimit()) + '\n'
        + std::to_string(m_request.fetchOffset()) + '\n' + std::to_string(m_request.fetchBatchSize());
    for (auto& s : m_request.sortDescriptors())
        key += '\n' + s.key + (s.ascending ? " ASC" : " DESC");
    return key;
}

bool FetchedResultsController::read(Snapshot& snapshot, kit::Error* error)
{
    ObjectContext::SectionKeys keys;
    std::vector<ObjectID> ids;
    m_read_stamp.reset();
    ++m_whole_reads;
    // Taken before the read: a commit that slips in between is read, and
    // its change set later finds its objects already there.
    const uint64_t commits = m_context->storeCommits();
    auto stamp = m_context->dataStamp();
    if (!m_context->fetchIDs(m_request, m_section_key, ids, m_section_key.empty() ? nullptr : &keys, error))
        return false;
    m_read_stamp = stamp;
    m_seen_commit = commits;
    m_read_request = requestKey();
    m_read_predicate = m_request.predicate();
    m_order_keys.clear();
    if (m_request.predicate())
        collectKeys(*m_request.predicate(), m_order_keys);
    for (auto& s : m_request.sortDescriptors())
        m_order_keys.insert(s.key);
    if (!m_section_key.empty())
        m_order_keys.insert(m_section_key);
    snapshot = {};
    m_sections_contiguous = true;
    if (m_section_key.empty()) {
        if (!ids.empty())
            snapshot.names.push_back({});
        snapshot.offsets = { 0 };
        snapshot.ids = std::move(ids);
        if (!snapshot.ids.empty())
            snapshot.offsets.push_back(snapshot.ids.size());
        return true;
    }
    // Sections in the order of their first object (the order the keys were
    // numbered in); should the sort order scatter a section, its objects are
    // gathered behind that first one.
    snapshot.names = std::move(keys.names);
    m_sections_contiguous = std::is_sorted(keys.ofRow.begin(), keys.ofRow.end());
    std::vector<size_t> counts(snapshot.names.size(), 0);
    for (uint32_t s : keys.ofRow)
        ++counts[s];
    snapshot.offsets.assign(1, 0);
    for (size_t c : counts)
        snapshot.offsets.push_back(snapshot.offsets.back() + c);
    std::vector<size_t> next(snapshot.offsets.begin(), snapshot.offsets.end() - 1);
    snapshot.ids.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        snapshot.ids[next[keys.ofRow[i]]++] = ids[i];
    return true;
}

void FetchedResultsController::adopt(Snapshot snapshot)
{
    m_snapshot = std::move(snapshot);
    m_results = m_context->makeResults(m_snapshot.ids, m_request.fetchBatchSize());
    m_sections.clear();
    for (size_t s = 0; s < m_snapshot.names.size(); ++s)
        m_sections.emplace_back(m_snapshot.names[s], m_snapshot.offsets[s],
                                m_snapshot.offsets[s + 1] - m_snapshot.offsets[s], m_results);
    m_position.clear();
}

bool FetchedResultsController::performFetch(kit::Error* error)
{
    // Nothing written since the last read, by this context or any other
    // connection, and the same request: the results stand as they are.
    if (m_fetched && m_read_stamp && *m_read_stamp == m_context->dataStamp() && m_read_request == requestKey())
        return true;
    Snapshot snapshot;
    if (!read(snapshot, error))
        return false;
    adopt(std::move(snapshot));
    m_fetched = true;
    return true;
}

bool FetchedResultsController::touchesOrder(const ChangeSet::Update& update) const
{
    auto* entity = update.id.entity();
    if (!entity)
        return true;
    auto& attributes = entity->attributes();
    for (auto& [index, value] : update.values)
        if (index >= attributes.size() || m_order_keys.count(attributes[index].name))
            return true;
    return false;
}

bool FetchedResultsController::reportUpdatesInPlace(const ChangeSet& changes,
                                                    FetchedResultsControllerDelegate& delegate)
{
    // Inserts and deletes of the same table may enter or leave the results.
    auto* entity = m_context->model().entity(m_request.entityName());
    const EntityDescription* root = &entity->rootEntity();
    auto concerns = [&](const ObjectID& id) { return id.entity() && &id.entity()->rootEntity() == root; };
    if (std::any_of(changes.inserted.begin(), changes.inserted.end(), concerns)
        || std::any_of(changes.deleted.begin(), changes.deleted.end(), concerns))
        return false;
    for (auto& u : changes.updated)
        if (concerns(u.id) && touchesOrder(u))
            return false;
    tellUpdatesInPlace(changes, delegate);
    return true;
}

void FetchedResultsController::tellUpdatesInPlace(const ChangeSet& changes, FetchedResultsControllerDelegate& delegate)
{
    std::vector<size_t> places;
    for (auto& u : changes.updated) {
        // An object outside the results stays outside: nothing it matched
        // on changed.
        if (auto path = indexPathForObjectID(u.id))
            places.push_back(m_snapshot.offsets[path->section] + path->row);
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    if (places.empty())
        return;
    delegate.willChangeContent(*this);
    for (size_t i : places) {
        auto path = pathOf(m_snapshot, i);
        delegate.didChangeObject(*this, m_snapshot.ids[i], path, ChangeType::Update, path);
    }
    delegate.didChangeContent(*this);
}

namespace {

// Values in the store's order: no value first, then numbers, then texts
// byte by byte (as SQLite compares them without a collation).
int compareValues(const Value& a, const Value& b)
{
    auto rank = [](const Value& v) { return isNull(v) ? 0 : std::holds_alternative<std::string>(v) ? 2 : 1; };
    auto number = [](const Value& v) -> double {
        if (auto* d = std::get_if<kit::Date>(&v))
            return d->timeIntervalSince1970();
        if (auto* b = std::get_if<bool>(&v))
            return *b ? 1 : 0;
        if (auto* i = std::get_if<int64_t>(&v))
            return double(*i);
        if (auto* d = std::get_if<double>(&v))
            return *d;
        return 0;
    };
    const int ra = rank(a), rb = rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 2) {
        int c = std::get<std::string>(a).compare(std::get<std::string>(b));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (std::holds_alternative<int64_t>(a) && std::holds_alternative<int64_t>(b)) {
        auto x = std::get<int64_t>(a), y = std::get<int64_t>(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    double x = number(a), y = number(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Negative when `a` comes before `b` in the request's order, ties broken by
// key in the direction of the last sort key, as the store sorts them.
int compareForRequest(const FetchRequest& request, const ManagedObject& a, const ManagedObject& b)
{
    for (auto& s : request.sortDescriptors()) {
        int c = compareValues(a.valueForKey(s.key), b.valueForKey(s.key));
        if (c != 0)
            return s.ascending ? c : -c;
    }
    auto x = a.objectID().primaryKey(), y = b.objectID().primaryKey();
    int c = x < y ? -1 : x > y ? 1 : 0;
    return request.sortDescriptors().back().ascending ? c : -c;
}

// Beyond this many new objects a change set is taken in by a whole read.
constexpr size_t kMostInsertsInPlace = 64;

} // namespace

std::optional<size_t> FetchedResultsController::placeAmongResults(const ManagedObject& object)
{
    bool known = true;
    // Whether the result at `i` comes before the object.
    auto before = [&](size_t i) {
        // A result deleted by this change keeps the values it had when it
        // was loaded; one read only now has none.
        std::shared_ptr<ManagedObject> other = m_results.m_batches->objects[i];
        if (!other)
            other = m_context->registeredObject(m_snapshot.ids[i]);
        const bool loaded = other != nullptr;
        if (!other)
            other = m_results.at(i);
        if (!other || (other->isDeleted() ? !loaded || !other->changedKeys().empty() : other->hasChanges())) {
            known = false; // its stored values are not in memory
            return false;
        }
        return compareForRequest(m_request, *other, object) < 0;
    };
    const size_t n = m_snapshot.ids.size();
    // A new object is most often the newest or the oldest: one look each.
    if (n == 0 || !before(0))
        return known ? std::optional<size_t>(0) : std::nullopt;
    if (before(n - 1))
        return known ? std::optional<size_t>(n) : std::nullopt;
    size_t low = 1, high = n - 1; // before(low - 1) holds, before(high) does not
    while (low < high && known) {
        size_t mid = low + (high - low) / 2;
        if (before(mid))
            low = mid + 1;
        else
            high = mid;
    }
    return known ? std::optional<size_t>(low) : std::nullopt;
}

bool FetchedResultsController::applyInPlace(const ChangeSet& changes, FetchedResultsControllerDelegate& delegate)
{
    if (m_request.fetchLimit() > 0 || m_request.fetchOffset() > 0 || m_request.sortDescriptors().empty()
        || !m_sections_contiguous || !m_results.m_batches)
        return false;
    auto* entity = m_context->model().entity(m_request.entityName());
    const EntityDescription* root = &entity->rootEntity();
    auto concerns = [&](const ObjectID& id) { return id.entity() && &id.entity()->rootEntity() == root; };
    std::vector<int64_t> newKeys;
    for (auto& id : changes.inserted)
        if (concerns(id))
            newKeys.push_back(id.primaryKey());
    if (newKeys.size() > kMostInsertsInPlace)
        return false;
    for (auto& u : changes.updated)
        if (concerns(u.id) && touchesOrder(u))
            return false;

    // The new objects that belong to the results, in their order.
    std::vector<ObjectID> newIDs;
    ObjectContext::SectionKeys newSections;
    std::vector<std::shared_ptr<ManagedObject>> newObjects;
    if (!newKeys.empty()
        && !m_context->fetchIDs(m_request, m_section_key, newIDs, m_section_key.empty() ? nullptr : &newSections,
                                nullptr, &newObjects, &newKeys))
        return false;
    constexpr size_t none = size_t(-1);
    std::vector<size_t> places(newIDs.size());
    for (size_t k = 0; k < newIDs.size(); ++k) {
        if (newObjects[k]->hasChanges())
            return false;
        auto place = placeAmongResults(*newObjects[k]);
        // One that is there already came with a read after its commit.
        if (!place || (*place < m_snapshot.ids.size() && m_snapshot.ids[*place] == newIDs[k]))
            return false;
        places[k] = *place;
    }
    if (!std::is_sorted(places.begin(), places.end()))
        return false;

    const size_t n = m_snapshot.ids.size();
    std::vector<bool> gone(n, false);
    bool anyGone = false;
    for (auto& id : changes.deleted) {
        if (!concerns(id))
            continue;
        if (auto path = indexPathForObjectID(id)) {
            gone[m_snapshot.offsets[path->section] + path->row] = true;
            anyGone = true;
        }
    }
    if (newIDs.empty() && !anyGone) {
        // New objects of the table that the results do not take.
        tellUpdatesInPlace(changes, delegate);
        return true;
    }

    // Sections by name: the old ones keep their numbers, new names follow.
    std::vector<std::string> names = m_snapshot.names;
    std::unordered_map<std::string, size_t> sectionNamed;
    for (size_t s = 0; s < names.size(); ++s)
        sectionNamed.emplace(names[s], s);
    std::vector<size_t> newSectionOf(newIDs.size(), 0);
    for (size_t k = 0; k < newIDs.size(); ++k) {
        const std::string name = m_section_key.empty() ? std::string() : newSections.names[newSections.ofRow[k]];
        auto [it, added] = sectionNamed.emplace(name, names.size());
        if (added)
            names.push_back(name);
        newSectionOf[k] = it->second;
    }

    // Updated results that stay: in place, or moved when others came or
    // went before them in their section.
    std::unordered_map<ObjectID, std::pair<size_t, size_t>, ObjectID::Hash> updated; // its old and new place
    for (auto& u : changes.updated)
        if (concerns(u.id))
            updated.emplace(u.id, std::pair(none, none));

    // The merged list, in order: each new object before the result it sorts
    // ahead of, the deleted results left out. `visit(old index or none, new
    // object number or none, section by name number)` for each.
    auto merge = [&](auto&& visit) {
        size_t k = 0;
        size_t oldSection = 0;
        for (size_t i = 0; i <= n; ++i) {
            for (; k < newIDs.size() && places[k] == i; ++k)
                visit(none, k, newSectionOf[k]);
            if (i == n)
                break;
            while (i >= m_snapshot.offsets[oldSection + 1])
                ++oldSection;
            if (!gone[i])
                visit(i, none, oldSection);
        }
    };

    // First the IDs and sections, which must still come together; nothing
    // is changed until they do.
    Snapshot now;
    std::vector<size_t> sectionAt(names.size(), none); // by name number: its new index
    std::vector<size_t> insertedAt;
    now.ids.reserve(n + newIDs.size());
    now.offsets.assign(1, 0);
    size_t lastSection = none;
    bool split = false;
    merge([&](size_t i, size_t k, size_t section) {
        if (section != lastSection) {
            if (sectionAt[section] != none)
                split = true;
            sectionAt[section] = now.names.size();
            now.names.push_back(names[section]);
            if (!now.ids.empty())
                now.offsets.push_back(now.ids.size());
            lastSection = section;
        }
        if (i == none) {
            insertedAt.push_back(now.ids.size());
            now.ids.push_back(newIDs[k]);
            return;
        }
        now.ids.push_back(m_snapshot.ids[i]);
        if (!updated.empty())
            if (auto it = updated.find(now.ids.back()); it != updated.end())
                it->second = { i, now.ids.size() - 1 };
    });
    if (split)
        return false; // a section would be split: left to a whole read
    if (!now.ids.empty())
        now.offsets.push_back(now.ids.size());

    // The new results take over the objects already made. Old results
    // someone still holds keep their deleted objects; any other place
    // emptied here is read again should they ask for it.
    auto batches = std::make_shared<FetchResults::Batches>();
    batches->context = m_context;
    batches->batchSize = m_request.fetchBatchSize();
    batches->objects.reserve(now.ids.size());
    auto& oldObjects = m_results.m_batches->objects;
    merge([&](size_t i, size_t k, size_t) {
        if (i == none)
            batches->objects.push_back(newObjects[k]);
        else
            batches->objects.push_back(std::move(oldObjects[i]));
    });

    Snapshot before = std::move(m_snapshot);
    FetchResults oldResults = m_results;
    std::vector<bool> sectionSurvives(before.names.size(), false);
    for (size_t s = 0; s < before.names.size(); ++s)
        sectionSurvives[s] = sectionAt[s] != none;

    m_snapshot = std::move(now);
    m_results = FetchResults(std::make_shared<const std::vector<ObjectID>>(m_snapshot.ids), std::move(batches));
    m_sections.clear();
    for (size_t s = 0; s < m_snapshot.names.size(); ++s)
        m_sections.emplace_back(m_snapshot.names[s], m_snapshot.offsets[s],
                                m_snapshot.offsets[s + 1] - m_snapshot.offsets[s], m_results);
    m_position.clear();

    std::vector<SectionInfo> oldSections;
    for (size_t s = 0; s < before.names.size(); ++s)
        oldSections.emplace_back(before.names[s], before.offsets[s], before.offsets[s + 1] - before.offsets[s],
                                 oldResults);

    delegate.willChangeContent(*this);
    for (size_t s = 0; s < before.names.size(); ++s)
        if (!sectionSurvives[s])
            delegate.didChangeSection(*this, oldSections[s], s, ChangeType::Delete);
    for (size_t s = 0; s < names.size(); ++s)
        if (s >= before.names.size() && sectionAt[s] != none)
            delegate.didChangeSection(*this, m_sections[sectionAt[s]], sectionAt[s], ChangeType::Insert);
    for (size_t i = 0; i < n; ++i)
        if (gone[i])
            delegate.didChangeObject(*this, before.ids[i], pathOf(before, i), ChangeType::Delete, std::nullopt);
    for (size_t j : insertedAt)
        delegate.didChangeObject(*this, m_snapshot.ids[j], std::nullopt, ChangeType::Insert, pathOf(m_snapshot, j));
    if (!updated.empty()) {
        std::vector<std::pair<size_t, size_t>> stayed, moved, inPlace;
        for (auto& [id, places] : updated)
            if (places.second != none)
                stayed.push_back(places);
        std::sort(stayed.begin(), stayed.end(), [](auto& a, auto& b) { return a.second < b.second; });
        for (auto [i, j] : stayed) {
            IndexPath from = pathOf(before, i), to = pathOf(m_snapshot, j);
            (from.row != to.row || from.section != to.section ? moved : inPlace).emplace_back(i, j);
        }
        for (auto [i, j] : moved)
            delegate.didChangeObject(*this, m_snapshot.ids[j], pathOf(before, i), ChangeType::Move,
                                     pathOf(m_snapshot, j));
        for (auto [i, j] : inPlace)
            delegate.didChangeObject(*this, m_snapshot.ids[j], pathOf(before, i), ChangeType::Update,
                                     pathOf(m_snapshot, j));
    }
    delegate.didChangeContent(*this);
    return true;
}

IndexPath FetchedResultsController::pathOf(const Snapshot& snapshot, size_t index) const
{
    auto it = std::upper_bound(snapshot.offsets.begin(), snapshot.offsets.end(), index);
    size_t section = size_t(it - snapshot.offsets.begin()) - 1;
    return IndexPath { section, index - snapshot.offsets[section] };
}

std::shared_ptr<ManagedObject> FetchedResultsController::objectAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.section >= m_sections.size() || indexPath.row >= m_sections[indexPath.section].numberOfObjects())
        return nullptr;
    return m_results.at(m_sections[indexPath.section].offset() + indexPath.row);
}

std::optional<IndexPath> FetchedResultsController::indexPathForObjectID(const ObjectID& id) const
{
    if (m_position.empty() && !m_snapshot.ids.empty()) {
        m_position.reserve(m_snapshot.ids.size());
        for (size_t i = 0; i < m_snapshot.ids.size(); ++i)
            m_position.emplace(m_snapshot.ids[i], i);
    }
    auto it = m_position.find(id);
    if (it == m_position.end())
        return std::nullopt;
    return pathOf(m_snapshot, it->second);
}

std::optional<IndexPath> FetchedResultsController::indexPathForObject(const ManagedObject& object) const
{
    return indexPathForObjectID(object.objectID());
}

void FetchedResultsController::setDelegate(std::weak_ptr<FetchedResultsControllerDelegate> delegate)
{
    m_delegate = std::move(delegate);
    if (m_delegate.expired()) {
        m_handler.reset();
        return;
    }
    if (!m_handler) {
        std::weak_ptr<FetchedResultsController> weakSelf = weak_from_this();
        m_handler = std::make_shared<ObjectContext::ChangeHandler>([weakSelf](const ChangeSet& changes) {
            if (auto self = weakSelf.lock())
                self->contextDidChange(changes);
        });
        m_context->addChangeObserver(m_handler);
    }
}

void FetchedResultsController::contextDidChange(const ChangeSet& changes)
{
    auto delegate = m_delegate.lock();
    if (!delegate || !m_fetched)
        return;
    auto* entity = m_context->model().entity(m_request.entityName());
    if (!entity)
        return;
    const EntityDescription* root = &entity->rootEntity();
    auto concerns = [&](const ObjectID& id) { return id.entity() && &id.entity()->rootEntity() == root; };
    bool relevant = std::any_of(changes.inserted.begin(), changes.inserted.end(), concerns)
        || std::any_of(changes.deleted.begin(), changes.deleted.end(), concerns)
        || std::any_of(changes.updated.begin(), changes.updated.end(), [&](auto& u) { return concerns(u.id); });
    // This context's own save, right after the last read, with nothing from
    // other connections between: once the results take it in without a
    // read, they are as fresh as a read would make them.
    auto stamp = m_context->dataStamp();
    bool onlyThisSave = m_read_stamp && stamp.first == m_read_stamp->first && stamp.second == m_read_stamp->second + 1;
    // The next commit after the ones the results hold: taken in, the results
    // hold it too, and when no commit of this process came after it they
    // are as fresh as a read would make them.
    const bool next = changes.commit != 0 && changes.commit == m_seen_commit + 1;
    auto tookIn = [&] {
        if (next) {
            m_seen_commit = changes.commit;
            if (m_read_stamp && m_context->storeCommits() == changes.commit)
                m_read_stamp = m_context->dataStamp();
        } else if (onlyThisSave) {
            m_read_stamp = stamp;
        }
    };
    if (!changes.storeReplaced && (!relevant || reportUpdatesInPlace(changes, *delegate))) {
        tookIn();
        return;
    }
    if (!changes.storeReplaced && next && applyInPlace(changes, *delegate)) {
        tookIn();
        return;
    }

    Snapshot now;
    if (!read(now, nullptr))
        return;
    Snapshot before = std::move(m_snapshot);
    FetchResults oldResults = m_results;

    std::unordered_map<ObjectID, size_t, ObjectID::Hash> oldIndex, newIndex;
    oldIndex.reserve(before.ids.size());
    newIndex.reserve(now.ids.size());
    for (size_t i = 0; i < before.ids.size(); ++i)
        oldIndex.emplace(before.ids[i], i);
    for (size_t i = 0; i < now.ids.size(); ++i)
        newIndex.emplace(now.ids[i], i);
    if (changes.storeReplaced) {
        // The same key names another row in the new store: every object
        // goes, and every object of the new store comes.
        oldIndex.clear();
        newIndex.clear();
    }
    std::unordered_map<ObjectID, bool, ObjectID::Hash> updated;
    for (auto& u : changes.updated)
        updated.emplace(u.id, true);

    // Sections: new and vanished ones, and surviving ones that changed order
    // (reported as deleted and inserted again).
    std::unordered_map<std::string, size_t> oldSection;
    for (size_t s = 0; s < before.names.size(); ++s)
        oldSection.emplace(before.names[s], s);
    std::vector<bool> sectionDeleted(before.names.size(), true), sectionInserted(now.names.size(), true);
    {
        std::vector<size_t> survivorNew, survivorOld;
        for (size_t s = 0; s < now.names.size(); ++s) {
            auto it = oldSection.find(now.names[s]);
            if (it != oldSection.end()) {
                survivorNew.push_back(s);
                survivorOld.push_back(it->second);
            }
        }
        auto keep = longestIncreasing(survivorOld);
        for (size_t k = 0; k < keep.size(); ++k) {
            if (keep[k]) {
                sectionDeleted[survivorOld[k]] = false;
                sectionInserted[survivorNew[k]] = false;
            }
        }
    }

    struct ObjectChange {
        size_t oldIdx, newIdx;
        ChangeType type;
    };
    constexpr size_t none = size_t(-1);
    std::vector<ObjectChange> deletes, inserts, moves, updates;
    for (size_t i = 0; i < before.ids.size(); ++i)
        if (!newIndex.count(before.ids[i]))
            deletes.push_back({ i, none, ChangeType::Delete });

    // Objects that stay within a surviving section keep their places unless
    // their order among each other changed; a longest run in order stays.
    std::vector<std::vector<std::pair<size_t, size_t>>> staying(now.names.size());
    for (size_t j = 0; j < now.ids.size(); ++j) {
        auto it = oldIndex.find(now.ids[j]);
        if (it == oldIndex.end()) {
            inserts.push_back({ none, j, ChangeType::Insert });
            continue;
        }
        size_t i = it->second;
        IndexPath o = pathOf(before, i), n = pathOf(now, j);
        if (sectionDeleted[o.section] || sectionInserted[n.section]) {
            deletes.push_back({ i, none, ChangeType::Delete });
            inserts.push_back({ none, j, ChangeType::Insert });
        } else if (before.names[o.section] != now.names[n.section]) {
            moves.push_back({ i, j, ChangeType::Move });
        } else if (updated.count(now.ids[j]) && (o.row != n.row || o.section != n.section)) {
            // A changed object that changed place moves, whatever else did.
            moves.push_back({ i, j, ChangeType::Move });
        } else {
            staying[n.section].emplace_back(j, i);
        }
    }
    for (auto& section : staying) {
        std::vector<size_t> olds;
        olds.reserve(section.size());
        for (auto& [j, i] : section)
            olds.push_back(i);
        auto keep = longestIncreasing(olds);
        for (size_t k = 0; k < section.size(); ++k) {
            auto [j, i] = section[k];
            if (!keep[k])
                moves.push_back({ i, j, ChangeType::Move });
            else if (updated.count(now.ids[j]))
                updates.push_back({ i, j, ChangeType::Update });
        }
    }
    bool sectionsChanged = std::find(sectionDeleted.begin(), sectionDeleted.end(), true) != sectionDeleted.end()
        || std::find(sectionInserted.begin(), sectionInserted.end(), true) != sectionInserted.end();

    // The new results are in place before anyone is told, so a table asking
    // for counts at the end of its update gets the new ones.
    adopt(std::move(now));
    if (!sectionsChanged && deletes.empty() && inserts.empty() && moves.empty() && updates.empty())
        return;

    std::vector<SectionInfo> oldSections;
    for (size_t s = 0; s < before.names.size(); ++s)
        oldSections.emplace_back(before.names[s], before.offsets[s], before.offsets[s + 1] - before.offsets[s],
                                 oldResults);

    delegate->willChangeContent(*this);
    for (size_t s = 0; s < oldSections.size(); ++s)
        if (sectionDeleted[s])
            delegate->didChangeSection(*this, oldSections[s], s, ChangeType::Delete);
    for (size_t s = 0; s < m_sections.size(); ++s)
        if (sectionInserted[s])
            delegate->didChangeSection(*this, m_sections[s], s, ChangeType::Insert);
    auto tell = [&](const ObjectChange& c) {
        const ObjectID& id = c.newIdx != none ? m_snapshot.ids[c.newIdx] : before.ids[c.oldIdx];
        std::optional<IndexPath> from, to;
        if (c.oldIdx != none)
            from = pathOf(before, c.oldIdx);
        if (c.newIdx != none)
            to = pathOf(m_snapshot, c.newIdx);
        delegate->didChangeObject(*this, id, from, c.type, to);
    };
    for (auto* list : { &deletes, &inserts, &moves, &updates })
        for (auto& c : *list)
            tell(c);
    delegate->didChangeContent(*this);
}

} // namespace kit::store
