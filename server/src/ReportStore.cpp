/*
 * Keeps reports and upload metadata in an SQLite file through one connection opened in full-mutex
 * mode. Each method takes mutex_, prepares its statement, binds text values through BindTexts and
 * numbers one by one, and steps it; Statement finalizes the statement on every exit path. The
 * constructor opens or creates the file and both tables, so it must succeed before any other call.
 */
#include "ReportStore.h"

#include <sqlite3.h>

#include <ctime>
#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace lumora::server {
namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
  return Statement(stmt);
}

// Binds from index 1 in list order; SQLITE_TRANSIENT makes SQLite copy the bytes, and passing the
// size keeps any embedded NUL bytes.
void BindTexts(sqlite3_stmt* stmt, std::initializer_list<const std::string*> values) {
  int i = 1;
  for (const std::string* v : values)
    sqlite3_bind_text(stmt, i++, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
}

void StepDone(sqlite3* db, sqlite3_stmt* stmt) {
  if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db));
}

}  // namespace

ReportStore::ReportStore(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 may still hand back a connection on failure, so its message is read first
    // and the connection closed before the throw.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + path + ": " + message);
  }
  // Several servers may share one data folder.
  sqlite3_busy_timeout(db_, 10000);
  // Best effort: another server holding the file may keep the old journal mode.
  sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  Exec(
      "CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY, received_at INTEGER, endpoint TEXT, type TEXT,"
      " cid TEXT, clid TEXT, softver TEXT, sysver TEXT, dtime TEXT, ctime TEXT, signature TEXT, json TEXT,"
      " deciphered TEXT)");
  Exec(
      "CREATE TABLE IF NOT EXISTS uploads (md5 TEXT PRIMARY KEY, file_name TEXT, file_type TEXT, size INTEGER,"
      " cid TEXT, clid TEXT, softver TEXT, sysver TEXT, path TEXT, received_at INTEGER)");
}

ReportStore::~ReportStore() { sqlite3_close(db_); }

void ReportStore::Exec(const char* sql) {
  char* error = nullptr;
  // sqlite3_exec allocates the message, so it is freed before throwing.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

void ReportStore::AddReport(const StoredReport& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_,
                           "INSERT INTO reports (endpoint, type, cid, clid, softver, sysver, dtime, ctime, signature,"
                           " json, deciphered, received_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
  BindTexts(stmt.get(), {&r.endpoint, &r.type, &r.cid, &r.clid, &r.softver, &r.sysver, &r.dtime, &r.ctime, &r.signature,
                         &r.json, &r.deciphered});
  // Parameter 12 is received_at, after the eleven texts bound above, in Unix seconds.
  sqlite3_bind_int64(stmt.get(), 12, static_cast<sqlite3_int64>(std::time(nullptr)));
  StepDone(db_, stmt.get());
}

void ReportStore::AddUpload(const StoredUpload& u) {
  std::lock_guard<std::mutex> lock(mutex_);
  // INSERT OR REPLACE keyed by md5: a second upload of the same file replaces the whole row; the
  // client's address has no column here.
  Statement stmt = Prepare(db_,
                           "INSERT OR REPLACE INTO uploads (md5, file_name, file_type, cid, clid, softver, sysver,"
                           " path, size, received_at) VALUES (?,?,?,?,?,?,?,?,?,?)");
  BindTexts(stmt.get(), {&u.md5, &u.fileName, &u.fileType, &u.cid, &u.clid, &u.softver, &u.sysver, &u.path});
  sqlite3_bind_int64(stmt.get(), 9, static_cast<sqlite3_int64>(u.size));
  sqlite3_bind_int64(stmt.get(), 10, static_cast<sqlite3_int64>(std::time(nullptr)));
  StepDone(db_, stmt.get());
}

bool ReportStore::HasUpload(const std::string& md5) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_, "SELECT 1 FROM uploads WHERE md5 = ?");
  BindTexts(stmt.get(), {&md5});
  // True only when the step yields a row.
  return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

long long ReportStore::CountReports() {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_, "SELECT COUNT(*) FROM reports");
  // COUNT yields one row; the 0 covers a step that yields none.
  return sqlite3_step(stmt.get()) == SQLITE_ROW ? sqlite3_column_int64(stmt.get(), 0) : 0;
}

}  // namespace lumora::server
