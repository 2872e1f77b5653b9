// The statistics store in a PostgreSQL database that several servers share.
// A few connections are shared by the answering threads; a connection that
// broke is opened again on its next use.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ReportStore.h"

struct pg_conn;

namespace lumora::server {

class PostgresReportStore : public ReportStore {
 public:
  // Connects (url as libpq takes it: postgresql://user@host:port/db?...) and
  // creates or migrates the schema; throws std::runtime_error.
  PostgresReportStore(std::string url, int connections);
  ~PostgresReportStore() override;
  PostgresReportStore(const PostgresReportStore&) = delete;
  PostgresReportStore& operator=(const PostgresReportStore&) = delete;

  bool AddReport(const StoredReport& report) override;
  void AddUpload(const StoredUpload& upload) override;
  bool HasUpload(const std::string& md5) override;
  long long CountReports() override;
  long long UploadBytesSince(const std::string& column, const std::string& value, long long unixSeconds) override;
  long long TotalUploadBytes() override;
  void AddCounters(const std::map<std::string, long long>& counts) override;
  std::map<std::string, long long> Counters() override;
  int SchemaVersion() override;

 private:
  class Lease;
  struct Result;

  pg_conn* Connect();
  pg_conn* Acquire();
  void Release(pg_conn* connection);
  // Runs one statement with text parameters; retried once on a fresh
  // connection when the connection broke. Throws std::runtime_error.
  Result Run(const std::string& sql, const std::vector<std::string>& params);
  long long Number(const std::string& sql, const std::vector<std::string>& params);
  void Migrate();

  std::string url_;
  int maxConnections_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<pg_conn*> idle_;
  int open_ = 0;
};

}  // namespace lumora::server
