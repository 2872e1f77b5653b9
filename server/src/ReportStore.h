// Where the statistics API keeps what it accepted: reports (with their marked
// values deciphered), uploaded files' metadata and counters of what it
// refused. SQLite in the data folder by default, or a PostgreSQL database
// that several servers share.
#pragma once
#include <map>
#include <memory>
#include <string>

namespace lumora::server {

struct StoredReport {
  std::string endpoint, type, cid, clid, softver, sysver, dtime, ctime, signature, json, deciphered;
};

struct StoredUpload {
  std::string md5, fileName, fileType, cid, clid, softver, sysver, path;
  long long size = 0;
  std::string address;  // the client's address
};

class ReportStore {
 public:
  virtual ~ReportStore() = default;

  // False when the same report (endpoint and signature) is already stored:
  // a client sending a batch again after a lost answer stores it once.
  virtual bool AddReport(const StoredReport& report) = 0;
  virtual void AddUpload(const StoredUpload& upload) = 0;
  virtual bool HasUpload(const std::string& md5) = 0;
  virtual long long CountReports() = 0;
  // Bytes uploaded since unixSeconds by one client: column is "cid" or "address".
  virtual long long UploadBytesSince(const std::string& column, const std::string& value, long long unixSeconds) = 0;
  virtual long long TotalUploadBytes() = 0;
  // Adds to the named counters.
  virtual void AddCounters(const std::map<std::string, long long>& counts) = 0;
  virtual std::map<std::string, long long> Counters() = 0;
  virtual int SchemaVersion() = 0;
};

// The schema version this build creates and migrates to.
constexpr int kReportSchemaVersion = 2;

// The store a --database setting names: empty for the SQLite file sqlitePath,
// a postgresql:// URL for PostgreSQL (connections shared by the answering
// threads). Creates or migrates the schema; throws std::runtime_error.
std::unique_ptr<ReportStore> OpenReportStore(const std::string& database, const std::string& sqlitePath,
                                             int connections);

}  // namespace lumora::server
