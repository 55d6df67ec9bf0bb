#pragma once

#include "kit/foundation/Error.h"
#include "kit/store/Model.h"
#include "kit/store/SqliteDatabase.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>

namespace kit::store {

// The SQLite file of a model. Opening it brings its tables up to the model
// (adding what is missing, dropping nothing); a file that is no database or
// a damaged one is moved aside, never deleted, and a fresh store started
// (when none can be made there, the file is put back for the next launch).
// A file that cannot be opened at all (a folder in its place, a folder that
// cannot be written to, a full disk) is left alone, and a temporary store
// stands in for it for this run; those of earlier runs that were killed
// are removed. Contexts each open their own connection.
//
// While a store is open a marker file lies beside it ("<name>-open"). Only a
// store whose marker is still there when it is opened (the last run ended
// without closing it: a crash, a kill, a power cut) has its pages read
// through by SQLite's integrity check at once; an orderly close costs the
// launch no more than a glance at each table, and startWholeFileCheck()
// reads the rest on a thread of its own once the window is up.
//
// A file of zero bytes is taken for a new store only when this process
// made it (a marker "<name>-new" lies beside it until its tables are
// written); any other empty file may be one that was cut short, and is moved
// aside like a damaged one.
//
// Damage found while the store is in use (the whole-file check, or a read
// or write that SQLite answers with SQLITE_CORRUPT or SQLITE_NOTADB) is told
// once to the damage handler; replaceDamaged() then moves the file aside
// and starts a fresh store in its place.
class PersistentStore {
public:
    // Why the file asked for could not be opened, when a temporary store
    // stands in for it.
    struct Substitution {
        std::filesystem::path wanted;
        std::string reason; // in words for the reader: "the disk is full"
    };

    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    // Never null unless even a fresh store could not be made; `error` tells
    // what went wrong on the way (a moved-aside file, a fallback location).
    static std::shared_ptr<PersistentStore> open(std::shared_ptr<const Model> model, const std::filesystem::path& path,
                                                 kit::Error* error = nullptr);
    // For a store found damaged while in use: retires it (its contexts can
    // no longer save), moves its file aside as open() does with a damaged
    // one and opens a fresh store in its place, or a temporary store when
    // none can be made there. The caller holds fileLock() exclusively and
    // has closed its own connection. nullptr (and the old store in use
    // again) only when no store at all could be opened.
    static std::shared_ptr<PersistentStore> replaceDamaged(const std::shared_ptr<PersistentStore>& damaged,
                                                           const std::string& what, kit::Error* error = nullptr);

    const Model& model() const { return *m_model; }
    const std::shared_ptr<const Model>& sharedModel() const { return m_model; }
    const std::filesystem::path& path() const { return m_path; }
    // Where a damaged file was moved when this store was opened.
    const std::optional<std::filesystem::path>& movedAsidePath() const { return m_moved_aside; }
    // Set when this is a temporary store standing in for the file asked
    // for. Its private folder goes with it: when the store is destroyed,
    // and at the latest when the process exits.
    const std::optional<Substitution>& substitution() const { return m_substitution; }

    // Throws SqliteError when the file cannot be opened, or when the store
    // was retired.
    std::unique_ptr<SqliteDatabase> openConnection() const;
    // Held shared while a save writes; held exclusively while the file is
    // moved aside. (Connections still open on a file that was moved leave
    // the files at its path alone when they close: SQLite sees the move.)
    std::shared_mutex& fileLock() const { return m_file_lock; }
    bool isRetired() const { return m_retired.load(); }
    // Distinguishes this store from others of the process (a replaced one
    // and its successor have different ones).
    uint64_t serial() const { return m_serial; }

    // Told, at most once and on the thread that found it, when damage is
    // found in this store while it is in use. Set before the store is
    // used from other threads.
    using DamageHandler = std::function<void(const std::string& what)>;
    void setDamageHandler(DamageHandler handler);
    // Reports damage when `error` says the file is damaged. Any thread.
    void noteIfDamage(const SqliteError& error);
    void noteDamage(const std::string& what);
    bool damageFound() const { return m_damage_found.load(); }

    // Reads every page of the file (SQLite's quick check) on a thread of
    // its own, at the lowest priority, and reports damage as above. Does
    // nothing when the open already read the whole file or a check ran.
    void startWholeFileCheck();
    enum class CheckState { NotStarted, Running, Whole, Damaged, Stopped };
    CheckState wholeFileCheckState() const { return m_check_state.load(); }
    // Marks a file that this process is about to make: see the class note.
    static std::filesystem::path newFileMarkerPath(const std::filesystem::path& storePath)
    {
        return storePath.string() + "-new";
    }

    // Says the run ended in order: every change is saved and nothing more
    // will be written (the application's termination). Removes the marker
    // unless another store of this process has the file open; the
    // destructor does the same.
    void closeCleanly();
    // Whether this open found the marker of a run that did not close the
    // store, and so checked the whole file.
    bool wasCheckedAfterUncleanShutdown() const { return m_checked_fully; }
    static std::filesystem::path openMarkerPath(const std::filesystem::path& storePath)
    {
        return storePath.string() + "-open";
    }

    // The table of a root entity and the name of its key and kind columns.
    static std::string tableName(const EntityDescription& entity)
    {
        return quoteIdentifier(entity.rootEntity().name());
    }
    static constexpr const char* kPrimaryKeyColumn = "_pk";
    static constexpr const char* kEntityColumn = "_entity";

    // Commits of this process's contexts to the store, counted: each save
    // takes the next number for its change set.
    uint64_t noteCommit() { return ++m_commits; }
    uint64_t commits() const { return m_commits.load(); }

private:
    PersistentStore(std::shared_ptr<const Model> model, std::filesystem::path path)
        : m_model(std::move(model))
        , m_path(std::move(path))
    {
    }
    void check(SqliteDatabase& db, bool full) const;
    void migrate(SqliteDatabase& db) const;
    void markOpen();
    static std::shared_ptr<PersistentStore> openOrReplace(std::shared_ptr<const Model> model,
                                                          const std::filesystem::path& path, kit::Error* error,
                                                          const std::string* knownDamage);

    std::shared_ptr<const Model> m_model;
    std::filesystem::path m_path;
    std::optional<std::filesystem::path> m_moved_aside;
    std::optional<Substitution> m_substitution;
    std::optional<std::filesystem::path> m_temporary_folder;
    bool m_marked_open { false };
    bool m_checked_fully { false };
    std::atomic<uint64_t> m_commits { 0 };
    uint64_t m_serial { 0 };

    mutable std::shared_mutex m_file_lock;
    std::atomic<bool> m_retired { false };
    std::mutex m_damage_mutex;
    DamageHandler m_damage_handler;
    std::atomic<bool> m_damage_found { false };
    std::thread m_check_thread;
    std::atomic<bool> m_check_stop { false };
    std::atomic<CheckState> m_check_state { CheckState::NotStarted };
};

} // namespace kit::store
