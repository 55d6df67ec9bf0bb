#include "kit/store/PersistentStore.h"

#include "kit/store/StoreLog.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace kit::store {

namespace fs = std::filesystem;

namespace {

const char* columnDeclaration(AttributeType type)
{
    switch (type) {
    case AttributeType::Text: return "TEXT";
    case AttributeType::Date: return "REAL";
    case AttributeType::Boolean: return "INTEGER";
    case AttributeType::Integer: return "INTEGER";
    case AttributeType::Double: return "REAL";
    }
    return "";
}

std::string modelDescription(const Model& model)
{
    nlohmann::json entities = nlohmann::json::array();
    for (auto& e : model.entities()) {
        nlohmann::json attributes = nlohmann::json::array();
        for (auto& a : e->attributes())
            attributes.push_back(
                { { "name", a.name }, { "type", attributeTypeName(a.type) }, { "optional", a.optional } });
        entities.push_back({ { "name", e->name() },
                             { "parent", e->superentity() ? e->superentity()->name() : "" },
                             { "attributes", attributes } });
    }
    return nlohmann::json { { "entities", entities } }.dump();
}

std::string utcStamp()
{
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &tm);
    return buffer;
}

const char* const kSidecars[] = { "", "-wal", "-shm", "-journal" };

// Moves the file and its sidecars to "<name>.damaged-<stamp>[-wal|-shm]",
// keeping SQLite's naming so the three can still be opened together.
std::optional<fs::path> moveAside(const fs::path& path)
{
    std::string base = path.string() + ".damaged-" + utcStamp();
    std::string target = base;
    for (int n = 1; fs::exists(target) || fs::exists(target + "-wal"); ++n)
        target = base + "." + std::to_string(n);
    std::error_code ec;
    fs::rename(path, target, ec);
    if (ec)
        return std::nullopt;
    for (const char* suffix : kSidecars) {
        if (*suffix && fs::exists(path.string() + suffix))
            fs::rename(path.string() + suffix, target + suffix, ec);
    }
    return fs::path(target);
}

// Puts a file that moveAside took away back in its place, over whatever a
// failed start of a fresh store left there: when no new store can be made
// (a full disk), the damaged file is still the reader's best copy, and the
// next launch tries again with it.
bool moveBack(const fs::path& aside, const fs::path& path)
{
    std::error_code ec;
    fs::rename(aside, path, ec);
    if (ec)
        return false;
    for (const char* suffix : kSidecars) {
        if (!*suffix)
            continue;
        const std::string from = aside.string() + suffix;
        const std::string to = path.string() + suffix;
        if (fs::exists(from, ec))
            fs::rename(from, to, ec);
        else
            fs::remove(to, ec);
    }
    return true;
}

// In words for the reader: why the file at `path` could not be opened, as
// far as the file system tells. `code` is SQLite's answer.
std::string unopenableReason(const fs::path& path, int code, const std::string& sqliteText)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return "a folder is in its place";
    if ((code & 0xff) == SQLITE_FULL)
        return "the disk is full";
    // What SQLite needs beside the file: room for new files in its folder
    // (or, when that is missing, in the nearest folder there is).
    fs::path folder = path.parent_path();
    while (!folder.empty() && !fs::exists(folder, ec) && folder != folder.parent_path())
        folder = folder.parent_path();
    std::string probe = (folder / ".zorvane-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        if (errno == ENOSPC || errno == EDQUOT)
            return "the disk is full";
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            return "its folder cannot be written to";
        return std::strerror(errno);
    }
    const bool full = ::write(fd, "x", 1) != 1 && (errno == ENOSPC || errno == EDQUOT);
    ::close(fd);
    ::unlink(probe.c_str());
    if (full)
        return "the disk is full";
    if (fs::exists(path, ec) && ::access(path.c_str(), R_OK | W_OK) != 0)
        return "the file cannot be written to";
    return sqliteText;
}

// Temporary stores' folders, removed at exit if their store is still alive
// then (a thread's context may keep it).
struct TemporaryFolders {
    std::mutex mutex;
    std::vector<fs::path> folders;
};

TemporaryFolders& temporaryFolders()
{
    static TemporaryFolders* t = [] {
        auto* folders = new TemporaryFolders; // used until exit
        std::atexit([] {
            auto& all = temporaryFolders();
            std::lock_guard lock(all.mutex);
            for (const auto& folder : all.folders) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
            all.folders.clear();
        });
        return folders;
    }();
    return *t;
}

constexpr std::string_view kTemporaryPrefix = "zorvane-store-";

// A run that was killed could not remove its temporary store: the folders
// of processes that no longer run go when this process first opens a store
// (once for each temporary folder it is given). Only our own folders are
// looked at, never what a link points to.
void removeFoldersOfEndedRuns()
{
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    if (ec)
        return;
    static std::mutex mutex;
    static std::set<fs::path> swept;
    std::lock_guard lock(mutex);
    if (!swept.insert(temporary).second)
        return;
    for (fs::directory_iterator it(temporary, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kTemporaryPrefix))
            continue;
        const std::string rest = name.substr(kTemporaryPrefix.size());
        char* last = nullptr;
        const long pid = std::strtol(rest.c_str(), &last, 10);
        if (pid <= 0 || last == rest.c_str() || *last != '-')
            continue;
        struct stat info { };
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

std::optional<fs::path> makeTemporaryFolder()
{
    // Private (0700) and of an unguessable name, unlike a fixed name in a
    // folder everyone can write to.
    std::string pattern =
        (fs::temp_directory_path() / (std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    auto& all = temporaryFolders();
    std::lock_guard lock(all.mutex);
    all.folders.emplace_back(pattern);
    return fs::path(pattern);
}

void removeTemporaryFolder(const fs::path& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    auto& all = temporaryFolders();
    std::lock_guard lock(all.mutex);
    std::erase(all.folders, folder);
}

// How many stores of this process have each file open: the marker goes only
// when the last of them closes. Never destroyed, so a store released during
// the process's own teardown still finds it.
struct OpenFiles {
    std::mutex mutex;
    std::map<fs::path, int> counts;
};

OpenFiles& openFiles()
{
    static auto* files = new OpenFiles;
    return *files;
}

std::atomic<uint64_t> g_next_serial { 1 };

} // namespace

PersistentStore::~PersistentStore()
{
    m_check_stop = true;
    if (m_check_thread.joinable())
        m_check_thread.join();
    closeCleanly();
    if (m_temporary_folder)
        removeTemporaryFolder(*m_temporary_folder);
}

void PersistentStore::markOpen()
{
    auto& files = openFiles();
    std::lock_guard lock(files.mutex);
    if (files.counts[m_path]++ == 0) {
        std::ofstream marker(openMarkerPath(m_path), std::ios::trunc);
        marker << ::getpid() << '\n';
    }
    m_marked_open = true;
}

void PersistentStore::closeCleanly()
{
    if (!m_marked_open)
        return;
    m_marked_open = false;
    auto& files = openFiles();
    std::lock_guard lock(files.mutex);
    auto it = files.counts.find(m_path);
    if (it == files.counts.end() || --it->second > 0)
        return;
    files.counts.erase(it);
    std::error_code ec;
    fs::remove(openMarkerPath(m_path), ec);
}

std::unique_ptr<SqliteDatabase> PersistentStore::openConnection() const
{
    // Not while the file is moved aside, and never to the file that took
    // the place of a retired store's.
    std::shared_lock lock(m_file_lock);
    if (m_retired)
        throw SqliteError(SQLITE_CANTOPEN, "the store " + m_path.string() + " was found damaged and replaced");
    return std::make_unique<SqliteDatabase>(m_path);
}

void PersistentStore::setDamageHandler(DamageHandler handler)
{
    std::lock_guard lock(m_damage_mutex);
    m_damage_handler = std::move(handler);
}

void PersistentStore::noteIfDamage(const SqliteError& error)
{
    if (error.isDamage())
        noteDamage(error.what());
}

void PersistentStore::noteDamage(const std::string& what)
{
    if (m_retired || m_damage_found.exchange(true))
        return;
    storeLog("damage found in " + m_path.string() + ": " + what);
    DamageHandler handler;
    {
        std::lock_guard lock(m_damage_mutex);
        handler = m_damage_handler;
    }
    if (handler)
        handler(what);
}

void PersistentStore::startWholeFileCheck()
{
    if (m_checked_fully || m_check_thread.joinable())
        return;
    m_check_state = CheckState::Running;
    m_check_thread = std::thread([this] {
        // The window and the reader come first: this thread takes what the
        // machine has to spare.
        ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 5);
        CheckState outcome = CheckState::Stopped;
        try {
            auto db = std::make_unique<SqliteDatabase>(m_path, SqliteDatabase::Mode::ReadOnlyProbe);
            sqlite3_progress_handler(
                db->handle(), 1000, [](void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; },
                &m_check_stop);
            const std::string result = db->quickCheck();
            db.reset();
            if (result == "ok") {
                outcome = CheckState::Whole;
            } else {
                outcome = CheckState::Damaged;
                m_check_state = outcome;
                noteDamage("quick_check: " + result);
            }
        } catch (const SqliteError& e) {
            if (e.isDamage()) {
                outcome = CheckState::Damaged;
                m_check_state = outcome;
                noteIfDamage(e);
            } else if (e.primaryCode() != SQLITE_INTERRUPT) {
                storeLog(std::string("the whole-file check could not run: ") + e.what());
            }
        }
        m_check_state = outcome;
    });
}

static std::set<std::string> columnsOf(SqliteDatabase& db, const std::string& table)
{
    std::set<std::string> columns;
    auto info = db.prepare("SELECT name FROM pragma_table_info(?)");
    info->bindText(1, table);
    while (info->step())
        columns.insert(info->columnText(0));
    return columns;
}

// Damage that SQLite only notices when it reads a page, and tables of the
// same name that are not ours, show here, before anything is written. The
// whole file is read through only after a run that did not close it; else
// each table's first and last rows are read, which walks its root page and
// both its edges (a few pages, whatever the size of the store).
void PersistentStore::check(SqliteDatabase& db, bool full) const
{
    if (full) {
        std::string result = db.quickCheck();
        if (result != "ok")
            throw SqliteError(SQLITE_CORRUPT, "quick_check: " + result);
    }
    for (auto* root : m_model->rootEntities()) {
        auto existing = columnsOf(db, root->name());
        if (existing.empty())
            continue;
        if (!existing.count(kPrimaryKeyColumn) || !existing.count(kEntityColumn))
            throw SqliteError(SQLITE_NOTADB, "table " + root->name() + " is not one of ours");
        if (!full) {
            for (const char* order : { "ASC", "DESC" }) {
                auto edge = db.prepare("SELECT * FROM " + tableName(*root) + " ORDER BY " + kPrimaryKeyColumn + " "
                                       + order + " LIMIT 1");
                while (edge->step()) {
                }
            }
        }
    }
}

void PersistentStore::migrate(SqliteDatabase& db) const
{
    db.exec("BEGIN IMMEDIATE");
    try {
        db.exec("CREATE TABLE IF NOT EXISTS _zorvane_metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT)");
        for (auto* root : m_model->rootEntities()) {
            std::string table = tableName(*root);
            auto existing = columnsOf(db, root->name());
            if (existing.empty()) {
                // AUTOINCREMENT: a key once given is never given again, so an
                // object ID never comes to mean another row.
                std::string sql = "CREATE TABLE " + table + " (" + kPrimaryKeyColumn
                    + " INTEGER PRIMARY KEY AUTOINCREMENT, " + kEntityColumn + " TEXT NOT NULL";
                for (auto& c : root->tableColumns())
                    sql += ", " + quoteIdentifier(c.name) + " " + columnDeclaration(c.type);
                db.exec(sql + ")");
            } else {
                // Columns of older models stay; newer attributes are added.
                for (auto& c : root->tableColumns())
                    if (!existing.count(c.name))
                        db.exec("ALTER TABLE " + table + " ADD COLUMN " + quoteIdentifier(c.name) + " "
                                + columnDeclaration(c.type));
            }
            // Every fetch names the entities it reads, so an indexed
            // attribute is indexed after the entity column: one index then
            // finds an entity's rows by value and walks them in value order
            // (the newest comic is one step), where SQLite would otherwise
            // pick the barely selective entity index and sort. Older stores
            // had one index per column; those go.
            std::string entityIndex = quoteIdentifier("idx:" + root->name() + ":" + kEntityColumn);
            bool anyIndexed = false;
            for (auto& c : root->tableColumns()) {
                if (!c.indexed)
                    continue;
                anyIndexed = true;
                db.exec("DROP INDEX IF EXISTS " + quoteIdentifier("idx:" + root->name() + ":" + c.name));
                db.exec("CREATE INDEX IF NOT EXISTS "
                        + quoteIdentifier("idx:" + root->name() + ":" + kEntityColumn + "+" + c.name) + " ON " + table
                        + " (" + kEntityColumn + ", " + quoteIdentifier(c.name) + ")");
            }
            if (anyIndexed)
                db.exec("DROP INDEX IF EXISTS " + entityIndex);
            else
                db.exec("CREATE INDEX IF NOT EXISTS " + entityIndex + " ON " + table + " (" + kEntityColumn + ")");
        }
        auto put = db.prepare("INSERT OR REPLACE INTO _zorvane_metadata (key, value) VALUES (?, ?)");
        put->bindText(1, "format");
        put->bindText(2, "1");
        put->step();
        put->reset();
        put->bindText(1, "model");
        put->bindText(2, modelDescription(*m_model));
        put->step();
        db.exec("COMMIT");
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

std::shared_ptr<PersistentStore> PersistentStore::open(std::shared_ptr<const Model> model, const fs::path& path,
                                                       kit::Error* error)
{
    return openOrReplace(std::move(model), path, error, nullptr);
}

std::shared_ptr<PersistentStore> PersistentStore::replaceDamaged(const std::shared_ptr<PersistentStore>& damaged,
                                                                 const std::string& what, kit::Error* error)
{
    damaged->m_retired = true;
    damaged->m_check_stop = true;
    auto fresh = openOrReplace(damaged->m_model, damaged->m_path, error, &what);
    if (!fresh)
        damaged->m_retired = false;
    return fresh;
}

std::shared_ptr<PersistentStore> PersistentStore::openOrReplace(std::shared_ptr<const Model> model,
                                                                const fs::path& path, kit::Error* error,
                                                                const std::string* knownDamage)
{
    removeFoldersOfEndedRuns();

    auto attempt = [&](const fs::path& p) {
        std::error_code ec;
        fs::create_directories(p.parent_path(), ec);
        auto store = std::shared_ptr<PersistentStore>(new PersistentStore(model, p));
        store->m_serial = g_next_serial++;
        const fs::path newMarker = newFileMarkerPath(p);
        std::error_code missing, noLog;
        const auto size = fs::file_size(p, missing);
        const auto logSize = fs::file_size(p.string() + "-wal", noLog);
        const bool logged = !noLog && logSize > 0;
        if (!missing && size == 0 && !logged && !fs::exists(newMarker, ec)) {
            // SQLite takes an empty file for an empty store; unless this
            // process made it, it is more likely one that was cut short.
            throw SqliteError(SQLITE_NOTADB, "the file is empty; it may have been cut short");
        }
        if (!missing && (size > 0 || logged)) {
            // An empty file whose log holds pages is read through as well.
            store->m_checked_fully = size == 0 || fs::exists(openMarkerPath(p), ec);
            SqliteDatabase probe(p, SqliteDatabase::Mode::ReadOnlyProbe);
            store->check(probe, store->m_checked_fully);
        } else if (missing && !fs::exists(p, ec)) {
            std::ofstream(newMarker, std::ios::trunc) << ::getpid() << '\n';
        }
        auto db = store->openConnection();
        store->migrate(*db);
        fs::remove(newMarker, ec);
        store->markOpen();
        return store;
    };
    auto report = [&](long code, std::string text) {
        storeLog(text);
        if (error)
            *error = kit::Error { kStoreErrorDomain, code, std::move(text) };
    };

    std::string failure;
    int failureCode = SQLITE_ERROR;
    std::string reason;
    try {
        if (knownDamage)
            throw SqliteError(SQLITE_CORRUPT, *knownDamage);
        return attempt(path);
    } catch (const SqliteError& e) {
        failureCode = e.code();
        if (e.isDamage()) {
            auto aside = moveAside(path);
            if (aside) {
                try {
                    auto store = attempt(path);
                    store->m_moved_aside = aside;
                    report(1,
                           "The store file could not be read; it was moved to " + aside->string()
                               + " and a new store was started. (" + e.what() + ")");
                    return store;
                } catch (const SqliteError& again) {
                    failure = again.what();
                    failureCode = again.code();
                    if (!moveBack(*aside, path))
                        failure += "; the damaged file stays at " + aside->string();
                }
            } else {
                failure = std::string(e.what()) + "; it could not be moved aside";
                reason = "it is damaged and could not be moved aside";
            }
        } else {
            failure = e.what();
        }
    }
    if (reason.empty())
        reason = unopenableReason(path, failureCode, failure);
    // The file stays as it is (it may be whole: a full disk, a permission);
    // the application goes on with a store of its own for this run.
    auto folder = makeTemporaryFolder();
    if (!folder) {
        report(3, "No store could be opened: " + failure + "; no temporary folder could be made");
        return nullptr;
    }
    fs::path fallback = *folder / path.filename();
    try {
        auto store = attempt(fallback);
        store->m_substitution = Substitution { path, reason };
        store->m_temporary_folder = *folder;
        report(2,
               "The store " + path.string() + " could not be opened (" + failure + "); this run uses "
                   + fallback.string());
        return store;
    } catch (const SqliteError& e) {
        removeTemporaryFolder(*folder);
        report(3, "No store could be opened: " + failure + "; " + e.what());
        return nullptr;
    }
}

} // namespace kit::store
