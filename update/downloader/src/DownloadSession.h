// One run of a download on the download thread: the wait loop over a libcurl
// multi handle with up to ten ranged connections, until the file is complete,
// fails or the caller cancels. Delivers the final state last. What happens
// when a transfer ends follows from its connection's state (DownloadConnection.h).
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
  bool Over() const { return ended_ || final_ == DownloadState::Complete; }
  DownloadConnection* NewConnection();
  std::vector<DownloadConnection*> InState(ConnectionState state) const;
  void StartRequest(DownloadConnection& c);
  void AddQueued();
  void CollectDone();
  void DropMarked();
  void HandleDone(DownloadConnection& c, CURLcode result);
  void HandleEndOfBody(DownloadConnection& c);
  void HandleFailure(DownloadConnection& c, CURLcode result);
  bool CheckResponse(DownloadConnection& c);
  // The first answer of a whole-file request, step by step.
  bool CheckFirstResponse(DownloadConnection& c);
  void FollowRedirect(DownloadConnection& c);
  bool CheckStatus(DownloadConnection& c);
  void TakeLength(DownloadConnection& c);
  bool CheckContentType(DownloadConnection& c);
  void ChooseRangeMode(DownloadConnection& c);
  bool PrepareFile(DownloadConnection& c);
  bool OpenFile();
  bool RestartStream();
  bool StartStream(DownloadConnection& c);
  bool StartRanges(DownloadConnection& c);
  void OpenFurtherConnections();
  // The answer to a range request.
  bool CheckRangedResponse(DownloadConnection& c);
  bool SwitchToStream(DownloadConnection& c);
  std::size_t Receive(DownloadConnection& c, const char* data, std::size_t size);
  void FinishRange(DownloadConnection& c);
  void ScheduleRetry(DownloadConnection& c);
  void Drop(DownloadConnection& c);
  void FireRetries(Clock::time_point now);
  long NextWaitMs(Clock::time_point now) const;
  void UpdateFigures(Clock::time_point now);
  void NoteServer(DownloadConnection& c);
  void NotFound();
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
  int connectionsOpened_ = 0;
  DownloadFile file_;
  bool fileReady_ = false;  // file opened and prepared by the first answer
  bool rangeMode_ = false;
  bool urlBad_ = false;                         // the server does not have it: no connection retries
  bool ended_ = false;                          // stops with final_ as it stands (error, or the callback answered 0)
  DownloadState final_ = DownloadState::Error;  // Complete once the whole file is in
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
