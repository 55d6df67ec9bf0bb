#include "kit/store/Store.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/ProcessState.h"
#include "kit/foundation/Timer.h"
#include "kit/store/StoreLog.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace kit::store {

namespace {

struct Shared {
    std::mutex mutex;
    std::shared_ptr<PersistentStore> store;
    std::shared_ptr<ObjectContext> main;
    std::thread::id mainThread;
    uint64_t generation { 0 };
    // The pending retry of saveToPersistentStoreWhenFree (main thread only).
    std::shared_ptr<Timer> retry;
    std::weak_ptr<ObjectContext> retrying;
    // Main thread only: what hears of a replaced store, and the retry of a
    // replacement that waits for a save to end.
    Store::ReplacementHandler onReplaced;
    std::shared_ptr<Timer> replaceRetry;
};

Shared& shared()
{
    static Shared s;
    return s;
}

// A thread's own context lives as long as the thread (or until the store is
// set up anew).
struct ThreadContext {
    std::shared_ptr<ObjectContext> context;
    uint64_t generation { 0 };
};
thread_local ThreadContext t_context;

const ProcessStateReset g_reset_store { ResetOrder::Store, [] { Store::shutdownForTesting(); } };

void replaceDamagedStore(const std::weak_ptr<PersistentStore>& weak, const std::string& damage);

// Damage found in `store`, on any thread, is handled on the main thread.
void watchForDamage(const std::shared_ptr<PersistentStore>& store)
{
    std::weak_ptr<PersistentStore> weak = store;
    store->setDamageHandler([weak](const std::string& what) {
        kit::DispatchQueue::main()->async([weak, what] { replaceDamagedStore(weak, what); });
    });
}

// Moves the damaged store aside and has the main context read a fresh one,
// once no save writes to it (the main thread never waits for a merge: it
// tries again shortly).
void replaceDamagedStore(const std::weak_ptr<PersistentStore>& weak, const std::string& damage)
{
    auto& s = shared();
    std::shared_ptr<PersistentStore> damaged;
    std::shared_ptr<ObjectContext> main;
    {
        std::lock_guard lock(s.mutex);
        damaged = weak.lock();
        main = s.main;
        if (!damaged || damaged != s.store || !main)
            return; // replaced already, or the store was set up anew
    }
    std::unique_lock fileLock(damaged->fileLock(), std::try_to_lock);
    if (!fileLock.owns_lock()) {
        if (s.replaceRetry)
            s.replaceRetry->invalidate();
        s.replaceRetry = Timer::scheduled(Store::kRetrySeconds, false,
                                          [weak, damage](Timer&) { replaceDamagedStore(weak, damage); });
        return;
    }
    auto unsaved = main->leaveDamagedStore();
    kit::Error error;
    auto fresh = PersistentStore::replaceDamaged(damaged, damage, &error);
    fileLock.unlock();
    if (!fresh) {
        // Not even a temporary store: the damaged one serves on.
        main->useStore(damaged);
        return;
    }
    watchForDamage(fresh);
    {
        std::lock_guard lock(s.mutex);
        s.store = fresh;
        ++s.generation; // other threads' contexts are made anew, on `fresh`
    }
    main->useStore(fresh);
    if (s.onReplaced)
        s.onReplaced(Store::Replacement { damage, fresh, fresh->movedAsidePath(), std::move(unsaved) });
}

} // namespace

bool Store::setupStoreAtPath(std::shared_ptr<const Model> model, const std::filesystem::path& path, kit::Error* error)
{
    auto store = PersistentStore::open(std::move(model), path, error);
    if (!store)
        return false;
    watchForDamage(store);
    auto main = ObjectContext::makeMain(store);
    std::lock_guard lock(shared().mutex);
    shared().store = std::move(store);
    shared().main = std::move(main);
    shared().mainThread = std::this_thread::get_id();
    ++shared().generation;
    return true;
}

void Store::setReplacementHandler(ReplacementHandler handler)
{
    shared().onReplaced = std::move(handler);
}

void Store::checkWholeStoreInBackground()
{
    if (auto store = persistentStore())
        store->startWholeFileCheck();
}

bool Store::setupAutoMigratingStore(std::shared_ptr<const Model> model, const std::string& fileName, kit::Error* error)
{
    return setupStoreAtPath(std::move(model), kit::paths::appDataDir() / fileName, error);
}

void Store::setLoggingEnabled(bool enabled)
{
    setStoreLoggingEnabled(enabled);
}

bool Store::isSetUp()
{
    std::lock_guard lock(shared().mutex);
    return shared().store != nullptr;
}

std::shared_ptr<PersistentStore> Store::persistentStore()
{
    std::lock_guard lock(shared().mutex);
    return shared().store;
}

std::shared_ptr<ObjectContext> Store::defaultContext()
{
    std::lock_guard lock(shared().mutex);
    return shared().main;
}

std::shared_ptr<ObjectContext> Store::contextForCurrentThread()
{
    std::shared_ptr<ObjectContext> main;
    std::shared_ptr<PersistentStore> store;
    uint64_t generation = 0;
    {
        std::lock_guard lock(shared().mutex);
        if (std::this_thread::get_id() == shared().mainThread)
            return shared().main;
        main = shared().main;
        store = shared().store;
        generation = shared().generation;
    }
    if (!main)
        return nullptr;
    if (!t_context.context || t_context.generation != generation) {
        try {
            t_context.context = ObjectContext::makeChild(main, store);
        } catch (const SqliteError& e) {
            // Replaced meanwhile (the next call gets the new store's), or
            // the file cannot be opened.
            storeLog(std::string("no context for this thread: ") + e.what());
            t_context = {};
            return nullptr;
        }
        t_context.generation = generation;
    }
    return t_context.context;
}

std::vector<std::shared_ptr<ManagedObject>> Store::findAll(std::string_view entityName,
                                                           const std::optional<Predicate>& predicate,
                                                           const std::shared_ptr<ObjectContext>& context)
{
    if (!context)
        return {};
    FetchRequest request { std::string(entityName) };
    request.setPredicate(predicate);
    return context->execute(request).toVector();
}

std::shared_ptr<ManagedObject> Store::create(std::string_view entityName, const std::shared_ptr<ObjectContext>& context)
{
    return context ? context->insertNewObject(entityName) : nullptr;
}

std::shared_ptr<ManagedObject> Store::findFirstOrderedBy(std::string_view entityName, const std::string& key,
                                                         bool ascending, const std::optional<Predicate>& predicate,
                                                         const std::shared_ptr<ObjectContext>& context)
{
    if (!context)
        return nullptr;
    FetchRequest request { std::string(entityName) };
    request.setPredicate(predicate);
    request.setSortDescriptors({ { key, ascending } });
    request.setFetchLimit(1);
    auto results = context->execute(request);
    return results.empty() ? nullptr : results.at(0);
}

FetchRequest Store::requestAllSortedBy(std::string_view entityName, const std::string& key, bool ascending,
                                       const std::optional<Predicate>& predicate)
{
    FetchRequest request { std::string(entityName) };
    request.setPredicate(predicate);
    request.setSortDescriptors({ { key, ascending } });
    request.setFetchBatchSize(kDefaultBatchSize);
    return request;
}

bool Store::saveToPersistentStoreAndWait(const std::shared_ptr<ObjectContext>& context, kit::Error* error)
{
    return context && context->save(error);
}

bool Store::saveToPersistentStoreWhenFree(const std::shared_ptr<ObjectContext>& context)
{
    if (!context)
        return false;
    auto& s = shared();
    // One retry at a time: a save writes every pending change of the context.
    if (s.retry && s.retry->isValid() && s.retrying.lock() == context)
        return false;
    // Refused for another reason, the changes stay pending, as with a plain
    // save.
    if (const auto outcome = context->saveUnlessBusy(); outcome != ObjectContext::SaveOutcome::Busy)
        return outcome == ObjectContext::SaveOutcome::Saved;
    if (s.retry)
        s.retry->invalidate();
    s.retrying = context;
    std::weak_ptr<ObjectContext> weak = context;
    s.retry = Timer::scheduled(kRetrySeconds, true, [weak](Timer& timer) {
        auto context = weak.lock();
        if (!context || context->saveUnlessBusy() != ObjectContext::SaveOutcome::Busy)
            timer.invalidate();
    });
    return false;
}

void Store::shutdownForTesting()
{
    if (shared().retry)
        shared().retry->invalidate();
    shared().retry.reset();
    if (shared().replaceRetry)
        shared().replaceRetry->invalidate();
    shared().replaceRetry.reset();
    shared().onReplaced = nullptr;
    std::lock_guard lock(shared().mutex);
    shared().main.reset();
    shared().store.reset();
    shared().mainThread = {};
    ++shared().generation;
    if (t_context.context)
        t_context = {};
}

} // namespace kit::store
