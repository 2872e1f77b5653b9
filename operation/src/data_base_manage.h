// Offline report queue: report bodies the server did not accept are kept in
// "Data/Operation.db" (table Operation) and sent again after the next
// synchronisation. Writes are queued and run in order by the statement runner.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cpp_sqlite3.h"

namespace operation {

class OperationLog;

struct SqlStatement {
  std::string sql;
  std::vector<SqlParam> params;
};

class CDataBaseManage {
 public:
  // Posts one stored body (with its stored time) and returns the answer text.
  using ResendFunction = std::function<std::string(const std::string& body, const std::string& dataTime)>;
  using StopFunction = std::function<bool()>;

  CDataBaseManage(std::string programDirectory, OperationLog& log);
  ~CDataBaseManage();
  CDataBaseManage(const CDataBaseManage&) = delete;
  CDataBaseManage& operator=(const CDataBaseManage&) = delete;

  // Opens the database and starts the runner, once; false when it cannot be
  // opened. Rows stored before Init are written when Init has run or at Stop.
  bool OpenOnce();
  // OpenOnce, then re-sends stored rows (deleting those answered 0) and sets
  // the ready flag. False when the database cannot be opened.
  bool Init(const ResendFunction& resend, const StopFunction& stopping);
  void CreateTable();
  // Queues an insert of one row with the current time.
  void Store(const std::string& body);
  void QueueStatement(SqlStatement statement);
  // Runs what is still queued, then ends the runner and closes the database.
  void Stop();

  std::string FilePath() const { return file_; }
  bool IsOpen() const { return opened_; }
  // The errno-style reason of the last open or write of the queue that
  // failed (ENOSPC, EACCES, EIO, ...), 0 when none has failed.
  int WriteError() const { return writeError_; }
  size_t PendingStatements() const;

 private:
  void Open();
  void Resend(const ResendFunction& resend, const StopFunction& stopping);
  void RunStatements();
  void Execute(const SqlStatement& statement);

  std::string folder_;
  std::string file_;
  OperationLog& log_;
  CppSQLite3DB db_;
  std::atomic<bool> opened_{false};
  std::atomic<int> writeError_{0};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<SqlStatement> statements_;
  bool ready_ = false;
  bool stop_ = false;
  std::thread runner_;
};

}  // namespace operation
