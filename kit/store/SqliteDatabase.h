#pragma once

#include "kit/store/SqliteStatement.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace kit::store {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), m_code(code) { }
    int code() const { return m_code; }
    // SQLite's primary code (extended codes folded).
    int primaryCode() const { return m_code & 0xff; }
    // The file is no database or a damaged one: what moving it aside is for.
    bool isDamage() const;

private:
    int m_code;
};

// One connection. Each context has its own and uses it on its own thread.
class SqliteDatabase {
public:
    enum class Mode { Store, ReadOnlyProbe };
    // Opens (creating when missing) and configures the connection for a
    // store: write-ahead log, full synchronous commits, a busy timeout. A
    // probe only reads: it changes nothing in a file that may be damaged.
    explicit SqliteDatabase(const std::filesystem::path& path, Mode mode = Mode::Store);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void exec(std::string_view sql);
    std::unique_ptr<SqliteStatement> prepare(std::string_view sql);
    // Prepared once per connection and kept; reset before it is handed out.
    SqliteStatement& cached(const std::string& sql);

    // How long a statement waits for another connection's lock before it
    // fails as busy.
    void setBusyTimeout(int milliseconds);
    static constexpr int kDefaultBusyTimeout = 30000;

    int64_t lastInsertRowid() const;
    bool inTransaction() const;
    sqlite3* handle() const { return m_db; }

    // "ok", or what the check found.
    std::string quickCheck();
    // Leaves the write-ahead log and its index as they are when this
    // connection closes: not copied into the file, and not removed by name
    // (for a file that was moved while the connection was open).
    void keepLogOnClose();

private:
    sqlite3* m_db { nullptr };
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> m_cache;
};

// Double quotes an identifier; names are checked by the model before they
// get here, quoting keeps keywords usable as names.
std::string quoteIdentifier(std::string_view name);

} // namespace kit::store
