// WindowImplBase: the base of every skinned window. It loads the layout named
// by the window's hooks (skin folder, skin file, resource kind, zip name),
// hands unknown tags to CreateControl, runs InitWindow once the controls
// exist, sends notifications to Notify, and gives the caption strip and
// size box their desktop meaning.
#pragma once
#include "kit/controls/PaintManagerUI.h"
#include "kit/window/WindowShadow.h"
#include "kit/native/WindowWnd.h"

namespace kit {

class WindowImplBase : public CWindowWnd, public INotifyUI, public IMessageFilterUI, public IDialogBuilderCallback {
 public:
  WindowImplBase();
  ~WindowImplBase() override;

  CPaintManagerUI& GetPaintManager() { return m_PaintManager; }
  // The shadow window around this one (null without "showshadow").
  HWND GetShadowWindow() const { return m_shadow.GetHWND(); }
  virtual void InitWindow() {}
  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    (void)pstrClass;
    return nullptr;
  }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  // The parts are the controls, by name.
  bool LocatePart(LPCTSTR name, RECT* rc) override;

 protected:
  virtual CDuiString GetSkinFolder() = 0;
  virtual CDuiString GetSkinFile() = 0;
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  virtual CDuiString GetZIPFileName() const { return CDuiString(); }
  virtual LPCTSTR GetResourceID() const { return L""; }

  void OnFinalMessage(HWND hWnd) override;
  // Keys seen before any control (Enter and Escape go to ResponseDefaultKeyEvent).
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam) {
    (void)wParam;
    return FALSE;
  }
  virtual void OnClick(TNotifyUI& msg);

  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
  }
  virtual LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
  }
  virtual LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
  }
  virtual LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
  }
  virtual LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
  }
  virtual LRESULT OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = FALSE;
    return 0;
  }
  // Everything the switch above does not take; set bHandled to keep it from the controls.
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    (void)uMsg;
    (void)wParam;
    (void)lParam;
    bHandled = FALSE;
    return 0;
  }

  CPaintManagerUI m_PaintManager;
  CWindowShadow m_shadow;  // when the layout asks for one
};

}  // namespace kit
