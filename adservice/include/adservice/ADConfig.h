// The ad configuration and its requester. CADConfig fetches
// "<host>/ad_popup_config.php?channel=<channel>" on a thread of its own,
// retrying every retry interval until it has an answer or is stopped, and
// posts a parsed configuration to the target window.
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adservice/EventSync.h"
#include "platform/wintypes.h"

namespace orinad {

struct ADConfiguration {
  int ss = 0;   // ms from arrival to the first popup; 0 = use ti
  int ti = 0;   // ms between popups
  int adt = 0;  // popups per day
  std::vector<std::wstring> urls;
};

constexpr size_t kMaxAdUrlLength = 255;
constexpr size_t kMaxAnswerBytes = 1u << 20;  // a configuration is a few hundred bytes

enum class ParseResult { Config, Empty, Invalid };

// Reads the ad server's answer. "{}" is Empty; text that is no JSON object is
// Invalid. Members that are missing, not integers or outside 0..INT_MAX count
// as 0; addresses that are not strings, not http/https or longer than 255
// characters are left out.
ParseResult ParseADConfiguration(const std::string& answer, ADConfiguration* config);

class CADConfig {
 public:
  // retryMs: wait after a failed request; timeoutMs: the longest one request may take.
  CADConfig(std::wstring host, std::wstring channel, HWND target, UINT message, int retryMs = 180000,
            int timeoutMs = 30000);
  ~CADConfig();  // stops and joins the thread
  CADConfig(const CADConfig&) = delete;
  CADConfig& operator=(const CADConfig&) = delete;

  // Starts the requester thread; false when it cannot start.
  bool Start();
  // Clears the running flag, wakes the thread from any wait or transfer and joins it.
  void Stop();
  bool Running() const { return m_running; }
  const std::string& Url() const { return m_url; }

 private:
  void RequestProc();
  // One GET: true with the body of a 2xx answer; false when stopped or failed.
  bool Fetch(std::string* body);

  std::wstring m_host;
  std::wstring m_channel;
  HWND m_target;
  UINT m_message;
  int m_retryMs;
  int m_timeoutMs;
  std::string m_url;
  CEventSync m_event;
  std::atomic<bool> m_running{false};
  std::thread m_thread;
  struct Transfer;
  std::unique_ptr<Transfer> m_transfer;  // the curl handles, woken by Stop
};

}  // namespace orinad
