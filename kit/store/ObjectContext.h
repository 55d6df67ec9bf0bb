#pragma once

#include "kit/foundation/Error.h"
#include "kit/store/ChangeSet.h"
#include "kit/store/FetchRequest.h"
#include "kit/store/FetchResults.h"
#include "kit/store/ManagedObject.h"
#include "kit/store/PersistentStore.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kit::store {

// A scratch pad of objects over the store, used on one thread only: the main
// context on the main thread, a child context on the thread that made it.
// It holds one object per row (identity), keeps changed objects until they
// are saved, and has a connection of its own. A save writes every change in
// one transaction; a child's save then hands the change set to the main
// context on the main queue, a main save to its own observers at once.
class ObjectContext : public std::enable_shared_from_this<ObjectContext> {
public:
    using ChangeHandler = std::function<void(const ChangeSet&)>;

    static std::shared_ptr<ObjectContext> makeMain(std::shared_ptr<PersistentStore> store);
    // A child reads the parent's store, or `store` when given (the store
    // the parent reads as the caller saw it, where the parent may be told
    // of another one on its own thread). Throws SqliteError when that store
    // was retired (see PersistentStore::replaceDamaged).
    static std::shared_ptr<ObjectContext> makeChild(const std::shared_ptr<ObjectContext>& parent,
                                                    std::shared_ptr<PersistentStore> store = nullptr);
    ~ObjectContext();

    bool isMain() const { return m_is_main; }
    std::shared_ptr<ObjectContext> parentContext() const { return m_parent.lock(); }
    const PersistentStore& persistentStore() const { return *m_store; }
    const Model& model() const { return m_store->model(); }

    // Throws kit::NamedException "NSInternalInconsistencyException" for an
    // unknown or abstract entity.
    std::shared_ptr<ManagedObject> insertNewObject(std::string_view entityName);
    void deleteObject(const std::shared_ptr<ManagedObject>& object);

    // On failure (an unknown entity or key, a value of the wrong type, a
    // store error) the result is empty and `error` says why.
    FetchResults execute(const FetchRequest& request, kit::Error* error = nullptr);
    size_t count(const FetchRequest& request, kit::Error* error = nullptr);

    // The object of this context for an ID from any context, read from the
    // store when this context has none; nullptr when there is no such row.
    std::shared_ptr<ManagedObject> existingObject(const ObjectID& id, kit::Error* error = nullptr);

    bool hasChanges() const { return !m_inserted.empty() || !m_updated.empty() || !m_deleted.empty(); }
    // Writes all changes in one transaction. On failure nothing is written,
    // the changes stay pending and `error` says why.
    bool save(kit::Error* error = nullptr);
    // The same, except that it does not wait while another connection holds
    // the write lock (a long merge): it answers Busy at once, writes nothing
    // and keeps the changes pending for a later save.
    enum class SaveOutcome { Saved, Busy, Failed };
    SaveOutcome saveUnlessBusy(kit::Error* error = nullptr);

    // Main context, when its store was found damaged (the caller holds the
    // store's file lock exclusively): closes the connection, leaving the
    // file's log as it is, and forgets every object it holds (they read as
    // deleted from now on). Hands back the objects whose changes were not
    // saved yet, with those changes.
    std::vector<std::shared_ptr<ManagedObject>> leaveDamagedStore();
    // Then: reads and writes `store` from now on, and tells observers
    // (ChangeSet::storeReplaced), so that what they show is read again.
    void useStore(std::shared_ptr<PersistentStore> store);

    // Main context: takes in what a child's save wrote (refreshing the
    // values that this context has not changed itself) and tells observers.
    void mergeChanges(const ChangeSet& changes);

    // Told of every change set that reaches this context (its own saves and,
    // on the main context, merges) for as long as the handler lives.
    void addChangeObserver(const std::shared_ptr<ChangeHandler>& handler);

    // Lets go of what the context still keeps of objects nobody holds any
    // more. Its identity map otherwise keeps them until it has doubled in
    // size, and an object made in one piece with its count (as factories
    // make them) keeps its memory while the map names it: after a merge of
    // a hundred thousand entries, its objects would stay scattered over the
    // heap, and no page of it could go back to the system.
    void forgetReleasedObjects();

    // Rows read from the store so far, for tests and measurements.
    size_t rowsLoaded() const { return m_rows_loaded; }
    // Requests run against the store so far (fetches, counts, lists' reads),
    // for tests and measurements.
    size_t requestsRun() const { return m_requests_run; }
    // Rows that requests have given so far, whether their objects were made
    // or only their IDs read, for tests and measurements.
    size_t idsRead() const { return m_ids_read; }

private:
    friend class ManagedObject;
    friend class FetchResults;
    friend class FetchedResultsController;

    explicit ObjectContext(std::shared_ptr<PersistentStore> store);
    void checkThread() const;
    const EntityDescription* entityForStoredName(std::string_view name) const;
    void objectDidChange(const std::shared_ptr<ManagedObject>& object);
    void insertRows(std::vector<int64_t>& newKeys);
    SaveOutcome save(kit::Error* error, bool waitForLock);

    // The section keys of a read: each distinct text once, in the order of
    // its first row, and per row the index of its text (no value reads as
    // the empty text).
    struct SectionKeys {
        std::vector<std::string> names;
        std::vector<uint32_t> ofRow;
    };
    // IDs (and, with a section key, that key per row) of a request; with
    // `objects`, the objects too, read in the same pass; with `onlyKeys`,
    // only among the rows of those keys.
    bool fetchIDs(const FetchRequest& request, const std::string& sectionKey, std::vector<ObjectID>& ids,
                  SectionKeys* sections, kit::Error* error,
                  std::vector<std::shared_ptr<ManagedObject>>* objects = nullptr,
                  const std::vector<int64_t>* onlyKeys = nullptr);
    FetchResults makeResults(std::vector<ObjectID> ids, size_t batchSize);
    void loadBatch(FetchResults::Batches& batches, const std::vector<ObjectID>& ids, size_t begin, size_t end);
    std::shared_ptr<ManagedObject> materialize(const EntityDescription& entity, int64_t key, const SqliteStatement& row,
                                               int firstColumn);
    std::shared_ptr<ManagedObject> registeredObject(const ObjectID& id) const;
    void registerObject(const std::shared_ptr<ManagedObject>& object);
    void notifyObservers(const ChangeSet& changes);
    // Changes whenever what this context reads may have changed: on its own
    // saves and on commits of any other connection (SQLite's data version).
    std::pair<int64_t, uint64_t> dataStamp();

    // The store's count of commits when the context last read the data
    // stamp, for controllers that follow the change sets one by one.
    uint64_t storeCommits() const { return m_store->commits(); }

    std::shared_ptr<PersistentStore> m_store;
    std::unique_ptr<SqliteDatabase> m_db;
    std::weak_ptr<ObjectContext> m_parent;
    bool m_is_main { false };
    std::thread::id m_thread;
    bool m_temp_table_ready { false };

    std::unordered_map<ObjectID, std::weak_ptr<ManagedObject>, ObjectID::Hash> m_registered;
    size_t m_sweep_at { 1024 };
    std::vector<std::shared_ptr<ManagedObject>> m_inserted;
    std::vector<std::shared_ptr<ManagedObject>> m_updated;
    std::vector<std::shared_ptr<ManagedObject>> m_deleted;
    // By the name stored in each row: a handful, compared in place.
    std::vector<std::pair<std::string, const EntityDescription*>> m_entities_by_name;
    std::vector<std::weak_ptr<ChangeHandler>> m_observers;
    size_t m_rows_loaded { 0 };
    uint64_t m_saves { 0 };
    size_t m_requests_run { 0 };
    size_t m_ids_read { 0 };
};

} // namespace kit::store
