/*
 * Keeps reports, upload metadata and named counters in one SQLite file through a single
 * connection. The connection is opened in serialized mode, and each query method also holds mutex_
 * across its prepare, bind and step, which keeps sqlite3_changes tied to the insert just made. On
 * open, Migrate brings the schema up to kReportSchemaVersion inside a write transaction, so
 * servers sharing a data folder do not migrate twice. Statements are prepared on each call and
 * finalized by the Statement handle when it leaves scope.
 */
#include "SqliteReportStore.h"

#include <sqlite3.h>

#include <ctime>
#include <initializer_list>
#include <memory>
#include <stdexcept>

namespace lumora::server {
namespace {

// Statement finalizes its statement on every way out, including the exceptions thrown by the
// helpers below.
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

// Binds the strings to parameters 1, 2, ... in list order. SQLITE_TRANSIENT makes SQLite copy each
// one, so a local such as AddReport's key need only live until the bind. Callers bind any integer
// parameters after the texts, at the next index.
void BindTexts(sqlite3_stmt* stmt, std::initializer_list<const std::string*> values) {
  int i = 1;
  for (const std::string* v : values)
    sqlite3_bind_text(stmt, i++, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
}

// For statements that return no rows; a row or an error counts as failure.
void StepDone(sqlite3* db, sqlite3_stmt* stmt) {
  if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db));
}

// Reads column 0 of the first row. No row gives 0, and a NULL, such as MAX over an empty
// schema_version, also reads as 0, which Migrate relies on.
long long SingleNumber(sqlite3* db, sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return sqlite3_column_int64(stmt, 0);
  if (rc == SQLITE_DONE) return 0;
  throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db));
}

// Each step takes the schema from one version to the next.
const char* const kMigrations[] = {
    // 1: reports and uploads
    "CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY, received_at INTEGER, endpoint TEXT, type TEXT,"
    " cid TEXT, clid TEXT, softver TEXT, sysver TEXT, dtime TEXT, ctime TEXT, signature TEXT, json TEXT,"
    " deciphered TEXT);"
    "CREATE TABLE IF NOT EXISTS uploads (md5 TEXT PRIMARY KEY, file_name TEXT, file_type TEXT, size INTEGER,"
    " cid TEXT, clid TEXT, softver TEXT, sysver TEXT, path TEXT, received_at INTEGER);",
    // 2: a report is stored once; uploads remember the client's address; counters
    "ALTER TABLE reports ADD COLUMN report_key TEXT;"
    "CREATE UNIQUE INDEX IF NOT EXISTS reports_by_key ON reports (report_key);"
    "ALTER TABLE uploads ADD COLUMN address TEXT;"
    "CREATE INDEX IF NOT EXISTS uploads_by_cid ON uploads (cid, received_at);"
    "CREATE INDEX IF NOT EXISTS uploads_by_address ON uploads (address, received_at);"
    "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);",
};
// kMigrations[v] takes the schema from version v to v+1, so the array length must equal
// kReportSchemaVersion, the version Migrate records.
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kReportSchemaVersion);

}  // namespace

SqliteReportStore::SqliteReportStore(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open may still leave a handle in db_ that carries the error text and must be
    // closed; a null db_ means SQLite could not allocate one.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + path + ": " + message);
  }
  // Several servers may share one data folder.
  sqlite3_busy_timeout(db_, 10000);
  // Best effort: another server holding the file may keep the old journal mode.
  sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // With the write-ahead log this keeps the file sound; a power cut may lose the last moments.
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  // A constructor that throws runs no destructor, so the handle is closed here before rethrowing.
  try {
    Migrate();
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

SqliteReportStore::~SqliteReportStore() { sqlite3_close(db_); }

void SqliteReportStore::Exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

void SqliteReportStore::Migrate() {
  // One server migrates; the others wait for the write lock and find the work done.
  Exec("BEGIN IMMEDIATE");
  try {
    Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    Statement read = Prepare(db_, "SELECT MAX(version) FROM schema_version");
    int version = static_cast<int>(SingleNumber(db_, read.get()));
    read.reset();
    // Worked cases: a new file reads 0 and runs both steps; a file from before the version table
    // has a reports table, is treated as 1 and runs only step 2; a file at 2 runs nothing and its
    // version row is left alone.
    if (version == 0) {
      // A file from before the version table has the reports table of version 1.
      Statement old = Prepare(db_, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='reports'");
      if (SingleNumber(db_, old.get()) > 0) version = 1;
    }
    if (version > kReportSchemaVersion)
      throw std::runtime_error("the database was made by a newer server (schema " + std::to_string(version) + ")");
    for (int v = version; v < kReportSchemaVersion; ++v) Exec(kMigrations[v]);
    // schema_version keeps a single row, rewritten only when a step ran.
    if (version != kReportSchemaVersion) {
      Exec("DELETE FROM schema_version");
      Exec(("INSERT INTO schema_version (version) VALUES (" + std::to_string(kReportSchemaVersion) + ")").c_str());
    }
    Exec("COMMIT");
  } catch (...) {
    // The result of ROLLBACK is ignored so that the original exception is the one rethrown.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

int SqliteReportStore::SchemaVersion() {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_, "SELECT MAX(version) FROM schema_version");
  return static_cast<int>(SingleNumber(db_, stmt.get()));
}

bool SqliteReportStore::AddReport(const StoredReport& r) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_,
                           "INSERT INTO reports (endpoint, type, cid, clid, softver, sysver, dtime, ctime, signature,"
                           " json, deciphered, report_key, received_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"
                           " ON CONFLICT (report_key) DO NOTHING");
  // Duplicates are found by endpoint and signature together: the same signature sent to two
  // endpoints gives two rows, and the same pair again gives none.
  const std::string key = r.endpoint + " " + r.signature;
  BindTexts(stmt.get(), {&r.endpoint, &r.type, &r.cid, &r.clid, &r.softver, &r.sysver, &r.dtime, &r.ctime, &r.signature,
                         &r.json, &r.deciphered, &key});
  // Parameter 13 is received_at, the receive time in Unix seconds, after the twelve texts.
  sqlite3_bind_int64(stmt.get(), 13, static_cast<sqlite3_int64>(std::time(nullptr)));
  StepDone(db_, stmt.get());
  // sqlite3_changes is 0 when ON CONFLICT skipped the row, so false means the report was already
  // stored.
  return sqlite3_changes(db_) > 0;
}

void SqliteReportStore::AddUpload(const StoredUpload& u) {
  std::lock_guard<std::mutex> lock(mutex_);
  // md5 is the primary key, so an upload with a known md5 replaces the earlier row, including its
  // size and received_at.
  Statement stmt = Prepare(db_,
                           "INSERT OR REPLACE INTO uploads (md5, file_name, file_type, cid, clid, softver, sysver,"
                           " path, address, size, received_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
  BindTexts(stmt.get(),
            {&u.md5, &u.fileName, &u.fileType, &u.cid, &u.clid, &u.softver, &u.sysver, &u.path, &u.address});
  sqlite3_bind_int64(stmt.get(), 10, static_cast<sqlite3_int64>(u.size));
  sqlite3_bind_int64(stmt.get(), 11, static_cast<sqlite3_int64>(std::time(nullptr)));
  StepDone(db_, stmt.get());
}

bool SqliteReportStore::HasUpload(const std::string& md5) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_, "SELECT 1 FROM uploads WHERE md5 = ?");
  BindTexts(stmt.get(), {&md5});
  // Any row means the upload is known; a step error reads the same as absent.
  return sqlite3_step(stmt.get()) == SQLITE_ROW;
}

long long SqliteReportStore::CountReports() {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_, "SELECT COUNT(*) FROM reports");
  return SingleNumber(db_, stmt.get());
}

long long SqliteReportStore::UploadBytesSince(const std::string& column, const std::string& value,
                                              long long unixSeconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The column name only picks the query text: "cid" filters by cid and any other value by
  // address, while the value itself is bound, not spliced into the SQL.
  Statement stmt = Prepare(
      db_, column == "cid" ? "SELECT COALESCE(SUM(size), 0) FROM uploads WHERE cid = ? AND received_at >= ?"
                           : "SELECT COALESCE(SUM(size), 0) FROM uploads WHERE address = ? AND received_at >= ?");
  BindTexts(stmt.get(), {&value});
  // Sums the sizes received at or after unixSeconds; with no matching rows, COALESCE gives 0.
  sqlite3_bind_int64(stmt.get(), 2, static_cast<sqlite3_int64>(unixSeconds));
  return SingleNumber(db_, stmt.get());
}

long long SqliteReportStore::TotalUploadBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_, "SELECT COALESCE(SUM(size), 0) FROM uploads");
  return SingleNumber(db_, stmt.get());
}

void SqliteReportStore::AddCounters(const std::map<std::string, long long>& counts) {
  // An empty map returns before taking the lock or opening a transaction.
  if (counts.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // All counts go in one transaction, so a failure leaves none of them applied.
  Exec("BEGIN IMMEDIATE");
  try {
    Statement stmt = Prepare(db_,
                             "INSERT INTO counters (name, value) VALUES (?, ?)"
                             " ON CONFLICT (name) DO UPDATE SET value = value + excluded.value");
    for (const auto& [name, value] : counts) {
      // The statement is reset before each rebinding so that it can be stepped again.
      sqlite3_reset(stmt.get());
      BindTexts(stmt.get(), {&name});
      sqlite3_bind_int64(stmt.get(), 2, static_cast<sqlite3_int64>(value));
      StepDone(db_, stmt.get());
    }
    stmt.reset();
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::map<std::string, long long> SqliteReportStore::Counters() {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement stmt = Prepare(db_, "SELECT name, value FROM counters");
  std::map<std::string, long long> out;
  // Rows are read until a step returns no row; an error ends the loop with what was read so far.
  while (sqlite3_step(stmt.get()) == SQLITE_ROW)
    out[reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0))] = sqlite3_column_int64(stmt.get(), 1);
  return out;
}

}  // namespace lumora::server
