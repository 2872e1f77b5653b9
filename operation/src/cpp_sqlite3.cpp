/*
 * Implements the SQLite wrappers. CppSQLite3DB owns a connection and turns each call into prepare,
 * bind and step. execDML finalizes its statement at once, while execQuery hands the
 * already-stepped statement to a CppSQLite3Query. That query owns the statement and finalizes it
 * when destroyed or moved over. Every failure becomes a CppSQLite3Exception carrying SQLite's code
 * and message, or kWrapperError for misuse the wrapper detects itself. A query keeps the
 * connection's raw handle only to read error text.
 */
#include "cpp_sqlite3.h"

namespace operation {

CppSQLite3Exception::CppSQLite3Exception(int code, const std::string& text) : code_(code) {
  // For example, code SQLITE_BUSY with text "database is locked" gives "SQLITE_BUSY[5]: database
  // is locked".
  message_ = std::string(ErrorCodeAsString(code)) + "[" + std::to_string(code) + "]: " + text;
}

const char* CppSQLite3Exception::ErrorCodeAsString(int code) {
  // Only primary result codes are named here. An extended code, which carries extra high bits,
  // matches no case and reads as UNKNOWN_ERROR.
  switch (code) {
    case SQLITE_OK: return "SQLITE_OK";
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
    case SQLITE_PERM: return "SQLITE_PERM";
    case SQLITE_ABORT: return "SQLITE_ABORT";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY: return "SQLITE_EMPTY";
    case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_NOLFS: return "SQLITE_NOLFS";
    case SQLITE_AUTH: return "SQLITE_AUTH";
    case SQLITE_FORMAT: return "SQLITE_FORMAT";
    case SQLITE_RANGE: return "SQLITE_RANGE";
    case SQLITE_NOTADB: return "SQLITE_NOTADB";
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case kWrapperError: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
  }
}

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool eof)
    : db_(db), statement_(statement), eof_(eof), columns_(sqlite3_column_count(statement)) {}

CppSQLite3Query::~CppSQLite3Query() { finalize(); }

// Members start at their defaults, so finalize() inside the assignment sees a null statement and
// does nothing.
CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept { *this = std::move(other); }

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
  if (this != &other) {
    // This object's own statement is finalized first so it is not leaked when replaced.
    finalize();
    db_ = other.db_;
    statement_ = other.statement_;
    eof_ = other.eof_;
    columns_ = other.columns_;
    // The source gives up ownership and reads as exhausted, so its destructor does not finalize
    // the moved statement.
    other.statement_ = nullptr;
    other.eof_ = true;
  }
  return *this;
}

void CppSQLite3Query::finalize() {
  if (statement_) sqlite3_finalize(statement_);
  statement_ = nullptr;
}

void CppSQLite3Query::nextRow() {
  // A finalized or moved-from query has no statement, so stepping it throws instead of calling
  // SQLite.
  if (!statement_) throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError, "Null Virtual Machine pointer");
  int rc = sqlite3_step(statement_);
  if (rc == SQLITE_DONE) {
    eof_ = true;
  } else if (rc != SQLITE_ROW) {
    // The message is copied before finalize, since finalizing can change what sqlite3_errmsg
    // reports.
    std::string text = sqlite3_errmsg(db_);
    finalize();
    eof_ = true;
    throw CppSQLite3Exception(rc, text);
  }
}

void CppSQLite3Query::CheckField(int field) const {
  if (!statement_) throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError, "Null Virtual Machine pointer");
  // columns_ is read once at construction, so valid indices run from 0 to columns_ - 1.
  if (field < 0 || field >= columns_)
    throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError, "Invalid field index requested");
}

std::string CppSQLite3Query::getStringField(int field) const {
  CheckField(field);
  const unsigned char* text = sqlite3_column_text(statement_, field);
  // A NULL column yields a null pointer and reads as empty text.
  if (!text) return {};
  // The length comes from sqlite3_column_bytes, called after sqlite3_column_text, so embedded zero
  // bytes are kept.
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement_, field)));
}

long long CppSQLite3Query::getIntField(int field) const {
  CheckField(field);
  return sqlite3_column_int64(statement_, field);
}

CppSQLite3DB::~CppSQLite3DB() { close(); }

void CppSQLite3DB::open(const std::string& fileName, int busyTimeoutMs) {
  // Opening always closes any current connection first.
  close();
  int rc = sqlite3_open_v2(fileName.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even on failure, so its message is read before close
    // releases it. A null handle means no handle could be allocated.
    std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
    close();
    throw CppSQLite3Exception(rc, text);
  }
  // A statement waits up to busyTimeoutMs for a lock held elsewhere before failing with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db_, busyTimeoutMs);
}

void CppSQLite3DB::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void CppSQLite3DB::Throw(int code) { throw CppSQLite3Exception(code, db_ ? sqlite3_errmsg(db_) : ""); }

sqlite3_stmt* CppSQLite3DB::Prepare(const std::string& sql, const std::vector<SqlParam>& params) {
  if (!db_) throw CppSQLite3Exception(CppSQLite3Exception::kWrapperError, "Database not open");
  sqlite3_stmt* statement = nullptr;
  // Only the first statement in sql is compiled, because no tail pointer is requested. Any text
  // after it is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) Throw(rc);
  for (size_t i = 0; i < params.size(); ++i) {
    const SqlParam& p = params[i];
    // SQLite parameters are 1-based, so params[0] binds to the first "?".
    int index = static_cast<int>(i) + 1;
    rc = p.isInteger
             ? sqlite3_bind_int64(statement, index, p.integer)
             : sqlite3_bind_text(statement, index, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) {
      // The statement is finalized before throwing so a failed bind does not leak it.
      sqlite3_finalize(statement);
      Throw(rc);
    }
  }
  return statement;
}

int CppSQLite3DB::execDML(const std::string& sql, const std::vector<SqlParam>& params) {
  sqlite3_stmt* statement = Prepare(sql, params);
  int rc = sqlite3_step(statement);
  sqlite3_finalize(statement);
  // A ROW result counts as success. Only one step runs, so any further rows are not walked.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) Throw(rc);
  // Gives the rows changed by the most recent insert, update or delete on this connection.
  return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::execQuery(const std::string& sql, const std::vector<SqlParam>& params) {
  sqlite3_stmt* statement = Prepare(sql, params);
  int rc = sqlite3_step(statement);
  // In both cases the statement's ownership passes to the returned query.
  if (rc == SQLITE_DONE) return CppSQLite3Query(db_, statement, true);
  if (rc == SQLITE_ROW) return CppSQLite3Query(db_, statement, false);
  sqlite3_finalize(statement);
  Throw(rc);
}

}  // namespace operation
