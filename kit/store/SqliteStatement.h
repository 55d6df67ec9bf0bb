#pragma once

#include "kit/store/AttributeDescription.h"
#include "kit/store/Value.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kit::store {

// A prepared statement. Values are always bound, never spliced into SQL.
// Failures throw SqliteError.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1. Text is copied unless `copy` is false, in
    // which case it must stay alive until the statement is reset.
    void bind(int index, const Value& value, bool copy = true);
    void bindText(int index, std::string_view text, bool copy = true);
    void bindInt(int index, int64_t value);
    void bindNull(int index);

    // True while a row is available.
    bool step();
    void reset();

    bool isNull(int column) const;
    int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    // The column's text where SQLite keeps it: valid until the next step,
    // reset or read of the same column as another type.
    std::string_view columnTextView(int column) const;
    // The column read as the attribute's type; NULL is no value.
    Value columnValue(int column, AttributeType type) const;

private:
    sqlite3* m_db { nullptr };
    sqlite3_stmt* m_stmt { nullptr };
};

} // namespace kit::store
