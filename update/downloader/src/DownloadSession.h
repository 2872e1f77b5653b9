// One run of a download on the download thread: the wait loop over a libcurl
// multi handle with up to ten ranged connections, until the file is complete,
// fails or the caller cancels. Delivers the final state last.
#pragma once
#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "DownloadConnection.h"
#include "DownloadFile.h"
#include "DownloadShared.h"

namespace update::downloader {

class DownloadSession {
 public:
  // Runs shared.runInputs; its URL has been validated.
  explicit DownloadSession(DownloadShared& shared);
  ~DownloadSession();
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;

  void Run();

 private:
  using Clock = std::chrono::steady_clock;
  struct SpeedSample {
    std::int64_t bytes;
    std::int64_t milliseconds;
  };

  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* context);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context);
  static void Wake(void* context);

  void Loop();
  DownloadConnection* NewConnection();
  void StartRequest(DownloadConnection& c);
  void AddQueued();
  void CollectDone();
  void HandleDone(DownloadConnection& c, CURLcode result);
  void HandleFailure(DownloadConnection& c, CURLcode result);
  bool CheckFirstResponse(DownloadConnection& c);
  bool CheckRangedResponse(DownloadConnection& c);
  bool OpenFile();
  bool SwitchToStream(DownloadConnection& c);
  void DropAbandoned();
  void OpenFurtherConnections();
  std::size_t Receive(DownloadConnection& c, const char* data, std::size_t size);
  void FinishRange(DownloadConnection& c);
  void ScheduleRetry(DownloadConnection& c);
  void Drop(DownloadConnection& c);
  void FireRetries(Clock::time_point now);
  long NextWaitMs(Clock::time_point now) const;
  void UpdateFigures(Clock::time_point now);
  void NoteServer(DownloadConnection& c);
  bool Notify(DownloadState state);
  void FailFile(DownloadErrorReason reason, int error);
  void WriteFailed(int error);
  void Finish();
  void CloseAll();

  DownloadShared& shared_;
  DownloadInputs in_;
  std::string url_;  // after redirects
  bool ftp_ = false;
  int wantedConnections_ = 1;
  CURLM* multi_ = nullptr;
  std::vector<std::unique_ptr<DownloadConnection>> connections_;
  std::vector<DownloadConnection*> toStart_;
  DownloadFile file_;
  bool fileReady_ = false;
  bool rangeMode_ = false;
  bool urlBad_ = false;
  bool ended_ = false;
  bool complete_ = false;
  DownloadState final_ = DownloadState::Error;
  std::int64_t contentLength_ = -1;
  std::int64_t received_ = 0;
  std::int64_t lastModified_ = -1;

  Clock::time_point start_;
  Clock::time_point lastProgress_;
  Clock::time_point lastSample_;
  std::int64_t sampleBytes_ = 0;
  std::deque<SpeedSample> samples_;
};

}  // namespace update::downloader
