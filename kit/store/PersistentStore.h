#pragma once

#include "kit/foundation/Error.h"
#include "kit/store/Model.h"
#include "kit/store/SqliteDatabase.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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
// through by SQLite's integrity check; an orderly close costs the next
// launch no more than a glance at each table.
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

    const Model& model() const { return *m_model; }
    const std::shared_ptr<const Model>& sharedModel() const { return m_model; }
    const std::filesystem::path& path() const { return m_path; }
    // Where a damaged file was moved when this store was opened.
    const std::optional<std::filesystem::path>& movedAsidePath() const { return m_moved_aside; }
    // Set when this is a temporary store standing in for the file asked
    // for. Its private folder goes with it: when the store is destroyed,
    // and at the latest when the process exits.
    const std::optional<Substitution>& substitution() const { return m_substitution; }

    std::unique_ptr<SqliteDatabase> openConnection() const;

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

    std::shared_ptr<const Model> m_model;
    std::filesystem::path m_path;
    std::optional<std::filesystem::path> m_moved_aside;
    std::optional<Substitution> m_substitution;
    std::optional<std::filesystem::path> m_temporary_folder;
    bool m_marked_open { false };
    bool m_checked_fully { false };
    std::atomic<uint64_t> m_commits { 0 };
};

} // namespace kit::store
