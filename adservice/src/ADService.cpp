/*
 * A single ad service instance runs on a hidden message window. Start claims a named mutex so that
 * only one process serves; while another process holds it, a retry timer keeps trying. The
 * requester posts each configuration pointer with kMsgConfig. The window takes the configuration
 * from ADInbox, keeps it, drops the requester and arms the popup timer. Each timer tick shows the
 * current address. The popup's visible and closed reports then count against the daily quota adt,
 * move on to the next address and record how long the popup was on screen.
 */
#include "adservice/ADService.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "ADInbox.h"
#include "adservice/ADPopupDialog.h"
#include "adservice/WinMsgServer.h"
#include "kit/native/Window.h"
#include "operation/operation.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/named_objects.h"

namespace orinad {
namespace {

// Node ids for the life of the process, from 1.
std::atomic<std::uint32_t> g_nodeCounter{1};

// Local calendar time is used to tell days apart, while the steady clock measures durations
// without being moved by changes to the wall clock.
class SystemClock : public IADClock {
 public:
  std::tm LocalNow() override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  }
  std::int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

// The text is cut to capacity - 1 units and always terminated, so capacity must be at least 1. For
// example, 300 units copied into 256 keep 255.
void CopyText(char16_t* to, size_t capacity, const std::u16string& text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), to);
  to[n] = 0;
}

}  // namespace

std::shared_ptr<IADClock> SystemADClock() { return std::make_shared<SystemClock>(); }

CADService* CADService::s_instance = nullptr;

CADService* CADService::Instance() { return Instance(ADServiceOptions()); }

// Options count only on the first call, and later calls return the existing instance. If
// allocation fails, the server reference taken just before is released again.
CADService* CADService::Instance(const ADServiceOptions& options) {
  if (s_instance) return s_instance;
  if (!CWinMsgServer::Initialize()) return nullptr;
  s_instance = new (std::nothrow) CADService(options);
  if (!s_instance) CWinMsgServer::Uninitialize();
  return s_instance;
}

// The requester is stopped before the service is deleted, and the server reference from Instance
// is dropped last.
void CADService::Uninstance() {
  if (!s_instance) return;
  if (s_instance->m_requester) s_instance->m_requester->Stop();
  s_instance->m_requester.reset();
  delete s_instance;
  s_instance = nullptr;
  CWinMsgServer::Uninitialize();
}

CADService::CADService(const ADServiceOptions& options) : m_options(options) {
  if (!m_options.clock) m_options.clock = SystemADClock();
}

CADService::~CADService() {
  m_requester.reset();
  CADPopupDialog::ClosePopupOf(GetHWND());
  ADInbox::FreeAll();  // configurations posted to a window that is going away
}

// 0 means this process is the service, either already or from now on. 1 means another process
// holds the mutex or the mutex could not be created.
int CADService::ADIsServicing() {
  if (m_mutex) return 0;  // this process already is the ad service
  auto mutex = platform::NamedMutex::Create(m_options.mutexName);
  if (!mutex || mutex->AlreadyExists()) return 1;
  m_mutex = std::move(mutex);  // kept for the rest of the service's life
  return 0;
}

// An existing requester is reused. One that fails to start is discarded, so the next try builds a
// fresh one.
bool CADService::StartRequester() {
  if (!m_requester)
    m_requester = std::make_unique<CADConfig>(m_host, m_channel, GetHWND(), kMsgConfig, m_options.retryIntervalMs,
                                              m_options.requestTimeoutMs);
  if (m_requester->Running()) return true;
  if (m_requester->Start()) return true;
  m_requester.reset();
  return false;
}

// Host and channel are kept for the requester and for later retries. The result is 1 also when the
// service is only waiting for the other process to let go.
int CADService::Start(const wchar_t* host, const wchar_t* channel) {
  if (!GetHWND()) return 0;
  m_host = host ? host : L"";
  m_channel = channel ? channel : L"";
  if (ADIsServicing() == 1) {
    kit::SetTimer(GetHWND(), kServiceTimer, static_cast<UINT>(m_options.retryIntervalMs));
    platform::DebugOutputF("AD:CADService::Start ADIsServicing,start time(%d)", m_options.retryIntervalMs);
    return 1;
  }
  return StartRequester() ? 1 : 0;
}

int CADService::MsgProc(unsigned msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case kMsgConfig:
      // Only a configuration our requester posted is taken.
      if (ADConfiguration* config = ADInbox::Take(reinterpret_cast<ADConfiguration*>(wParam))) OnConfiguration(config);
      return 1;
    case kMsgPopup:
      // wParam 0 means the popup is visible and 1 means it closed, as posted by CADPopupDialog.
      if (wParam == 0) OnPopupVisible();
      else if (wParam == 1) OnPopupClosed();
      return 1;
    case WM_TIMER:
      if (wParam == kPopupTimer) OnPopupTimer();
      else if (wParam == kServiceTimer) {
        // The retry timer keeps firing until the mutex is won and the requester is running.
        if (ADIsServicing() == 0 && StartRequester()) kit::KillTimer(GetHWND(), kServiceTimer);
      } else {
        return 0;
      }
      return 1;
    default: return 0;
  }
}

// Setting the same timer id again replaces the interval. Values above INT_MAX milliseconds are
// capped.
void CADService::StartPopupTimer(std::int64_t ms) {
  if (ms <= 0) {
    kit::KillTimer(GetHWND(), kPopupTimer);  // an interval of 0 ends the popups
    return;
  }
  kit::SetTimer(GetHWND(), kPopupTimer, static_cast<UINT>(std::min<std::int64_t>(ms, 0x7FFFFFFF)));
}

// The service takes ownership of the configuration, and the requester is dropped once a
// configuration has arrived. ss is the first delay and ti every later one: ss 60000 with ti 600000
// shows the first popup after 60 s and later ones 10 minutes after each close.
void CADService::OnConfiguration(ADConfiguration* config) {
  m_config.reset(config);
  m_requester.reset();
  m_quota = m_config->adt;
  // Nothing to show, or no popup a day: no timer at all.
  if (m_config->urls.empty() || m_config->adt <= 0) return;
  if (m_config->ss != 0) {
    StartPopupTimer(m_config->ss);
    m_config->ss = 0;
  } else if (m_config->ti != 0) {
    StartPopupTimer(m_config->ti);
  }
}

// The timer is killed only when a popup becomes visible, so a page that never loads is asked for
// again on the next tick. m_page is wrapped because a newer configuration may have fewer
// addresses.
void CADService::OnPopupTimer() {
  if (!m_config || m_config->urls.empty()) return;
  if (m_page >= m_config->urls.size()) m_page = 0;
  CADPopupDialog::PopupAD(m_config->urls[m_page].c_str(), GetHWND(), kMsgPopup);
}

// For example, 2026-03-14 gives 20260314.
long CADService::DayNumber(const std::tm& t) { return (t.tm_year + 1900L) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday; }

void CADService::OnPopupVisible() {
  kit::KillTimer(GetHWND(), kPopupTimer);
  if (!m_config) return;
  // The reference day is taken only on the first popup of a quota cycle, while the quota is still
  // full.
  if (m_quota == m_config->adt) m_referenceDay = DayNumber(m_options.clock->LocalNow());
  m_showTime = m_options.clock->NowMs();
  m_popupVisible = true;
  platform::DebugOutput("AD:CADService popup visible");
}

// A close on the same day uses one of the day's popups. At 22:30:15 with the quota spent, the wait
// is ((59-30) + (23-22)*60)*60 + (59-15) = 5384 s, which ends at 23:59:59. A close on a later day
// restarts the full quota.
void CADService::OnPopupClosed() {
  // A popup that never became visible was not seen: it counts for nothing.
  if (!m_config || !m_popupVisible) return;
  m_popupVisible = false;
  const std::tm now = m_options.clock->LocalNow();
  if (DayNumber(now) == m_referenceDay) {
    --m_quota;
    if (m_quota > 0) {
      StartPopupTimer(m_config->ti);
    } else {
      // The day's popups are used up: wait until 23:59:59 local time.
      const std::int64_t seconds =
          static_cast<std::int64_t>((59 - now.tm_min) + (23 - now.tm_hour) * 60) * 60 + (59 - now.tm_sec);
      StartPopupTimer(std::max<std::int64_t>(seconds, 1) * 1000);
      m_quota = m_config->adt;
    }
  } else {
    m_quota = m_config->adt;
    StartPopupTimer(m_config->ti);
  }
  if (++m_page >= m_config->urls.size()) m_page = 0;
  m_referenceDay = DayNumber(now);
  // The display time is clamped to the range 0 through INT_MAX before it is recorded.
  const std::int64_t shown = m_options.clock->NowMs() - m_showTime;
  platform::DebugOutputF("AD:CADService popup closed after %lld ms, %d left today", static_cast<long long>(shown),
                         m_quota);
  SetDurationStatistics(static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(shown, 0), 0x7FFFFFFF)),
                        kDisplayTimeRecord);
}

// Node ids come from the process-wide counter. Container nodes get no value. A value is valueText
// if it is given, otherwise intValue in decimal, and both value and key name are cut to 255 units.
int CADService::PackStatisticsNode(_tagTermOperationNode* node, int isContainer, int isArray, unsigned long parentId,
                                   unsigned long keyNumber, int intValue, const wchar_t* valueText,
                                   const wchar_t* keyName, unsigned long index) {
  if (!node) return 0;
  node->id = static_cast<std::int32_t>(g_nodeCounter++);
  node->isContainer = isContainer;
  node->isArray = isArray;
  node->parentId = static_cast<std::uint32_t>(parentId);
  node->keyNumber = static_cast<std::uint32_t>(keyNumber);
  node->index = static_cast<std::uint32_t>(index);
  if (!isContainer) {
    const std::u16string value =
        valueText ? platform::WideToUtf16(valueText) : platform::Utf8ToUtf16(std::to_string(intValue));
    CopyText(node->value, 256, value);
  }
  if (keyName) CopyText(node->keyName, 256, platform::WideToUtf16(keyName));
  return 1;
}

// The record is a container node keyed by code, with one child below it under kDisplayTimeMember
// that holds the duration. The nodes are freed as soon as DllSetTermOperation returns.
int CADService::SetDurationStatistics(int duration, int code) {
  auto* nodes = static_cast<_tagTermOperationNode*>(std::calloc(2, sizeof(_tagTermOperationNode)));
  if (!nodes) return 0;
  PackStatisticsNode(&nodes[0], 1, 0, 0, static_cast<unsigned long>(code), 0, nullptr, nullptr, 0);
  PackStatisticsNode(&nodes[1], 0, 0, static_cast<unsigned long>(nodes[0].id), kDisplayTimeMember, duration, nullptr,
                     nullptr, 0);
  TermOperation record{2, static_cast<std::int32_t>(sizeof(_tagTermOperationNode)), nodes};
  DllSetTermOperation(&record);
  std::free(nodes);
  return 1;
}

}  // namespace orinad
