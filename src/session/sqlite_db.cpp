/*
 * Wraps SQLite's C interface so that a failed open, prepare, bind, step or exec becomes a
 * SqliteError carrying the extended code and SQLite's own message. A statement keeps a reference
 * to its SqliteDb to report errors through fail(), so that object must stay in place while the
 * statement lives. A transaction begins in its constructor and rolls back in its destructor unless
 * commit() succeeded, so an exception thrown in between undoes the work done so far.
 */
#include "session/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace recon {

SqliteDb::SqliteDb(const std::string& path, int flags) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the details must be read
        // from it before it is closed. With a null handle only rc is left to describe the error.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        int code = db_ ? sqlite3_extended_errcode(db_) : rc;
        // The destructor does not run when the constructor throws, so the handle is released here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError(code, "no se pudo abrir la base de datos: " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    // A statement that meets another connection's lock keeps trying for up to two seconds before
    // it fails as busy.
    sqlite3_busy_timeout(db_, 2000);
}

SqliteDb::~SqliteDb() { close(); }

SqliteDb::SqliteDb(SqliteDb&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

void SqliteDb::close() {
    // With statements still unfinalized, close_v2 keeps the connection alive until the last of
    // them is finalized.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteDb::fail(int code, std::string_view doing) const {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    int extended = db_ ? sqlite3_extended_errcode(db_) : code;
    throw SqliteError(extended, std::string(doing) + ": " + message);
}

void SqliteDb::exec(const std::string& sql) {
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc, "error de la base de datos");
}

int64_t SqliteDb::query_int(const std::string& sql) {
    // A NULL in the first column also reads as 0.
    SqliteStatement st(*this, sql);
    return st.step() ? st.column_int(0) : 0;
}

std::optional<std::string> SqliteDb::query_text(const std::string& sql) {
    SqliteStatement st(*this, sql);
    // A NULL counts as no value, while an empty text comes back as an empty string.
    if (!st.step() || st.is_null(0)) return std::nullopt;
    return st.column_text(0);
}

SqliteStatement::SqliteStatement(SqliteDb& db, const std::string& sql) : db_(db) {
    // Compiles only the first statement in sql; a text with several needs exec().
    int rc = sqlite3_prepare_v2(db.get(), sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) db.fail(rc, "error de la base de datos");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement& SqliteStatement::bind(int i, int64_t v) {
    int rc = sqlite3_bind_int64(stmt_, i, v);
    if (rc != SQLITE_OK) db_.fail(rc, "error de la base de datos");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, double v) {
    int rc = sqlite3_bind_double(stmt_, i, v);
    if (rc != SQLITE_OK) db_.fail(rc, "error de la base de datos");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may go before step().
    int rc = sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) db_.fail(rc, "error de la base de datos");
    return *this;
}

SqliteStatement& SqliteStatement::bind_blob(int i, std::string_view bytes) {
    // SQLITE_STATIC avoids copying a large file: the bytes must stay alive and unchanged until the
    // statement has run and its binding is cleared or replaced.
    int rc = sqlite3_bind_blob64(stmt_, i, bytes.data(), bytes.size(), SQLITE_STATIC);
    if (rc != SQLITE_OK) db_.fail(rc, "error de la base de datos");
    return *this;
}

SqliteStatement& SqliteStatement::bind_null(int i) {
    int rc = sqlite3_bind_null(stmt_, i);
    if (rc != SQLITE_OK) db_.fail(rc, "error de la base de datos");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int i, const std::optional<std::string>& text) {
    return text ? bind(i, std::string_view(*text)) : bind_null(i);
}

bool SqliteStatement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Ends the failed execution; the error of the step is still there for fail() to read.
    sqlite3_reset(stmt_);
    db_.fail(rc, "error de la base de datos");
}

void SqliteStatement::run() {
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    // A reset alone keeps the old values. Clearing them turns every parameter into NULL, so each
    // must be bound again before the next run.
    sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

int64_t SqliteStatement::column_int(int col) const { return sqlite3_column_int64(stmt_, col); }

double SqliteStatement::column_double(int col) const { return sqlite3_column_double(stmt_, col); }

std::string SqliteStatement::column_text(int col) const {
    // The text is fetched before its length, since fetching may convert the value and change its
    // size in bytes.
    const unsigned char* p = sqlite3_column_text(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::string SqliteStatement::column_blob(int col) const {
    // SQLite gives a null pointer for an empty blob too, so NULL and empty both read as an empty
    // string.
    const void* p = sqlite3_column_blob(stmt_, col);
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// IMMEDIATE takes the write lock now, so a clash with another writer shows here and not halfway
// through the changes.
SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

SqliteTransaction::~SqliteTransaction() {
    // Calls SQLite directly because db_.exec() can throw, which a destructor must not do.
    if (!done_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    db_.exec("COMMIT");
    // Reached only when COMMIT worked; if it throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace recon
