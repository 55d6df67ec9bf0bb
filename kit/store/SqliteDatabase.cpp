/*
 * Wraps SQLite's C API. SqliteDatabase opens and configures one connection, runs plain SQL and
 * hands out prepared statements, keeping a per-connection cache of them keyed by SQL text.
 * SqliteStatement binds Values to parameters, steps through rows and reads columns back as the
 * model's attribute types. Every SQLite failure becomes a SqliteError carrying the result code and
 * SQLite's message. Statements hold the raw connection pointer, so the cache is emptied before the
 * connection closes.
 */
#include "kit/store/SqliteDatabase.h"

#include <sqlite3.h>

#include <cmath>

namespace kit::store {

namespace {

// With a connection, the message and the extended code come from its last error. Without one, as
// when open failed before a handle existed, both come from the code alone.
[[noreturn]] void fail(sqlite3* db, int code, std::string_view what)
{
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw SqliteError(db ? sqlite3_extended_errcode(db) : code, message);
}

} // namespace

bool SqliteError::isDamage() const
{
    // primaryCode masks off the extended bits, so any extended corruption code counts here too.
    return primaryCode() == SQLITE_NOTADB || primaryCode() == SQLITE_CORRUPT;
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db)
{
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times, which suits
    // cached(). Only the first statement in sql is compiled; with a null tail pointer, any text
    // after it is dropped unreported.
    int rc = sqlite3_prepare_v3(db, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc, "prepare");
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, const Value& value, bool copy)
{
    int rc = SQLITE_OK;
    // Each alternative of Value picks its own bind call. A Date is stored as seconds since 1970,
    // so Date(1.5) binds 1.5. A Date or double that is NaN is stored as NULL, so it reads back as
    // no value rather than NaN. A bool is stored as 0 or 1.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                rc = sqlite3_bind_null(m_stmt, index);
            else if constexpr (std::is_same_v<T, std::string>)
                rc = sqlite3_bind_text64(m_stmt, index, v.data(), v.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                                         SQLITE_UTF8);
            else if constexpr (std::is_same_v<T, kit::Date>)
                rc = std::isnan(v.timeIntervalSince1970())
                    ? sqlite3_bind_null(m_stmt, index)
                    : sqlite3_bind_double(m_stmt, index, v.timeIntervalSince1970());
            else if constexpr (std::is_same_v<T, bool>)
                rc = sqlite3_bind_int64(m_stmt, index, v ? 1 : 0);
            else if constexpr (std::is_same_v<T, int64_t>)
                rc = sqlite3_bind_int64(m_stmt, index, v);
            else if constexpr (std::is_same_v<T, double>)
                rc = std::isnan(v) ? sqlite3_bind_null(m_stmt, index) : sqlite3_bind_double(m_stmt, index, v);
        },
        value);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
}

void SqliteStatement::bindText(int index, std::string_view text, bool copy)
{
    int rc = sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC,
                                 SQLITE_UTF8);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
}

void SqliteStatement::bindInt(int index, int64_t value)
{
    int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
}

void SqliteStatement::bindNull(int index)
{
    int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        fail(m_db, rc, "bind");
}

bool SqliteStatement::step()
{
    // Busy after the timeout, corruption and constraint failures all throw here. cached() resets
    // the statement before handing it out again.
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    fail(m_db, rc, "step");
}

void SqliteStatement::reset()
{
    // The return of reset only repeats the last step's error, which step() has already thrown.
    sqlite3_reset(m_stmt);
    // Clearing bindings makes a parameter left unbound on the next use NULL rather than its
    // previous value, and drops any pointer to text bound without copying.
    sqlite3_clear_bindings(m_stmt);
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}
int64_t SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}
double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::string SqliteStatement::columnText(int column) const
{
    return std::string(columnTextView(column));
}

std::string_view SqliteStatement::columnTextView(int column) const
{
    // Text is fetched before the byte count so that the count is that of the UTF-8 text just
    // produced. A NULL column gives a null pointer, which becomes an empty view.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    int size = sqlite3_column_bytes(m_stmt, column);
    return text ? std::string_view(text, size_t(size)) : std::string_view();
}

Value SqliteStatement::columnValue(int column, AttributeType type) const
{
    // NULL is checked first because the typed readers would turn it into 0, 0.0 or an empty
    // string.
    if (isNull(column))
        return {};
    switch (type) {
    case AttributeType::Text: return columnText(column);
    case AttributeType::Date: return kit::Date(columnDouble(column));
    case AttributeType::Boolean: return columnInt(column) != 0;
    case AttributeType::Integer: return columnInt(column);
    case AttributeType::Double: return columnDouble(column);
    }
    // Reached only for an AttributeType value outside the cases above, which also gives no value.
    return {};
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path, Mode mode)
{
    // A connection belongs to one context, and a context to one thread: no
    // call needs SQLite to lock the connection for it (every column read
    // would otherwise take and give back a mutex).
    int flags = (mode == Mode::Store ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY)
        | SQLITE_OPEN_NOMUTEX;
    // On failure SQLite may still hand back a handle. The message is then taken from it, and it is
    // closed; close_v2 also accepts nullptr.
    int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = std::string("open ") + path.string() + ": "
            + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw SqliteError(code, message);
    }
    // With extended codes on, SqliteError::code carries them, which is why isDamage folds them
    // through primaryCode.
    sqlite3_extended_result_codes(m_db, 1);
    // Writers of other contexts hold the lock only for one save.
    sqlite3_busy_timeout(m_db, kDefaultBusyTimeout);
    if (mode == Mode::ReadOnlyProbe)
        return;
    try {
        // WAL keeps readers and the writer out of each other's way; FULL
        // makes every commit durable, also across a power cut.
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        // temp_store=MEMORY keeps temporary tables and indices off disk. trusted_schema=OFF limits
        // which functions the views and triggers stored in the file may call.
        exec("PRAGMA temp_store=MEMORY");
        exec("PRAGMA trusted_schema=OFF");
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

SqliteDatabase::~SqliteDatabase()
{
    // Each cached statement holds this connection, and close_v2 would leave the connection open as
    // a zombie until they were finalized, so they go first.
    m_cache.clear();
    sqlite3_close_v2(m_db);
}

void SqliteDatabase::exec(std::string_view sql)
{
    // Copied because sqlite3_exec needs a NUL-terminated string, which a string_view need not be.
    std::string text(sql);
    char* error = nullptr;
    // Runs every statement in the text in turn. The error string is allocated by SQLite and must
    // be released with sqlite3_free, which accepts nullptr.
    int rc = sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = text + ": " + (error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw SqliteError(sqlite3_extended_errcode(m_db), message);
    }
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(std::string_view sql)
{
    return std::make_unique<SqliteStatement>(m_db, sql);
}

SqliteStatement& SqliteDatabase::cached(const std::string& sql)
{
    // There is one statement per exact SQL text, so asking again for the same text resets the
    // statement an earlier caller may still be stepping. References stay valid while the
    // connection lives, since the map holds unique_ptrs.
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(sql, prepare(sql)).first;
    it->second->reset();
    return *it->second;
}

int64_t SqliteDatabase::lastInsertRowid() const
{
    // The rowid of the latest successful insert on this connection, whichever statement made it.
    return sqlite3_last_insert_rowid(m_db);
}
void SqliteDatabase::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

bool SqliteDatabase::inTransaction() const
{
    // Autocommit is off exactly while a transaction opened by BEGIN is in progress on this
    // connection.
    return !sqlite3_get_autocommit(m_db);
}

std::string SqliteDatabase::quickCheck()
{
    auto stmt = prepare("PRAGMA quick_check");
    std::string result;
    // quick_check yields one row per problem found, or a single "ok" row. The rows are joined, so
    // rows a and b give "a; b".
    while (stmt->step()) {
        if (!result.empty())
            result += "; ";
        result += stmt->columnText(0);
    }
    return result;
}

void SqliteDatabase::keepLogOnClose()
{
    // Neither copied into the file (which is kept as it was) nor removed.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    int keep = 1;
    // Keeps the log file from being deleted when the last connection closes.
    sqlite3_file_control(m_db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
}

std::string quoteIdentifier(std::string_view name)
{
    // Every double quote inside the name is doubled and the whole is wrapped, so a"b becomes
    // "a""b".
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace kit::store
