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
    static std::shared_ptr<ObjectContext> makeChild(const std::shared_ptr<ObjectContext>& parent);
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

    // Main context: takes in what a child's save wrote (refreshing the
    // values that this context has not changed itself) and tells observers.
    void mergeChanges(const ChangeSet& changes);

    // Told of every change set that reaches this context (its own saves and,
    // on the main context, merges) for as long as the handler lives.
    void addChangeObserver(const std::shared_ptr<ChangeHandler>& handler);

    // Rows read from the store so far, for tests and measurements.
    size_t rowsLoaded() const { return m_rows_loaded; }

private:
    friend class ManagedObject;
    friend class FetchResults;
    friend class FetchedResultsController;

    explicit ObjectContext(std::shared_ptr<PersistentStore> store);
    void checkThread() const;
    const EntityDescription* entityForStoredName(const std::string& name) const;
    void objectDidChange(const std::shared_ptr<ManagedObject>& object);
    void insertRows(std::vector<int64_t>& newKeys);
    SaveOutcome save(kit::Error* error, bool waitForLock);

    // IDs (and, with a section key, that key as text per row) of a request;
    // with `objects`, the objects too, read in the same pass.
    bool fetchIDs(const FetchRequest& request, const std::string& sectionKey, std::vector<ObjectID>& ids,
                  std::vector<std::string>* sections, kit::Error* error,
                  std::vector<std::shared_ptr<ManagedObject>>* objects = nullptr);
    FetchResults makeResults(std::vector<ObjectID> ids, size_t batchSize);
    void loadBatch(FetchResults::Batches& batches, const std::vector<ObjectID>& ids, size_t begin, size_t end);
    std::shared_ptr<ManagedObject> materialize(const EntityDescription& entity, int64_t key, const SqliteStatement& row,
                                               int firstColumn);
    std::shared_ptr<ManagedObject> registeredObject(const ObjectID& id) const;
    void registerObject(const std::shared_ptr<ManagedObject>& object);
    void notifyObservers(const ChangeSet& changes);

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
    std::unordered_map<std::string, const EntityDescription*> m_entities_by_name;
    std::vector<std::weak_ptr<ChangeHandler>> m_observers;
    size_t m_rows_loaded { 0 };
};

} // namespace kit::store
