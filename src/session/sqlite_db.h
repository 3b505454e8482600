// A thin owner of SQLite connections and prepared statements: errors become
// SqliteError (with SQLite's code), values are bound and read by position.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace recon {

struct SqliteError : std::runtime_error {
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code(code) {}
    int code;  // the extended result code
};

class SqliteDb {
public:
    SqliteDb() = default;
    // Opens (flags as for sqlite3_open_v2); throws SqliteError.
    SqliteDb(const std::string& path, int flags);
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    sqlite3* get() const { return db_; }
    bool is_open() const { return db_ != nullptr; }
    void close();

    // Runs one or more statements without results.
    void exec(const std::string& sql);
    // The first column of the first row as an integer (0 when there is none).
    int64_t query_int(const std::string& sql);
    // The first column of the first row as text (nullopt when there is none).
    std::optional<std::string> query_text(const std::string& sql);

    [[noreturn]] void fail(int code, std::string_view doing) const;

private:
    sqlite3* db_ = nullptr;
};

class SqliteStatement {
public:
    SqliteStatement(SqliteDb& db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1.
    SqliteStatement& bind(int i, int64_t v);
    SqliteStatement& bind(int i, double v);
    SqliteStatement& bind(int i, std::string_view text);
    SqliteStatement& bind_blob(int i, std::string_view bytes);
    SqliteStatement& bind_null(int i);
    SqliteStatement& bind(int i, const std::optional<std::string>& text);

    // True while a row is available; false when done. Throws on error.
    bool step();
    // Runs to completion (for statements without results) and resets.
    void run();
    void reset();

    // Columns are numbered from 0.
    bool is_null(int col) const;
    int64_t column_int(int col) const;
    double column_double(int col) const;
    std::string column_text(int col) const;
    std::string column_blob(int col) const;
    sqlite3_stmt* raw() const { return stmt_; }

private:
    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDb& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDb& db_;
    bool done_ = false;
};

}  // namespace recon
