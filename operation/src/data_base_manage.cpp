/*
 * Keeps unsent report bodies in an SQLite table and runs every write on one background thread.
 * OpenOnce creates the Data folder, opens the file and starts RunStatements. Store, Resend and
 * QueueStatement only append SqlStatement items to a mutex-guarded deque. The runner drains that
 * deque in order once Init has set ready_ or Stop has set stop_. Stop joins the runner after the
 * drain and then closes the connection. Failures are logged and summarised in writeError_ for the
 * host.
 */
#include "data_base_manage.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "http_comm.h"
#include "platform/private_file.h"
#include "operation_log.h"

namespace operation {

namespace {

// What an SQLite failure means for the folder, in errno's words.
int WriteErrorOf(int sqliteCode) {
  // Masking with 0xff reduces an extended SQLite code to its primary code before mapping.
  switch (sqliteCode & 0xff) {
    case SQLITE_FULL: return ENOSPC;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return EACCES;
    case SQLITE_ERROR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    // Callers store only non-zero results, so returning 0 leaves any earlier writeError_ in place.
    case SQLITE_CONSTRAINT: return 0;  // not the disk's fault
    default: return EIO;
  }
}

}  // namespace

CDataBaseManage::CDataBaseManage(std::string programDirectory, OperationLog& log)
    : folder_(programDirectory + "/Data"), file_(folder_ + "/Operation.db"), log_(log) {}

CDataBaseManage::~CDataBaseManage() { Stop(); }

void CDataBaseManage::Open() {
  // The queue holds the machine's reports: its user's alone (SQLite gives
  // its journal the same mode).
  platform::MakePrivateFile(file_);
  // The 60-second busy time-out lets a statement wait for another holder's lock instead of failing
  // at once.
  db_.open(file_, 60000);
  try {
    // A small read makes SQLite parse the file header, so a file that is not a database shows up
    // here rather than at the first write.
    db_.execQuery("select count(*) from sqlite_master");
  } catch (const CppSQLite3Exception& e) {
    if (e.ErrorCode() != SQLITE_NOTADB && e.ErrorCode() != SQLITE_CORRUPT) throw;
    // A damaged file would swallow every later report: keep it aside and start afresh.
    db_.close();
    // The suffix is the current time in seconds, so copies set aside at different times get
    // different names.
    std::string aside = file_ + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::rename(file_.c_str(), aside.c_str());
    log_.Write("BOOL CDataBaseManage::Init() damaged database moved to [%s]", aside.c_str());
    platform::MakePrivateFile(file_);
    db_.open(file_, 60000);
  }
}

bool CDataBaseManage::OpenOnce() {
  // Only a successful Open sets opened_, so a failed open is tried again on the next call.
  if (opened_) return true;
  // Only this one level is created.
  if (mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) {
    // open() below reports the failure.
  }
  bool ok = false;
  try {
    Open();
    ok = true;
  } catch (const CppSQLite3Exception& e) {
    log_.Write("BOOL CDataBaseManage::Init() CppSQLite3Exception[%s] ", e.ErrorMessage().c_str());
    // writeError_ is overwritten only by errors that WriteErrorOf maps to a disk reason.
    if (int error = WriteErrorOf(e.ErrorCode())) writeError_ = error;
  } catch (...) {
    log_.Write("BOOL CDataBaseManage::Init() CppSQLite3Exception...");
    writeError_ = EIO;
  }
  log_.Write("BOOL CDataBaseManage::Init() url[%s] ret[%d]", folder_.c_str(), ok ? 1 : 0);
  if (!ok) return false;
  opened_ = true;

  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop_ is cleared before the thread starts, so a runner restarted after Stop does not exit at
    // once.
    stop_ = false;
  }
  // opened_ is already true here, so QueueStatement accepts work before the runner's first wait.
  runner_ = std::thread(&CDataBaseManage::RunStatements, this);
  return true;
}

bool CDataBaseManage::Init(const ResendFunction& resend, const StopFunction& stopping) {
  if (!OpenOnce()) return false;
  // Resend runs on the caller's thread and only queues deletes. The runner holds them until ready_
  // is set below.
  Resend(resend, stopping);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting ready_ under the mutex and then notifying wakes the runner to drain everything
    // queued so far.
    ready_ = true;
  }
  wake_.notify_all();
  return true;
}

void CDataBaseManage::CreateTable() {
  db_.execDML("create table if not exists Operation(ID integer primary key, PostData TEXT, DataTime varchar(40))");
}

void CDataBaseManage::Resend(const ResendFunction& resend, const StopFunction& stopping) {
  struct Row {
    long long id;
    std::string body;
    std::string time;
  };
  std::vector<Row> rows;
  try {
    // All rows are read into memory first, so the query's statement is finalized before any resend
    // runs.
    CppSQLite3Query query = db_.execQuery("select ID,PostData,DataTime from Operation");
    while (!query.eof()) {
      rows.push_back({query.getIntField(0), query.getStringField(1), query.getStringField(2)});
      query.nextRow();
    }
  } catch (...) {
    // First run (no table yet) or a read failure: the walk ends here.
  }
  for (const Row& row : rows) {
    if (stopping()) break;
    // Only an answer whose return code reads as 0 deletes its row. The other rows stay for a later
    // Init.
    if (ReadRetCode(resend(row.body, row.time)) == 0)
      QueueStatement({"delete from Operation where ID=?;", {SqlParam(row.id)}});
  }
  // VACUUM is queued after the deletes, so the runner applies it only once they have run.
  QueueStatement({"VACUUM", {}});
}

void CDataBaseManage::Store(const std::string& body) {
  // The body and time bind as text, and SQLite assigns ID as the integer primary key.
  QueueStatement({"insert into Operation(PostData,DataTime) values(?,?)", {body, CurrentTimeMillisText()}});
}

void CDataBaseManage::QueueStatement(SqlStatement statement) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before OpenOnce succeeds or after Stop, no runner exists to take the statement, so it is
    // dropped with a log line.
    if (!opened_) {
      log_.Write("CDataBaseManage: no database, statement dropped");
      return;
    }
    statements_.push_back(std::move(statement));
  }
  wake_.notify_all();
}

size_t CDataBaseManage::PendingStatements() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statements_.size();
}

void CDataBaseManage::Execute(const SqlStatement& statement) {
  // An empty sql string is skipped without touching the database.
  if (statement.sql.empty()) return;
  try {
    db_.execDML(statement.sql, statement.params);
  } catch (const CppSQLite3Exception& e) {
    // A failed statement is dropped; the next one runs. The host can ask why.
    log_.Write("CDataBaseManage: statement failed [%s]", e.ErrorMessage().c_str());
    if (int error = WriteErrorOf(e.ErrorCode())) writeError_ = error;
  } catch (...) {
    writeError_ = EIO;
  }
}

void CDataBaseManage::RunStatements() {
  try {
    // The table is created on the runner's thread. On a first run Resend's read may therefore find
    // no table, while later queued inserts find it.
    CreateTable();
  } catch (const CppSQLite3Exception& e) {
    log_.Write("BOOL CDataBaseManage::CreateTable()[%s] ", e.ErrorMessage().c_str());
    if (int error = WriteErrorOf(e.ErrorCode())) writeError_ = error;
  } catch (...) {
    log_.Write("BOOL CDataBaseManage::CreateTable()...");
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Statements wait until ready_ or stop_ is set. The lock is released while each one runs, so
    // callers can keep queueing.
    while ((ready_ || stop_) && !statements_.empty()) {
      SqlStatement next = std::move(statements_.front());
      statements_.pop_front();
      lock.unlock();
      Execute(next);
      lock.lock();
    }
    // stop_ is tested only after the drain, so Stop still writes everything queued before it.
    if (stop_) break;
    // After any wake, including a spurious one, the loop checks the queue and stop_ again.
    wake_.wait(lock);
  }
}

void CDataBaseManage::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The runner is joined before closing so it never uses a closed connection.
  if (runner_.joinable()) runner_.join();
  db_.close();
  // Once this is cleared, QueueStatement drops statements instead of queueing them for a thread
  // that has ended.
  opened_ = false;
}

}  // namespace operation
