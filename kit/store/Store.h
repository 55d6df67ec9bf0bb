#pragma once

#include "kit/foundation/Error.h"
#include "kit/store/FetchRequest.h"
#include "kit/store/ManagedObject.h"
#include "kit/store/Model.h"
#include "kit/store/ObjectContext.h"
#include "kit/store/PersistentStore.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::store {

// The process's store and its contexts behind a few class operations: set up
// once at launch (on the main thread, whose context is the default one),
// then a context per thread, finders, create and a synchronous save.
class Store {
public:
    // Opens "<XDG data>/zorvane/<fileName>", bringing it up to the model. A
    // damaged file is moved aside and a fresh store started; `error` tells of
    // it. False only when no store at all could be opened.
    static bool setupAutoMigratingStore(std::shared_ptr<const Model> model, const std::string& fileName,
                                        kit::Error* error = nullptr);
    static bool setupStoreAtPath(std::shared_ptr<const Model> model, const std::filesystem::path& path,
                                 kit::Error* error = nullptr);
    static void setLoggingEnabled(bool enabled);

    // What the application is told, on the main thread, after the store in
    // use was found damaged while it ran and was replaced: by a fresh store
    // at the same path, with the damaged file moved aside, or by a temporary
    // store (see PersistentStore::substitution()). The main context stays
    // the same object and reads the new store; its observers have been told.
    struct Replacement {
        std::string damage;                              // what was found
        std::shared_ptr<PersistentStore> store;          // in use now
        std::optional<std::filesystem::path> movedAside; // where the damaged file went
        // Objects of the main context whose changes had not been saved yet,
        // with those changes (they belong to no context any more).
        std::vector<std::shared_ptr<ManagedObject>> unsaved;
    };
    using ReplacementHandler = std::function<void(const Replacement&)>;
    // Damage found at run time (the whole-file check, or any read or write
    // that SQLite answers with SQLITE_CORRUPT or SQLITE_NOTADB) has the store
    // replaced as soon as no save is writing to it, then `handler` told.
    static void setReplacementHandler(ReplacementHandler handler);
    // Has the store in use read through on a thread of its own (see
    // PersistentStore::startWholeFileCheck).
    static void checkWholeStoreInBackground();
    static bool isSetUp();
    static std::shared_ptr<PersistentStore> persistentStore();

    // The main context (main queue).
    static std::shared_ptr<ObjectContext> defaultContext();
    // The main context on the main thread; elsewhere this thread's own child
    // of it, made on first use.
    static std::shared_ptr<ObjectContext> contextForCurrentThread();

    static std::vector<std::shared_ptr<ManagedObject>> findAll(std::string_view entityName,
                                                               const std::optional<Predicate>& predicate,
                                                               const std::shared_ptr<ObjectContext>& context);
    static std::shared_ptr<ManagedObject> create(std::string_view entityName,
                                                 const std::shared_ptr<ObjectContext>& context);
    // nullptr when no object matches.
    static std::shared_ptr<ManagedObject> findFirstOrderedBy(std::string_view entityName, const std::string& key,
                                                             bool ascending, const std::optional<Predicate>& predicate,
                                                             const std::shared_ptr<ObjectContext>& context);
    // A request for fetched-results controllers, read in batches of 20.
    static FetchRequest requestAllSortedBy(std::string_view entityName, const std::string& key, bool ascending,
                                           const std::optional<Predicate>& predicate = std::nullopt);
    static bool saveToPersistentStoreAndWait(const std::shared_ptr<ObjectContext>& context,
                                             kit::Error* error = nullptr);
    // For the reader's own marks on the main thread: saves at once when the
    // write lock is free; while another connection holds it (a long merge)
    // the changes stay in the context, which already shows them, and the
    // save is tried again on the run loop every kRetrySeconds until the lock
    // is free. Never waits. True when written now.
    static bool saveToPersistentStoreWhenFree(const std::shared_ptr<ObjectContext>& context);
    static constexpr double kRetrySeconds = 0.05;

    static constexpr size_t kDefaultBatchSize = 20;

    // Forgets the store and every context, so the next test starts afresh.
    static void shutdownForTesting();
};

} // namespace kit::store
