/*
 * Builds the request address once, in the constructor, and then fetches it on a thread of its own:
 * RequestProc calls Fetch until one request succeeds, and waits the retry interval on m_event
 * after each failure. Fetch runs one easy handle through the object's curl multi handle and polls
 * it in short steps, so Stop can cut a transfer short with curl_multi_wakeup and a retry wait with
 * the event. A readable answer becomes an ADConfiguration, which is added to ADInbox and posted to
 * the target window with the pointer as wParam; if the post fails, it is taken back out and
 * deleted here.
 */
#include "adservice/ADConfig.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "ADInbox.h"
#include "adservice/Buffer.h"
#include "kit/native/Window.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/http_client.h"

namespace orinad {
namespace {

// The answer buffer grows by this many bytes at a time.
constexpr int kPiece = 1024;

// Keeps the unreserved characters as they are and writes every other byte, including each byte of
// a UTF-8 sequence, as %XY in upper-case hex; "a b" becomes "a%20b".
std::string PercentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

struct Body {
  CBuffer buffer{false, 0};
  size_t size = 0;
  bool tooLarge = false;
};

// libcurl's write callback. Returning anything other than n makes libcurl end the transfer with an
// error, so Fetch fails. A chunk that would take the total past kMaxAnswerBytes is refused as a
// whole. For growth, with size 1000, n 100 and capacity 1024, one piece is added, giving capacity
// 2048.
size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const size_t n = size * count;
  if (body->size + n > kMaxAnswerBytes) {
    body->tooLarge = true;
    return 0;  // ends the transfer
  }
  // The buffer grows a piece at a time.
  while (static_cast<size_t>(body->buffer.GetCapacity()) < body->size + n)
    if (!body->buffer.IncreaseCapacity(kPiece)) return 0;
  std::copy(data, data + n, body->buffer.Buffer() + body->size);
  body->size += n;
  return n;
}

}  // namespace

// curl_global_init runs once per process, whichever CADConfig comes first. multi stays null when
// curl_multi_init fails, and Start then returns false.
struct CADConfig::Transfer {
  CURLM* multi = nullptr;
  Transfer() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
  }
  ~Transfer() {
    if (multi) curl_multi_cleanup(multi);
  }
};

CADConfig::CADConfig(std::wstring host, std::wstring channel, HWND target, UINT message, int retryMs, int timeoutMs)
    : m_host(std::move(host)),
      m_channel(std::move(channel)),
      m_target(target),
      m_message(message),
      m_retryMs(std::max(retryMs, 1)),
      m_timeoutMs(std::max(timeoutMs, 100)),
      m_transfer(std::make_unique<Transfer>()) {
  std::string base = platform::WideToUtf8(m_host);
  while (!base.empty() && base.back() == '/') base.pop_back();
  m_url = base + "/ad_popup_config.php?channel=" + PercentEncode(platform::WideToUtf8(m_channel));
  m_event.Create(0, 0);
}

CADConfig::~CADConfig() { Stop(); }

bool CADConfig::Start() {
  if (m_thread.joinable() || !m_transfer->multi) return false;
  m_running = true;
  try {
    m_thread = std::thread([this] { RequestProc(); });
  } catch (const std::exception&) {
    m_running = false;
    return false;
  }
  return true;
}

// The flag is cleared first, so the woken thread sees it. The event ends a retry wait and the
// wakeup ends curl_multi_poll. Only then is the thread joined. The destructor also calls this, so
// a second call only repeats the wake-ups.
void CADConfig::Stop() {
  m_running = false;
  m_event.Signals();
  if (m_transfer->multi) curl_multi_wakeup(m_transfer->multi);
  if (m_thread.joinable()) m_thread.join();
}

bool CADConfig::Fetch(std::string* out) {
  if (!platform::HttpAddressAllowed(m_url)) return false;  // plain http only to loopback
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  Body body;
  curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  platform::ApplyHttpPolicy(easy, m_url);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 3L);
  // Connecting may take at most 10 s, or timeoutMs when that is shorter. The whole request may
  // take at most timeoutMs.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(m_timeoutMs, 10000)));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeoutMs));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  // Proxies come from the environment (http_proxy, https_proxy, no_proxy), as libcurl reads them.
  CURLM* multi = m_transfer->multi;
  curl_multi_add_handle(multi, easy);
  CURLcode result = CURLE_OK;
  bool done = false;
  // A Stop leaves the loop with done false, which makes this call fail.
  while (m_running && !done) {
    int active = 0;
    if (curl_multi_perform(multi, &active) != CURLM_OK) break;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (!done && m_running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);  // Stop wakes it
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  if (!done || result != CURLE_OK || status < 200 || status > 299) return false;
  // An empty body gives an empty string without reading the buffer, which holds no memory at
  // capacity 0.
  out->assign(body.size ? body.buffer.Buffer() : "", body.size);
  return true;
}

// The requester thread. Its two debug texts name it by its older name,
// CADConfig::_RequestProc; they stay as they are for those who read them.
void CADConfig::RequestProc() {
  while (m_running) {
    std::string answer;
    if (!Fetch(&answer)) {
      if (!m_running) break;
      platform::DebugOutput("AD:CADConfig::_RequestProc failed");
      m_event.WaitSignal(static_cast<unsigned long>(m_retryMs));
      continue;
    }
    platform::DebugOutput("AD:CADConfig::_RequestProc succeed");
    // After one good answer the thread ends, even when the answer holds no ads, and Running()
    // turns false for the owner.
    m_running = false;
    auto config = std::make_unique<ADConfiguration>();
    if (ParseADConfiguration(answer, config.get()) != ParseResult::Config) break;  // "{}" or unreadable: no ads
    ADConfiguration* posted = config.release();
    ADInbox::Add(posted);
    if (!kit::PostMessage(m_target, m_message, reinterpret_cast<WPARAM>(posted), 0)) delete ADInbox::Take(posted);
    break;
  }
}

}  // namespace orinad
