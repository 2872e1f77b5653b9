// SQLite file of everything the statistics API accepted: reports (with their
// marked values deciphered), suggestions and uploaded files.
#pragma once
#include <mutex>
#include <string>

struct sqlite3;

namespace lumora::server {

struct StoredReport {
  std::string endpoint, type, cid, clid, softver, sysver, dtime, ctime, signature, json, deciphered;
};

struct StoredUpload {
  std::string md5, fileName, fileType, cid, clid, softver, sysver, path;
  long long size = 0;
};

class ReportStore {
 public:
  // Opens or creates the database; throws std::runtime_error on failure.
  explicit ReportStore(const std::string& path);
  ~ReportStore();
  ReportStore(const ReportStore&) = delete;
  ReportStore& operator=(const ReportStore&) = delete;

  void AddReport(const StoredReport& report);
  void AddUpload(const StoredUpload& upload);
  bool HasUpload(const std::string& md5);
  long long CountReports();

 private:
  void Exec(const char* sql);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace lumora::server
