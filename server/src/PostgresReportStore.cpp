/*
 * Keeps reports, upload metadata and counters in PostgreSQL through a small pool of libpq
 * connections. Each public method sends one statement through Run, which leases a connection, runs
 * the statement with text parameters and hands the connection back through Release, where only
 * healthy idle connections return to the pool. The constructor first migrates the schema under a
 * transaction-scoped advisory lock, so servers starting together upgrade it one at a time. Numbers
 * come back as text and Number parses them.
 */
#include "PostgresReportStore.h"

#include <libpq-fe.h>

#include <ctime>
#include <memory>
#include <stdexcept>

#include "SqliteReportStore.h"

namespace lumora::server {
namespace {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};

// Each step takes the schema from one version to the next.
const char* const kMigrations[] = {
    // 1: reports and uploads
    "CREATE TABLE IF NOT EXISTS reports (id BIGSERIAL PRIMARY KEY, received_at BIGINT, endpoint TEXT, type TEXT,"
    " cid TEXT, clid TEXT, softver TEXT, sysver TEXT, dtime TEXT, ctime TEXT, signature TEXT, json TEXT,"
    " deciphered TEXT);"
    "CREATE TABLE IF NOT EXISTS uploads (md5 TEXT PRIMARY KEY, file_name TEXT, file_type TEXT, size BIGINT,"
    " cid TEXT, clid TEXT, softver TEXT, sysver TEXT, path TEXT, received_at BIGINT);",
    // 2: a report is stored once; uploads remember the client's address; counters
    "ALTER TABLE reports ADD COLUMN IF NOT EXISTS report_key TEXT;"
    "CREATE UNIQUE INDEX IF NOT EXISTS reports_by_key ON reports (report_key);"
    "ALTER TABLE uploads ADD COLUMN IF NOT EXISTS address TEXT;"
    "CREATE INDEX IF NOT EXISTS uploads_by_cid ON uploads (cid, received_at);"
    "CREATE INDEX IF NOT EXISTS uploads_by_address ON uploads (address, received_at);"
    "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value BIGINT NOT NULL);",
};
// Ties the step count to kReportSchemaVersion, since Migrate indexes kMigrations by version.
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kReportSchemaVersion);

// Any number; every server takes the same lock while it migrates.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7468201125)";

// Installed as the notice processor so server notices, such as IF NOT EXISTS skips, are dropped
// rather than printed.
void IgnoreNotice(void*, const char*) {}

}  // namespace

struct PostgresReportStore::Result {
  std::unique_ptr<PGresult, ResultDeleter> result;
  PGresult* get() const { return result.get(); }
};

// A connection taken from the pool for one statement.
class PostgresReportStore::Lease {
 public:
  // Acquire may block until a connection frees up and may throw; the destructor hands the
  // connection back even when the statement threw.
  explicit Lease(PostgresReportStore& store) : store_(store), connection_(store.Acquire()) {}
  ~Lease() { store_.Release(connection_); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  pg_conn* get() const { return connection_; }

 private:
  PostgresReportStore& store_;
  pg_conn* connection_;
};

PostgresReportStore::PostgresReportStore(std::string url, int connections)
    : url_(std::move(url)), maxConnections_(std::max(1, connections)) {
  Migrate();
}

PostgresReportStore::~PostgresReportStore() {
  for (pg_conn* c : idle_) PQfinish(c);
}

pg_conn* PostgresReportStore::Connect() {
  // A database that does not answer fails the request within seconds
  // instead of holding an answering thread; a connect_timeout in the URL wins.
  const char* keywords[] = {"connect_timeout", "dbname", nullptr};
  // The final argument 1 makes libpq expand the dbname value as a connection string, so url_
  // supplies host, user and the rest.
  const char* values[] = {"5", url_.c_str(), nullptr};
  pg_conn* c = PQconnectdbParams(keywords, values, 1);
  if (!c || PQstatus(c) != CONNECTION_OK) {
    // The message names the host and the reason, never the password.
    std::string message = c ? PQerrorMessage(c) : "out of memory";
    PQfinish(c);
    throw std::runtime_error("cannot connect to the database: " + message);
  }
  PQsetNoticeProcessor(c, IgnoreNotice, nullptr);
  return c;
}

pg_conn* PostgresReportStore::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  // open_ counts leased and idle connections together, so this waits until a pooled one is free or
  // the pool may still grow.
  released_.wait(lock, [this] { return !idle_.empty() || open_ < maxConnections_; });
  if (!idle_.empty()) {
    pg_conn* c = idle_.back();
    idle_.pop_back();
    return c;
  }
  // The slot is counted before connecting and the lock dropped, so a slow connect does not block
  // other threads while the pool still stays within maxConnections_.
  ++open_;
  lock.unlock();
  try {
    return Connect();
  } catch (...) {
    // A failed connect frees its slot and wakes one waiter, which may then try to connect in turn.
    lock.lock();
    --open_;
    released_.notify_one();
    throw;
  }
}

void PostgresReportStore::Release(pg_conn* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A broken connection, or one left inside a transaction, is closed instead of pooled, which
  // frees its slot for a fresh connection.
  if (PQstatus(connection) == CONNECTION_OK && PQtransactionStatus(connection) == PQTRANS_IDLE) {
    idle_.push_back(connection);
  } else {
    PQfinish(connection);
    --open_;
  }
  released_.notify_one();
}

PostgresReportStore::Result PostgresReportStore::Run(const std::string& sql, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  for (int attempt = 0;; ++attempt) {
    Lease lease(*this);
    Result r{std::unique_ptr<PGresult, ResultDeleter>(PQexecParams(
        lease.get(), sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0))};
    ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
    std::string message = PQerrorMessage(lease.get());
    // Leaving this iteration destroys the lease, and Release closes the broken connection, so the
    // second attempt gets an idle or newly opened one; a second failure, or an error on a live
    // connection, throws.
    if (attempt == 0 && PQstatus(lease.get()) != CONNECTION_OK) continue;  // the server restarted: once more
    throw std::runtime_error("database: " + message);
  }
}

long long PostgresReportStore::Number(const std::string& sql, const std::vector<std::string>& params) {
  Result r = Run(sql, params);
  // No row, or a NULL such as MAX over an empty table gives, counts as 0.
  if (PQntuples(r.get()) < 1 || PQgetisnull(r.get(), 0, 0)) return 0;
  return std::stoll(PQgetvalue(r.get(), 0, 0));
}

void PostgresReportStore::Migrate() {
  // Uses PQexec on one leased connection rather than Run, because every step must share one
  // transaction and a failure must not be retried elsewhere.
  Lease lease(*this);
  auto exec = [&](const std::string& sql) {
    std::unique_ptr<PGresult, ResultDeleter> r(PQexec(lease.get(), sql.c_str()));
    ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw std::runtime_error("database schema: " + std::string(PQerrorMessage(lease.get())));
    return r;
  };
  try {
    exec("BEGIN");
    // Held until COMMIT or ROLLBACK, so a second server waits here and then reads the version the
    // first one wrote.
    exec(kMigrationLock);
    exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    auto r = exec("SELECT COALESCE(MAX(version), 0) FROM schema_version");
    const int version = std::stoi(PQgetvalue(r.get(), 0, 0));
    if (version > kReportSchemaVersion)
      throw std::runtime_error("the database was made by a newer server (schema " + std::to_string(version) + ")");
    // Applies only the missing steps: from version 1 only kMigrations[1] runs, and from 0 both
    // run.
    for (int v = version; v < kReportSchemaVersion; ++v) exec(kMigrations[v]);
    if (version != kReportSchemaVersion) {
      exec("DELETE FROM schema_version");
      exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(kReportSchemaVersion) + ")");
    }
    exec("COMMIT");
  } catch (...) {
    // Ends the transaction so the connection is idle again and Release can pool it; a broken one
    // is closed there instead.
    PQclear(PQexec(lease.get(), "ROLLBACK"));
    throw;
  }
}

int PostgresReportStore::SchemaVersion() {
  return static_cast<int>(Number("SELECT MAX(version) FROM schema_version", {}));
}

bool PostgresReportStore::AddReport(const StoredReport& r) {
  // report_key joins endpoint and signature with a space; with its unique index, a repeat takes
  // the ON CONFLICT DO NOTHING path.
  Result result =
      Run("INSERT INTO reports (endpoint, type, cid, clid, softver, sysver, dtime, ctime, signature, json, deciphered,"
          " report_key, received_at) VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13)"
          " ON CONFLICT (report_key) DO NOTHING",
          {r.endpoint, r.type, r.cid, r.clid, r.softver, r.sysver, r.dtime, r.ctime, r.signature, r.json, r.deciphered,
           r.endpoint + " " + r.signature, std::to_string(std::time(nullptr))});
  // PQcmdTuples gives the inserted row count as text: "1" for a new report and "0" for a repeat.
  return std::string(PQcmdTuples(result.get())) == "1";
}

void PostgresReportStore::AddUpload(const StoredUpload& u) {
  // An upload whose md5 is already known overwrites every other column of its row, received_at
  // included.
  Run("INSERT INTO uploads (md5, file_name, file_type, cid, clid, softver, sysver, path, address, size, received_at)"
      " VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11) ON CONFLICT (md5) DO UPDATE SET file_name = EXCLUDED.file_name,"
      " file_type = EXCLUDED.file_type, cid = EXCLUDED.cid, clid = EXCLUDED.clid, softver = EXCLUDED.softver,"
      " sysver = EXCLUDED.sysver, path = EXCLUDED.path, address = EXCLUDED.address, size = EXCLUDED.size,"
      " received_at = EXCLUDED.received_at",
      {u.md5, u.fileName, u.fileType, u.cid, u.clid, u.softver, u.sysver, u.path, u.address, std::to_string(u.size),
       std::to_string(std::time(nullptr))});
}

bool PostgresReportStore::HasUpload(const std::string& md5) {
  return Number("SELECT COUNT(*) FROM uploads WHERE md5 = $1", {md5}) > 0;
}

long long PostgresReportStore::CountReports() { return Number("SELECT COUNT(*) FROM reports", {}); }

long long PostgresReportStore::UploadBytesSince(const std::string& column, const std::string& value,
                                                long long unixSeconds) {
  // The column name only picks one of two fixed statements and never enters the SQL text; any
  // value other than "cid" selects the address query.
  return Number(column == "cid" ? "SELECT COALESCE(SUM(size), 0) FROM uploads WHERE cid = $1 AND received_at >= $2"
                                : "SELECT COALESCE(SUM(size), 0) FROM uploads WHERE address = $1 AND received_at >= $2",
                {value, std::to_string(unixSeconds)});
}

long long PostgresReportStore::TotalUploadBytes() { return Number("SELECT COALESCE(SUM(size), 0) FROM uploads", {}); }

void PostgresReportStore::AddCounters(const std::map<std::string, long long>& counts) {
  // Each name gets its own upsert outside any transaction, so a failure part way leaves the
  // earlier names added; an existing counter grows, for example 3 plus 2 gives 5.
  for (const auto& [name, value] : counts)
    Run("INSERT INTO counters (name, value) VALUES ($1, $2)"
        " ON CONFLICT (name) DO UPDATE SET value = counters.value + EXCLUDED.value",
        {name, std::to_string(value)});
}

std::map<std::string, long long> PostgresReportStore::Counters() {
  Result r = Run("SELECT name, value FROM counters", {});
  std::map<std::string, long long> out;
  for (int i = 0; i < PQntuples(r.get()); ++i) out[PQgetvalue(r.get(), i, 0)] = std::stoll(PQgetvalue(r.get(), i, 1));
  return out;
}

std::unique_ptr<ReportStore> OpenReportStore(const std::string& database, const std::string& sqlitePath,
                                             int connections) {
  // An empty database setting means the SQLite file at sqlitePath; anything else goes to libpq as
  // the connection URL.
  if (database.empty()) return std::make_unique<SqliteReportStore>(sqlitePath);
  return std::make_unique<PostgresReportStore>(database, connections);
}

}  // namespace lumora::server
