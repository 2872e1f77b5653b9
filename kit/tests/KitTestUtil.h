// Shared pieces of the kit's headless tests: a window built from an XML text
// that records its notifications, a log catcher and picture helpers.
#pragma once
#include <cairo.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/UIlib.h"
#include "kit/host/HeadlessHost.h"
#include "kit/native/Backend.h"

namespace kittest {

using namespace kit;

// Collects the kit's log lines for one test.
class LogCatcher {
 public:
  LogCatcher() {
    SetLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_lines.push_back(line);
    });
  }
  ~LogCatcher() { SetLogSink(nullptr); }
  bool Contains(const std::string& part) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& l : m_lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::string All() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string out;
    for (const auto& l : m_lines) out += l + "\n";
    return out;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// A window whose layout is an XML text; it writes down every notification
// as "sender:type" and may answer unknown tags.
class XmlWindow : public WindowImplBase {
 public:
  explicit XmlWindow(std::wstring xml, std::wstring folder = L"")
      : m_xml(std::move(xml)), m_folder(std::move(folder)) {}
  LPCTSTR GetWindowClassName() const override { return L"XmlWindow"; }
  CDuiString GetSkinFolder() override { return m_folder; }
  CDuiString GetSkinFile() override { return m_xml; }
  void Notify(TNotifyUI& msg) override {
    std::string name = msg.pSender ? msg.pSender->GetName().ToUtf8() : std::string("?");
    notes.push_back(name + ":" + msg.sType.ToUtf8());
    params.push_back({msg.wParam, msg.lParam});
    if (onNotify) onNotify(msg);
    WindowImplBase::Notify(msg);
  }
  CControlUI* CreateControl(LPCTSTR tag) override { return factory ? factory(tag) : nullptr; }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (onMessage) return onMessage(uMsg, wParam, lParam, bHandled);
    bHandled = FALSE;
    return 0;
  }
  HWND CreateAt(int w = 0, int h = 0, DWORD style = WS_POPUP | WS_VISIBLE) {
    return Create(nullptr, L"test", style, 0, 0, 0, w, h);
  }
  CControlUI* Find(LPCTSTR name) { return m_PaintManager.FindControl(name); }
  template <typename T>
  T* FindAs(LPCTSTR name) {
    return dynamic_cast<T*>(Find(name));
  }
  RECT PosOf(LPCTSTR name) {
    m_PaintManager.UpdateLayout();
    CControlUI* c = Find(name);
    return c ? c->GetPos() : RECT{-1, -1, -1, -1};
  }
  bool Noted(const std::string& note) const {
    for (const auto& n : notes)
      if (n == note) return true;
    return false;
  }
  int CountNoted(const std::string& note) const {
    int count = 0;
    for (const auto& n : notes) count += n == note;
    return count;
  }

  std::vector<std::string> notes;
  std::vector<std::pair<WPARAM, LPARAM>> params;
  std::function<CControlUI*(LPCTSTR)> factory;
  std::function<void(TNotifyUI&)> onNotify;
  std::function<LRESULT(UINT, WPARAM, LPARAM, BOOL&)> onMessage;

 private:
  std::wstring m_xml;
  std::wstring m_folder;
};

// Runs the message loop until done() or the time is up; false on time-out.
inline bool RunFor(int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The loop sleeps until something happens; a waker makes sure it looks at the clock.
  std::atomic<bool> stop{false};
  std::thread waker([&stop] {
    while (!stop) {
      Backend().Wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  bool timedOut = false;
  RunLoopUntil([&] {
    if (done()) return true;
    timedOut = std::chrono::steady_clock::now() > end;
    return timedOut;
  });
  stop = true;
  waker.join();
  return !timedOut;
}

inline std::string ScratchDir() {
  const char* base = getenv("LUMORA_TEST_DATA");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/kit";
  std::string cmd = "mkdir -p '" + dir + "'";
  if (system(cmd.c_str()) != 0) return "/tmp";
  return dir;
}

// A PNG of w x h where paint(cr) draws the content; returns its bytes.
template <typename Paint>
std::string MakePng(int w, int h, Paint paint) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// ARGB of a pixel of an image surface (premultiplied as stored).
inline uint32_t Pixel(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

}  // namespace kittest
