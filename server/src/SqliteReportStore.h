// The statistics store in one SQLite file (the embedded default). Several
// servers may share the file; writers wait for each other.
#pragma once
#include <mutex>
#include <string>

#include "ReportStore.h"

struct sqlite3;

namespace lumora::server {

class SqliteReportStore : public ReportStore {
 public:
  // Opens or creates the database and brings its schema up to date; throws std::runtime_error.
  explicit SqliteReportStore(const std::string& path);
  ~SqliteReportStore() override;
  SqliteReportStore(const SqliteReportStore&) = delete;
  SqliteReportStore& operator=(const SqliteReportStore&) = delete;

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
  void Exec(const char* sql);
  void Migrate();

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace lumora::server
