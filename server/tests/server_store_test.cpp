// The statistics store against both back ends: the SQLite file and a real
// PostgreSQL cluster this program starts; two servers sharing one database
// under concurrent reports.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "PostgresCluster.h"
#include "PostgresReportStore.h"
#include "SqliteReportStore.h"
#include "StatsCrypto.h"
#include "TestHttp.h"
#include "testsupport/reference_server.h"

using namespace lumora::servertest;
using lumora::server::PostgresReportStore;
using lumora::server::ReportStore;
using lumora::server::SqliteReportStore;
using lumora::testing::ReferenceServer;
using lumora::testing::ReferenceServerOptions;

namespace {

// The single PostgreSQL cluster for every test in this program. The environment below creates it
// before any test runs and deletes it after the last one.
PostgresCluster* cluster = nullptr;

class ClusterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { cluster = new PostgresCluster(); }
  void TearDown() override {
    delete cluster;
    cluster = nullptr;
  }
};
// Registering at namespace scope makes the environment run. Google Test takes ownership of the
// object; the returned pointer is kept only so the call happens.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);

const std::string kForm = "application/x-www-form-urlencoded";

// The parameter names the back end: "sqlite" or "postgresql".
class StatisticsStore : public ::testing::TestWithParam<const char*> {
 protected:
  // The server's own store, opened by the test as a second user.
  std::unique_ptr<ReportStore> Open(const ReferenceServer& server, const std::string& url) {
    // An empty URL means the SQLite back end, whose file is reports.db in the server's data
    // folder. Otherwise the test connects to the same PostgreSQL database the server was given.
    if (url.empty()) return std::make_unique<SqliteReportStore>(server.DataDir() + "/reports.db");
    return std::make_unique<PostgresReportStore>(url, 1);
  }
};

struct ReportCase {
  const char* name;
  const char* endpoint;
  ReportForm form;
  // When rawForm is non-empty it is posted as it stands, so a request can lack fields a signed
  // form would have.
  std::string rawForm;  // instead of the signed form
  int retCode;
  // The expected change in CountReports caused by this one request.
  long long stored;  // rows added
};

TEST_P(StatisticsStore, ReportsTableAndCounters) {
  const std::string backend = GetParam();
  // The process id in the database name keeps concurrent runs apart. The SQLite case leaves the
  // URL empty and uses the server's own file.
  const std::string url = backend == "postgresql" ? cluster->Url("table_" + std::to_string(::getpid())) : "";
  ReferenceServerOptions options;
  if (!url.empty()) options.extraArgs = {"--database", url};
  ReferenceServer server(options);
  // The store is opened after the server has started, so the schema already exists and
  // SchemaVersion must match the current version.
  auto store = Open(server, url);
  EXPECT_EQ(store->SchemaVersion(), lumora::server::kReportSchemaVersion);

  ReportForm tampered;
  tampered.tamper = true;
  ReportForm longCid;
  longCid.cid = std::string(2000, 'c');
  ReportForm notObject;
  notObject.json = "[1]";
  ReportForm other;
  other.dtime = "1700000000999";
  // Resending the same report is acknowledged with ret_code 0 but adds no row. The same signed
  // fields sent to another endpoint are stored again, so the endpoint is part of what makes a
  // report unique. A different dtime counts as a new report.
  const ReportCase cases[] = {
      {"accepted", "api/operation", {}, "", 0, 1},
      {"the same report again", "api/operation", {}, "", 0, 0},
      {"the same signed fields as a suggestion", "api/userSuggest", {}, "", 0, 1},
      {"another report", "api/operation", other, "", 0, 1},
      {"tampered json", "api/operation", tampered, "", 403, 0},
      {"without signature", "api/operation", {}, "type=1&json=%7B%7D", 400, 0},
      {"json not an object", "api/operation", notObject, "", 400, 0},
      {"cid too long to sign", "api/operation", longCid, "", 403, 0},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const long long before = store->CountReports();
    Answer a = Request(server.Port(), "POST", std::string("/") + c.endpoint, {},
                       c.rawForm.empty() ? SignedReport(c.form) : c.rawForm, kForm);
    // Every answer is HTTP 200, even for a refusal; the outcome travels in ret_code.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.json["ret_code"].asInt(), c.retCode) << a.body;
    EXPECT_EQ(store->CountReports() - before, c.stored);
  }

  Json::Value counters;
  ASSERT_TRUE(ParseJson(server.Get("_control/status").body, counters));
  counters = counters["counters"];
  // The counts follow from the cases: 3 accepted (first, suggestion, other dtime), 1 duplicate, 1
  // bad signature (tampered), 2 malformed (unsigned, non-object JSON), and 1 out of bounds (the
  // 2000-character cid, answered 403).
  EXPECT_EQ(counters["reports_accepted"].asInt(), 3);
  EXPECT_EQ(counters["reports_duplicate"].asInt(), 1);
  EXPECT_EQ(counters["reports_bad_signature"].asInt(), 1);
  EXPECT_EQ(counters["reports_malformed"].asInt(), 2);
  EXPECT_EQ(counters["reports_out_of_bounds"].asInt(), 1);

  // An upload's metadata lands in the same store.
  const std::string content = "crash dump bytes";
  const std::string md5 = lumora::server::Md5Hex(content);
  // A multipart body with boundary "B" and three parts: cid, filemd5 holding the MD5 of the
  // content, and the file itself.
  const std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"cid\"\r\n\r\nCID-TEST\r\n--B\r\n"
      "Content-Disposition: form-data; name=\"filemd5\"\r\n\r\n" +
      md5 + "\r\n--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"d.dmp\"\r\n\r\n" + content +
      "\r\n--B--\r\n";
  Answer up = Request(server.Port(), "POST", "/api/upload", {}, body, "multipart/form-data; boundary=B");
  EXPECT_EQ(up.json["ret_code"].asInt(), 0) << up.body;
  EXPECT_TRUE(store->HasUpload(md5));
  EXPECT_EQ(store->TotalUploadBytes(), static_cast<long long>(content.size()));
  EXPECT_EQ(store->UploadBytesSince("cid", "CID-TEST", 0), static_cast<long long>(content.size()));
  EXPECT_EQ(store->UploadBytesSince("address", "127.0.0.1", 0), static_cast<long long>(content.size()));
}

// Each TEST_P above runs once per back end.
INSTANTIATE_TEST_SUITE_P(Backends, StatisticsStore, ::testing::Values("sqlite", "postgresql"));

// Two servers write to one database; every report is sent to both (a client
// retrying through the other server): each is stored exactly once.
TEST(SharedDatabase, TwoServersLoseAndDuplicateNothing) {
  const std::string url = cluster->Url("shared_" + std::to_string(::getpid()));
  ReferenceServerOptions options;
  options.extraArgs = {"--database", url};
  // Both servers get the same database URL, so they share one set of tables.
  ReferenceServer a(options), b(options);
  // 6 threads × 60 reports gives 360 distinct reports. Each is posted to both servers, so there
  // are 720 requests, and 360 of them must be recognised as duplicates.
  constexpr int kThreads = 6, kReports = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kReports; ++i) {
        ReportForm f;
        f.cid = "CID-" + std::to_string(t);
        // With i below 60, t * 1000 + i never collides between threads. Every report also has its
        // own cid and dtime pair.
        f.dtime = std::to_string(1700000000000LL + t * 1000 + i);
        f.json = "{\"n\":" + std::to_string(i) + "}";
        const std::string form = SignedReport(f);
        // The order alternates with i, so each server sees first copies as well as repeats.
        for (ReferenceServer* server : {(i % 2) ? &a : &b, (i % 2) ? &b : &a}) {
          try {
            // A duplicate is answered with ret_code 0 too, so any non-zero code, or a request that
            // throws, counts as a failure.
            if (Request(server->Port(), "POST", "/api/operation", {}, form, kForm).json["ret_code"].asInt() != 0)
              ++failures;
          } catch (const std::exception&) {
            ++failures;
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Stopping flushes each server's counts.
  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
  // A separate connection reads the result only after both servers have stopped.
  PostgresReportStore store(url, 1);
  EXPECT_EQ(store.CountReports(), kThreads * kReports);
  auto counters = store.Counters();
  EXPECT_EQ(counters["reports_accepted"], kThreads * kReports);
  EXPECT_EQ(counters["reports_duplicate"], kThreads * kReports);
}

// A database made by the previous server (no version table, no report key)
// is taken over as it is: its rows stay, and the new columns are added.
TEST(SharedDatabase, OlderSqliteFileIsMigrated) {
  const char* root = std::getenv("LUMORA_TEST_DATA");
  const std::string path =
      std::string(root && *root ? root : "/tmp") + "/server-store-old-" + std::to_string(::getpid()) + ".db";
  // Clears any file left by an earlier run with the same process id, so the old schema is created
  // fresh.
  std::remove(path.c_str());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The old layout has no version table. The two inserted rows are identical in endpoint and
    // signature, so migration has to keep duplicates that already exist; the count of 2 below
    // checks that.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE reports (id INTEGER PRIMARY KEY, received_at INTEGER, endpoint TEXT, type TEXT,"
                     " cid TEXT, clid TEXT, softver TEXT, sysver TEXT, dtime TEXT, ctime TEXT, signature TEXT,"
                     " json TEXT, deciphered TEXT);"
                     "CREATE TABLE uploads (md5 TEXT PRIMARY KEY, file_name TEXT, file_type TEXT, size INTEGER,"
                     " cid TEXT, clid TEXT, softver TEXT, sysver TEXT, path TEXT, received_at INTEGER);"
                     "INSERT INTO reports (endpoint, signature) VALUES ('api/operation', 'S');"
                     "INSERT INTO reports (endpoint, signature) VALUES ('api/operation', 'S');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
  }
  SqliteReportStore store(path);
  EXPECT_EQ(store.SchemaVersion(), lumora::server::kReportSchemaVersion);
  EXPECT_EQ(store.CountReports(), 2);
  lumora::server::StoredReport r{"api/operation", "1", "C", "", "", "", "1", "1", "S", "{}", "{}"};
  // The first insert of a new report succeeds and the identical second one is rejected, so the
  // migrated file now enforces uniqueness for new rows.
  EXPECT_TRUE(store.AddReport(r));
  EXPECT_FALSE(store.AddReport(r));
  EXPECT_EQ(store.CountReports(), 3);
  std::remove(path.c_str());
}

}  // namespace
