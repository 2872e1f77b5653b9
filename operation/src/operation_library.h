// One instance of the statistics library: its facts, queues and threads. The
// shared library creates one when it is loaded and destroys it when it is
// unloaded; tests create their own with a chosen program directory.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "computer_code.h"
#include "data_base_manage.h"
#include "http_comm.h"
#include "operation/operation.h"
#include "operation_log.h"
#include "product_info.h"
#include "record_queue.h"
#include "report_sender.h"
#include "submit_data.h"
#include "upload_worker.h"

namespace operation {

struct OperationOptions {
  std::string programDirectory;  // where the vendor's "lumora-settings.ini" lives
  int flushLimitMs = 10000;      // DllSetImmediatelySend gives up after this
  SenderTiming senderTiming{};   // tests run the sender on a shorter scale
  std::string stateDirectory{};  // where "log/" and "Data/" live (empty: programDirectory)

  const std::string& StateDirectory() const { return stateDirectory.empty() ? programDirectory : stateDirectory; }
};

// LUMORA_PROGRAM_DIR when set (tests run the library in a scratch program
// directory), else the directory of the running program.
std::string ResolveProgramDirectory();
// The loaded library's folders: with LUMORA_PROGRAM_DIR everything is in that
// one folder; otherwise the vendor file is read from the program directory
// and the log and the offline queue are kept in $XDG_STATE_HOME/lumora.
OperationOptions ResolveOptions();

class OperationLibrary final : public IReportContext {
 public:
  explicit OperationLibrary(OperationOptions options);
  ~OperationLibrary() override;
  OperationLibrary(const OperationLibrary&) = delete;
  OperationLibrary& operator=(const OperationLibrary&) = delete;

  // The instance the exports work on (null when none, also after the shared
  // library has been shut down). A caller keeps the instance alive for as
  // long as it holds the pointer, so an export that is still running when the
  // library is shut down finishes on a live object.
  static std::shared_ptr<OperationLibrary> Current();
  // Installs `library` and returns the one it replaces.
  static std::shared_ptr<OperationLibrary> SetCurrent(std::shared_ptr<OperationLibrary> library);

  // Starts the report sender and the upload worker.
  void Start();
  // Stops and joins every thread; waits at most for the request in flight.
  // Records still queued are kept in the offline queue.
  void Stop();

  void Init(const OperationInitInfo& info);
  // Off: records are dropped instead of kept, and the sender neither asks the
  // server nor posts; on: as before.
  void SetReportConsent(bool allowed);
  bool ReportConsent() const { return consent_; }
  int QueueRecord(const _tagTermOperationNode* nodes, int count);
  int FlushNow();
  int WaitSendCount() const { return static_cast<int>(queue_.Count()); }
  std::vector<RecordQueue::Entry> QueuedRecords() const { return queue_.Snapshot(); }
  RecordQueue& Queue() { return queue_; }
  void CloseSend();

  std::string ComputerCode();
  std::string SystemVersion();
  ProductFacts Facts() const { return product_.Facts(); }
  // "1" for a type text of four or more characters.
  std::string TypeField() const { return product_.TypeField(); }

  int SubmitSuggest(const std::string& userInfo, const std::string& suggest);
  int GetBasicInfo(std::string* serviceContact);
  UploadWorker& Uploads() { return uploads_; }

  // IReportContext
  ReportFields BaseFields() const override;
  std::string ServerTimeText() const override { return submit_.GetServiceTime(); }
  std::string CurrentSigningKey() const override;

  const std::string& ProgramDirectory() const { return options_.programDirectory; }
  const std::string& SigningConstantValue() const { return signingConstant_; }
  CHttpComm& Http() { return http_; }
  CDataBaseManage& Database() { return database_; }
  ReportSender& Sender() { return sender_; }
  OperationLog& Log() { return log_; }

 private:
  OperationOptions options_;
  std::string signingConstant_;
  OperationLog log_;
  ProductInfo product_;
  RecordQueue queue_;
  CHttpComm http_;
  CSubmitData submit_;
  CDataBaseManage database_;
  ReportSender sender_;
  UploadWorker uploads_;

  std::mutex identityMutex_;
  std::string computerCode_;
  std::string systemVersion_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> consent_{true};
};

}  // namespace operation
