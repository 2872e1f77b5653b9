// CADService: the machine's one ad service. Start fetches the channel's ad
// configuration and then shows its pages in the popup on the configured
// schedule, within the daily quota; each closed popup's display time goes to
// the statistics library as record 1009. Everything but the download runs on
// the thread that called Instance, through its message loop.
#pragma once
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "adservice/ADConfig.h"
#include "adservice/WinMsgTarget.h"

struct _tagTermOperationNode;

namespace platform {
class NamedMutex;
}

namespace orinad {

// Where the service reads the time: the local calendar time and a millisecond
// clock for display times. Tests put in their own.
class IADClock {
 public:
  virtual ~IADClock() = default;
  virtual std::tm LocalNow() = 0;
  virtual std::int64_t NowMs() = 0;
};
std::shared_ptr<IADClock> SystemADClock();

struct ADServiceOptions {
  int retryIntervalMs = 180000;  // becoming the ad service and fetching the configuration
  int requestTimeoutMs = 30000;  // one configuration request
  std::string mutexName = "__ADServiceSingletonPopup";
  std::shared_ptr<IADClock> clock;  // null: the system's
};

constexpr UINT kMsgConfig = WM_USER + 1;  // wParam: ADConfiguration* (ownership passes)
constexpr UINT kMsgPopup = WM_USER + 2;   // wParam 0: visible, 1: closed
constexpr UINT kPopupTimer = 1;
constexpr UINT kServiceTimer = 2;
constexpr int kDisplayTimeRecord = 1009;
constexpr unsigned kDisplayTimeMember = 100005;

class CADService : public CWinMsgTarget {
 public:
  // The singleton, made on first call on the calling thread (which must run a
  // message loop); null when it cannot be made. Options count on the first call only.
  static CADService* Instance();
  static CADService* Instance(const ADServiceOptions& options);
  // Stops the requester (at once, also in the middle of a request), destroys
  // the service and its window and releases the window-message server.
  static void Uninstance();

  // 1, or 0 when the requester thread cannot start.
  int Start(const wchar_t* host, const wchar_t* channel);
  // 1 when another process is the machine's ad service, 0 when this one is.
  int ADIsServicing();
  int MsgProc(unsigned msg, WPARAM wParam, LPARAM lParam) override;
  // Queues record `code` {"100005": duration}; 1, or 0 when memory runs out.
  int SetDurationStatistics(int duration, int code);
  int PackStatisticsNode(_tagTermOperationNode* node, int isContainer, int isArray, unsigned long parentId,
                         unsigned long keyNumber, int intValue, const wchar_t* valueText, const wchar_t* keyName,
                         unsigned long index);

  // State, for the owner and tests.
  bool HasConfiguration() const { return m_config != nullptr; }
  const ADConfiguration* Configuration() const { return m_config.get(); }
  bool HasRequester() const { return m_requester != nullptr; }
  // The requester thread is still at work (downloading or waiting to retry).
  bool IsRequesting() const { return m_requester && m_requester->Running(); }
  int QuotaLeft() const { return m_quota; }
  size_t PageIndex() const { return m_page; }
  bool IsServicing() const { return m_mutex != nullptr; }

 private:
  explicit CADService(const ADServiceOptions& options);
  ~CADService() override;

  bool StartRequester();
  void OnConfiguration(ADConfiguration* config);
  void OnPopupTimer();
  void OnPopupVisible();
  void OnPopupClosed();
  void StartPopupTimer(std::int64_t ms);
  static long DayNumber(const std::tm& t);

  static CADService* s_instance;
  ADServiceOptions m_options;
  std::unique_ptr<CADConfig> m_requester;
  std::unique_ptr<ADConfiguration> m_config;
  std::unique_ptr<platform::NamedMutex> m_mutex;
  std::wstring m_host;
  std::wstring m_channel;
  int m_quota = 0;
  long m_referenceDay = -1;
  size_t m_page = 0;
  std::int64_t m_showTime = 0;
  bool m_popupVisible = false;
};

}  // namespace orinad
