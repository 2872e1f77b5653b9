/*
 * Implements the gallery window, its modal box and its balloon popup, plus the logging and the
 * animated GIF control they use. Log writes each line to standard output and to the file opened by
 * OpenLog, and the handlers report through it: Notify logs every notification except timers, then
 * acts on clicks, option selections and slider moves. When the ready timer fires,
 * HandleCustomMessage logs the screen rectangles of the named controls, then resident memory, then
 * a final ready line, in that order. ModalBox lives on the stack for the length of ShowModal,
 * while PopupWindow is heap-allocated and deletes itself in OnFinalMessage.
 */
#include "gallery/GalleryWindow.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>

namespace gallery {
namespace {

// Set by OpenLog; while it is null, Log writes to standard output only.
FILE* g_log = nullptr;

// Two frames, red for 100 ms and blue for 200 ms, compiled into the program.
const unsigned char kGif[] = {'G',  'I', 'F',  '8',  '9', 'a', 1,  0,    1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0x21,
                              0xF9, 4,   0,    10,   0,   0,   0,  0x2C, 0, 0, 0,    0, 1, 0,    1, 0, 0, 2, 2,    0x44,
                              0x01, 0,   0x21, 0xF9, 4,   0,   20, 0,    0, 0, 0x2C, 0, 0, 0,    0, 1, 0, 1, 0,    0,
                              2,    2,   0x4C, 0x01, 0,   0x3B};
// Registers the compiled GIF once, while the program's globals are initialized, so a skin can load
// it by its number through CAnimatedGifUI::DoInit.
const bool g_gifRegistered = [] {
  RegisterResource(204, L"GIF", kGif, sizeof kGif);
  return true;
}();

// Lays out first so GetPos is current, then converts the control's client rectangle to screen
// coordinates and logs one line of the form "control <name> left top right bottom". A name not
// found in the control tree logs nothing.
void ReportControl(CPaintManagerUI& pm, HWND hWnd, LPCTSTR name) {
  pm.UpdateLayout();
  CControlUI* c = pm.FindControl(name);
  if (!c) return;
  RECT rc = c->GetPos();
  POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  ClientToScreen(hWnd, &tl);
  ClientToScreen(hWnd, &br);
  Log("control %s %ld %ld %ld %ld", WideToUtf8(name).c_str(), static_cast<long>(tl.x), static_cast<long>(tl.y),
      static_cast<long>(br.x), static_cast<long>(br.y));
}

// The modal box: "ok" closes with 6, "cancel" and Escape with 2.
class ModalBox : public WindowImplBase {
 public:
  explicit ModalBox(CDuiString folder) : m_folder(std::move(folder)) {}
  LPCTSTR GetWindowClassName() const override { return L"GalleryModal"; }
  CDuiString GetSkinFolder() override { return m_folder; }
  CDuiString GetSkinFile() override { return L"modal.xml"; }
  void Notify(TNotifyUI& msg) override {
    if (msg.sType != L"click" || !msg.pSender) return;
    if (msg.pSender->GetName() == L"ok") Close(6);
    else if (msg.pSender->GetName() == L"cancel") Close(2);
  }
  // Returns TRUE for every key; only Escape and Return close the box, with the same codes as the
  // cancel and ok buttons.
  LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
    if (key == VK_ESCAPE) Close(2);
    if (key == VK_RETURN) Close(6);
    return TRUE;
  }
  // Logs the ok button's screen rectangle only after centering, so the logged position is where a
  // test must click.
  void InitWindow() override {
    CenterWindow();
    ReportControl(m_PaintManager, m_hWnd, L"ok");
  }

 private:
  CDuiString m_folder;
};

// The balloon popup: a polygon region, translucent, closed by a click or after 3 s.
class PopupWindow : public WindowImplBase {
 public:
  explicit PopupWindow(CDuiString folder) : m_folder(std::move(folder)) {}
  LPCTSTR GetWindowClassName() const override { return L"GalleryPopup"; }
  CDuiString GetSkinFolder() override { return m_folder; }
  CDuiString GetSkinFile() override { return L"popup.xml"; }
  void InitWindow() override {
    RECT rc;
    GetClientRect(m_hWnd, &rc);
    const int p = 40, w = rc.right, h = rc.bottom;
    // Cuts the window into a balloon: a notch 20 pixels wide with its tip at x = 40 on the top
    // edge, and the body from y = 12 down. For a 200 by 100 client area the points run (40,0),
    // (30,12), (0,12), (0,100), (200,100), (200,12), (50,12).
    SetWindowRgn(m_hWnd, {{p, 0}, {p - 10, 12}, {0, 12}, {0, h}, {w, h}, {w, 12}, {p + 10, 12}});
    SetLayeredWindowAlpha(m_hWnd, 220);
    // Timer id 1 is the one HandleCustomMessage treats as the three-second close.
    kit::SetTimer(m_hWnd, 1, 3000);
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
    // Only timer 1 or a left-button release counts as handled and closes the popup; every other
    // message stays unhandled.
    bHandled = (uMsg == WM_TIMER && wParam == 1) || uMsg == WM_LBUTTONUP;
    if (bHandled) Close();
    return 0;
  }
  // The object is freed only after the base class has done its final-message work; ShowPopup keeps
  // no pointer to it, so nothing touches it afterwards.
  void OnFinalMessage(HWND hWnd) override {
    WindowImplBase::OnFinalMessage(hWnd);
    Log("popup closed");
    delete this;
  }

 private:
  CDuiString m_folder;
};

}  // namespace

// Reads /proc/self/status line by line until one parses as "VmRSS: <n> kB". Returns -1 when the
// file cannot be opened or no line matches, since kb changes only on a successful parse.
long ResidentKb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f)) {
    if (sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  }
  fclose(f);
  return kb;
}

// Handles only the ready timer that main starts 300 ms after showing the window; killing it before
// reporting makes the report happen once.
LRESULT GalleryWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = uMsg == WM_TIMER && wParam == kReadyTimer;
  if (bHandled) {
    // Shown and painted: tell the test where everything is.
    kit::KillTimer(m_hWnd, kReadyTimer);
    ReportLayout();
    Log("rss_kb %ld", ResidentKb());
    Log("ready");
  }
  return 0;
}

// A null path, or a file fopen cannot open, leaves logging on standard output only. Lines are
// appended to an existing file.
void OpenLog(const char* path) { g_log = path ? fopen(path, "a") : nullptr; }

// Formats into a 1024-byte buffer, so longer messages are cut to 1023 characters. Both outputs are
// flushed per line so a test reading them sees each line at once.
void Log(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  printf("%s\n", line);
  fflush(stdout);
  if (g_log) {
    fprintf(g_log, "%s\n", line);
    fflush(g_log);
  }
}

// Keeps the "gif" attribute for DoInit; every other attribute goes to the base control.
void CAnimatedGifUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (wcscmp(name, L"gif") == 0) m_sGif = value;
  else CControlUI::SetAttribute(name, value);
}

// Only the first character is tested, so a file name beginning with a digit is also looked up as a
// compiled resource.
void CAnimatedGifUI::DoInit() {
  // A number is a compiled "GIF" resource, anything else a file in the skin folder.
  const bool isNumber = !m_sGif.IsEmpty() && iswdigit(static_cast<wint_t>(m_sGif[0]));
  // The frame timer starts only when the GIF loads and has more than one frame, so a single frame
  // is drawn once and never advances. Delays under 20 are raised to 20: a delay of 10 is timed as
  // 20.
  if (m_gif.Load(m_pManager, m_sGif, isNumber ? L"GIF" : L"") && m_gif.GetFrameCount() > 1)
    m_pManager->SetTimer(this, kFrameTimer, static_cast<UINT>(std::max(20, m_gif.GetFrameDelay(0))));
}

// Each tick advances one frame and re-arms the timer with that frame's own delay, so frames keep
// their individual timing; all other events go to the base control.
void CAnimatedGifUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kFrameTimer) {
    m_gif.GetNextFrameInfo();
    m_pManager->SetTimer(this, kFrameTimer,
                         static_cast<UINT>(std::max(20, m_gif.GetFrameDelay(m_gif.GetCurrentFrameIndex()))));
    Invalidate();
    return;
  }
  CControlUI::DoEvent(event);
}

// Passes the whole current frame, from (0,0) to its width and height, as the source and the
// control's rectangle as the destination; with no frame available nothing is painted.
void CAnimatedGifUI::PaintStatusImage(HDC hDC) {
  if (TImageInfo* frame = m_gif.GetCurrentFrameInfo())
    CRenderEngine::DrawImage(hDC, *frame, m_rcItem, m_rcPaint, RECT{0, 0, frame->nX, frame->nY}, RECT{0, 0, 0, 0}, 255,
                             false);
}

// Maps the skin's "AnimatedGif" element to CAnimatedGifUI; any other class name yields null.
CControlUI* GalleryWindow::CreateControl(LPCTSTR pstrClass) {
  if (wcscmp(pstrClass, L"AnimatedGif") == 0) return new CAnimatedGifUI;
  return nullptr;
}

// Adds 30 rows of 28 pixels when the skin has a "list"; each label has the mouse disabled so it
// does not take the row's mouse input. Clicking the tray icon shows this window again.
void GalleryWindow::InitWindow() {
  auto* list = static_cast<CListUI*>(m_PaintManager.FindControl(L"list"));
  for (int i = 0; list && i < 30; ++i) {
    auto* item = new CListContainerElementUI;
    item->SetFixedHeight(28);
    item->SetAttribute(L"inset", L"8,0,8,0");
    auto* label = new CLabelUI;
    CDuiString text;
    text.Format(L"第 %d 行：壁纸 %s", i + 1, i % 2 ? L"风景" : L"城市");
    label->SetText(text);
    label->SetMouseEnabled(false);
    item->Add(label);
    list->Add(item);
  }
  m_tray = Desktop().CreateTrayIcon();
  m_tray->SetTooltip(L"Lumora 控件一览");
  m_tray->onClick = [this](POINT) { ShowWindow(true); };
}

// Logs the window's screen rectangle, then one line per named control; names missing from the skin
// are skipped by ReportControl.
void GalleryWindow::ReportLayout() {
  m_PaintManager.UpdateLayout();
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  Log("window gallery %ld %ld %ld %ld", static_cast<long>(rc.left), static_cast<long>(rc.top),
      static_cast<long>(rc.right), static_cast<long>(rc.bottom));
  for (LPCTSTR name : {L"titlebar", L"closebtn", L"button", L"opt1", L"opt2", L"check", L"edit", L"slider", L"modal",
                       L"popup", L"list", L"tab1"})
    ReportControl(m_PaintManager, m_hWnd, name);
}

// Escape is logged and reported handled with TRUE; every other key returns FALSE.
LRESULT GalleryWindow::ResponseDefaultKeyEvent(WPARAM key) {
  if (key == VK_ESCAPE) {
    Log("escape");
    return TRUE;
  }
  return FALSE;
}

// Logs before acting, so a click's line appears before anything it triggers, such as the modal
// result. A "return" notification logs the sender's text instead of wParam.
void GalleryWindow::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == L"timer") return;  // too many to log
  if (msg.sType == L"return")
    Log("notify %s return %s", name.ToUtf8().c_str(), msg.pSender->GetText().ToUtf8().c_str());
  else
    Log("notify %s %s %lu", name.ToUtf8().c_str(), msg.sType.ToUtf8().c_str(), static_cast<unsigned long>(msg.wParam));

  if (msg.sType == L"click") {
    if (name == L"closebtn") Close(IDOK);
    else if (name == L"modal") ShowModalBox();
    else if (name == L"popup") ShowPopup();
    else if (name == L"tray") {
      m_tray->SetVisible(true);
      m_tray->ShowBalloon(L"Lumora提示您", L"托盘气泡", 3000);
    } else if (name == L"loadweb") {
      if (auto* web = static_cast<CWebBrowserUI*>(m_PaintManager.FindControl(L"web")))
        web->LoadHtml(L"<html><body style='font-family:sans-serif'><h2>网页控件</h2><p>WebKitGTK</p></body></html>");
    } else if (name == L"button") {
      auto* progress = static_cast<CProgressUI*>(m_PaintManager.FindControl(L"progress"));
      // Steps by 10 and wraps: 0, 10, …, 100, then (100 + 10) % 110 = 0.
      if (progress) progress->SetValue((progress->GetValue() + 10) % 110);
    }
  } else if (msg.sType == L"selectchanged") {
    auto* tabs = static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"tabs"));
    auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
    // Only a selection, not a deselection, switches the page: tab0 shows page 0, tab1 page 1.
    if (tabs && option && option->IsSelected()) {
      if (name == L"tab0") tabs->SelectItem(0);
      else if (name == L"tab1") tabs->SelectItem(1);
    }
  } else if (msg.sType == L"valuechanged" && name == L"slider") {
    CDuiString text;
    text.Format(L"滑块：%d", static_cast<int>(msg.wParam));
    if (CControlUI* label = m_PaintManager.FindControl(L"slidervalue")) label->SetText(text);
  }
}

// Blocks in ShowModal until the box closes, then logs the code it closed with; if Create fails,
// nothing is logged.
void GalleryWindow::ShowModalBox() {
  ModalBox box(m_folder);
  if (!box.Create(m_hWnd, L"GalleryModal", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_STATICEDGE)) return;
  const UINT result = box.ShowModal();
  Log("modal result %u", result);
}

void GalleryWindow::ShowPopup() {
  CControlUI* anchor = m_PaintManager.FindControl(L"popup");
  if (!anchor) return;
  RECT rc = anchor->GetPos();
  // Puts the popup's left edge 40 pixels left of the anchor's center, so the notch tip at x = 40
  // points at that center, and 2 pixels above the anchor's bottom. For an anchor from x 100 to 200
  // with bottom 50, pt is (110, 48).
  POINT pt{(rc.left + rc.right) / 2 - 40, rc.bottom - 2};
  ClientToScreen(m_hWnd, &pt);
  auto* popup = new PopupWindow(m_folder);  // deletes itself when closed
  if (!popup->Create(m_hWnd, L"GalleryPopup", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED)) {
    delete popup;
    return;
  }
  SetWindowPos(popup->GetHWND(), nullptr, pt.x, pt.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Log("popup shown %ld %ld", static_cast<long>(pt.x), static_cast<long>(pt.y));
}

// Drops the tray icon before posting quit, so the icon goes with the window and RunMessageLoop in
// main returns 0.
void GalleryWindow::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  m_tray.reset();
  PostQuitMessage(0);
}

}  // namespace gallery
