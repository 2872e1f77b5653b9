// Upload worker: files queued by DllAddUploadFiles are checked against the
// server ("api/file") and, when unknown there, posted as a multipart form to
// "api/upload". One attempt per file.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "operation/operation.h"

namespace operation {

class CHttpComm;
class OperationLog;

struct UploadIdentity {
  std::string cid;
  std::string clid;
  std::string softver;
  std::string sysver;
};

class UploadWorker {
 public:
  using IdentityFunction = std::function<UploadIdentity()>;

  UploadWorker(const CHttpComm& http, OperationLog& log, IdentityFunction identity);
  ~UploadWorker();

  void Start();
  // Sets the stop flag (DllCloseSend); Join waits for the thread.
  void RequestStop();
  void Join();

  int Add(const UploadFileInfo& file);
  int PendingCount() const;

 private:
  void Run();
  void Process(UploadFileInfo& file);
  bool PostMultipart(const UploadFileInfo& file, const std::string& md5);

  const CHttpComm& http_;
  OperationLog& log_;
  IdentityFunction identity_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::uint64_t, UploadFileInfo> queue_;
  std::uint64_t next_ = 0;
  int pending_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace operation
