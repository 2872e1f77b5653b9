// A client window for tests of the window base, the custom controls and the
// tips: its layout is an XML text registered as a compiled resource under a
// fresh number; it writes down every notification as "name:type" and every
// private message it gets.
#pragma once
#include <cairo.h>

#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "base/WindowImplBaseEx.h"
#include "kit/host/HeadlessHost.h"

namespace uitest {

using lumora::ControlTags;
using lumora::WindowImplBaseEx;

// Registers `xml` as an "XML" resource and returns its number (the bytes live
// as long as the process, as the kit requires).
inline int RegisterLayout(const std::string& xml) {
  static std::deque<std::string> kept;
  static int next = 9500;
  kept.push_back(xml);
  kit::RegisterResource(next, L"XML", kept.back().data(), kept.back().size());
  return next++;
}

inline const std::string& KeepBytes(std::string bytes) {
  static std::deque<std::string> kept;
  kept.push_back(std::move(bytes));
  return kept.back();
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Registers the client's own layout <id> from client/res/layouts (false when missing).
inline bool RegisterClientLayout(int id) {
  const char* source = getenv("LUMORA_SOURCE_DIR");
  const std::string& xml =
      KeepBytes(ReadAll(std::string(source ? source : ".") + "/client/res/layouts/" + std::to_string(id) + ".xml"));
  if (xml.empty()) return false;
  kit::RegisterResource(id, L"XML", xml.data(), xml.size());
  return true;
}

// Registers the client's pictures when the art pipeline has made them
// (LUMORA_ART_CLIENT_DIR, else <build>/art/client); returns how many.
inline int RegisterClientPictures() {
  const char* dirEnv = getenv("LUMORA_ART_CLIENT_DIR");
  const char* bin = getenv("LUMORA_BIN_DIR");
  const std::string dir = dirEnv && *dirEnv ? dirEnv : std::string(bin ? bin : ".") + "/../art/client";
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  int count = 0;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    const size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0) continue;
    const int id = atoi(name.substr(0, dot).c_str());
    const std::string ext = name.substr(dot + 1);
    if (id <= 0 || (ext != "png" && ext != "gif")) continue;
    const std::string& bytes = KeepBytes(ReadAll(dir + "/" + name));
    kit::RegisterResource(id, ext == "png" ? L"PNG" : L"GIF", bytes.data(), bytes.size());
    ++count;
  }
  closedir(d);
  return count;
}

// Where tests write the pictures of what they show.
inline std::string RenderDir() {
  const char* base = getenv("LUMORA_TEST_DATA");
  const std::string dir = std::string(base && *base ? base : "/tmp") + "/client_ui";
  if (system(("mkdir -p '" + dir + "'").c_str()) != 0) return "/tmp";
  return dir;
}

class LayoutWindow : public WindowImplBaseEx {
 public:
  LayoutWindow(int layoutId, ControlTags tags, const wchar_t* className = L"LayoutWindow")
      : WindowImplBaseEx(layoutId, className) {
    SetControlTags(tags);
  }
  HWND CreateShown(int x = 0, int y = 0) {
    HWND hWnd = Create(nullptr, GetWindowClassName(), WS_POPUP | WS_VISIBLE, 0, x, y, 0, 0);
    if (hWnd) m_PaintManager.UpdateLayout();
    return hWnd;
  }
  void Notify(kit::TNotifyUI& msg) override {
    const std::string name = msg.pSender ? msg.pSender->GetName().ToUtf8() : std::string("?");
    notes.push_back(name + ":" + msg.sType.ToUtf8());
    params.push_back({msg.wParam, msg.lParam});
    WindowImplBaseEx::Notify(msg);
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg >= WM_USER) ++messages[uMsg];
    return WindowImplBaseEx::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }
  template <typename T>
  T* Get(const wchar_t* name) {
    return dynamic_cast<T*>(m_PaintManager.FindControl(name));
  }
  void Layout() { m_PaintManager.UpdateLayout(); }
  int Count(const std::string& note) const {
    int n = 0;
    for (const auto& s : notes) n += s == note;
    return n;
  }
  void Forget() {
    notes.clear();
    params.clear();
    messages.clear();
  }

  std::vector<std::string> notes;
  std::vector<std::pair<WPARAM, LPARAM>> params;
  std::map<UINT, int> messages;
};

// A pixel of the window as it paints now (premultiplied ARGB).
inline uint32_t PixelAt(kit::HeadlessHost& host, HWND hWnd, int x, int y) {
  cairo_surface_t* s = host.Render(hWnd);
  cairo_surface_flush(s);
  const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  const uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
  cairo_surface_destroy(s);
  return px;
}

// The middle of a rectangle.
inline POINT Mid(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

}  // namespace uitest
