// CPaintManagerUI: everything one window's controls share — the control tree,
// layout and painting, input dispatch (hover, capture, focus, tab order),
// notifications, control timers and default attributes; it is the window's
// resources too (fonts, images, where layouts come from), which the renderer takes.
// One per window; nothing here talks to the display (the host does).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "kit/core/DuiString.h"
#include "kit/core/Notify.h"
#include "kit/core/UIRect.h"
#include "kit/render/WindowResources.h"

namespace kit {

class CPaintManagerUI : public CWindowResources {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  void Init(HWND hWnd);
  HWND GetPaintWindow() const { return m_hWnd; }

  // The control tree; the manager owns the root.
  bool AttachDialog(CControlUI* root);
  CControlUI* GetRoot() const { return m_pRoot; }
  void InitControls(CControlUI* control, CControlUI* parent = nullptr);
  // Deletes a removed control now, or after the event being handled.
  void DestroyControl(CControlUI* control);
  // Forget a control that goes away (hover, focus, capture, timers, groups).
  void ReapObjects(CControlUI* control);
  void ControlHidden(CControlUI* control);

  // Window geometry from the layout.
  SIZE GetClientSize() const { return m_szClient; }
  SIZE GetInitSize() const { return m_szInit; }
  void SetInitSize(int cx, int cy) { m_szInit = SIZE{cx, cy}; }
  RECT GetCaptionRect() const { return m_rcCaption; }
  void SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
  SIZE GetMinInfo() const { return m_szMin; }
  void SetMinInfo(int cx, int cy) { m_szMin = SIZE{cx, cy}; }
  SIZE GetMaxInfo() const { return m_szMax; }
  void SetMaxInfo(int cx, int cy) { m_szMax = SIZE{cx, cy}; }
  RECT GetSizeBox() const { return m_rcSizeBox; }
  void SetSizeBox(const RECT& rc) { m_rcSizeBox = rc; }
  bool IsLayered() const { return m_bLayered; }
  void SetLayered(bool layered) { m_bLayered = layered; }
  BYTE GetOpacity() const { return m_nOpacity; }
  // Window attributes the kit does not use itself (shadow settings and the like).
  void SetWindowAttribute(LPCTSTR name, LPCTSTR value) { m_windowAttrs[name] = value; }
  LPCTSTR GetWindowAttribute(LPCTSTR name) const {
    auto it = m_windowAttrs.find(name);
    return it == m_windowAttrs.end() ? nullptr : it->second.c_str();
  }
  void SetOpacity(BYTE opacity) { m_nOpacity = opacity; }

  // Layout and painting.
  void NeedUpdate() { m_bUpdateNeeded = true; }
  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void Invalidate();
  void Invalidate(const RECT& rc);
  void SetClientSize(int cx, int cy);
  void UpdateLayout();
  // Lays out what changed and paints the part rcPaint of the window into cr.
  void Render(HDC hDC, const RECT& rcPaint);

  // "Default" attribute lists by control tag or name (applied before a control's own attributes).
  void AddDefaultAttributeList(LPCTSTR name, LPCTSTR list);
  LPCTSTR GetDefaultAttributeList(LPCTSTR name) const;

  // Option groups.
  void AddOptionGroup(LPCTSTR group, CControlUI* control);
  const std::vector<CControlUI*>* GetOptionGroup(LPCTSTR group) const;
  void RemoveOptionGroup(LPCTSTR group, CControlUI* control);

  // Focus, hover and capture.
  CControlUI* GetFocus() const { return m_pFocus; }
  void SetFocus(CControlUI* control);
  bool SetNextTabControl(bool forward = true);
  CControlUI* GetHover() const { return m_pEventHover; }
  bool IsCaptured() const { return m_pEventClick != nullptr; }
  POINT GetMousePos() const { return m_ptLastMouse; }

  // Control timers by (control, id); the control gets UIEVENT_TIMER with wParam = id.
  bool SetTimer(CControlUI* control, UINT id, UINT elapse);
  bool KillTimer(CControlUI* control, UINT id);
  void KillTimer(CControlUI* control);
  void RemoveAllTimers();

  // Notifications go to every notifier (the window's Notify).
  bool AddNotifier(INotifyUI* notifier);
  bool RemoveNotifier(INotifyUI* notifier);
  void SendNotify(TNotifyUI& msg, bool async = false);
  void SendNotify(CControlUI* control, LPCTSTR type, WPARAM wParam = 0, LPARAM lParam = 0, bool async = false);

  // Message hooks: pre-filters see keys first (Enter, Escape); filters see every message.
  bool AddPreMessageFilter(IMessageFilterUI* filter);
  bool RemovePreMessageFilter(IMessageFilterUI* filter);
  bool AddMessageFilter(IMessageFilterUI* filter);
  bool RemoveMessageFilter(IMessageFilterUI* filter);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  // Handles a window message for the controls; true when it was consumed.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // Finding controls.
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindControl(LPCTSTR name) const;
  CControlUI* FindSubControlByPoint(CControlUI* parent, POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* parent, LPCTSTR name) const;
  CControlUI* FindSubControlByClass(CControlUI* parent, LPCTSTR className, int index = 0);
  std::vector<CControlUI*> FindSubControlsByClass(CControlUI* parent, LPCTSTR className);

 private:
  struct TimerInfo {
    CControlUI* control;
    UINT localId;
    UINT_PTR windowId;
  };
  void DispatchMouse(UINT uMsg, WPARAM wParam, LPARAM lParam);
  // Hands the hovered control's tooltip to the window (the host shows it).
  void ShowHoverToolTip();
  void UpdateHover(CControlUI* control, POINT pt, DWORD time);
  void SendEvent(CControlUI* control, int type, POINT pt, WPARAM wParam = 0, LPARAM lParam = 0, wchar_t key = 0);
  void FlushAsyncNotify();
  void CleanupDelayed();
  HWND m_hWnd = nullptr;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  bool m_toolTipPutAway = false;  // pressed: no tooltip until another control is hovered
  CControlUI* m_pEventClick = nullptr;
  POINT m_ptLastMouse{-1, -1};
  SIZE m_szClient{0, 0};
  SIZE m_szInit{0, 0};
  SIZE m_szMin{0, 0};
  SIZE m_szMax{0, 0};
  SIZE m_szRoundCorner{0, 0};
  RECT m_rcCaption{0, 0, 0, 0};
  RECT m_rcSizeBox{0, 0, 0, 0};
  bool m_bLayered = false;
  BYTE m_nOpacity = 255;
  bool m_bUpdateNeeded = true;
  int m_dispatchDepth = 0;
  std::vector<CControlUI*> m_delayedCleanup;
  std::vector<TNotifyUI> m_asyncNotify;

  std::map<std::wstring, std::wstring> m_defaultAttrs;
  std::map<std::wstring, std::wstring> m_windowAttrs;
  std::map<std::wstring, std::vector<CControlUI*>> m_optionGroups;
  std::vector<TimerInfo> m_timers;
  UINT_PTR m_nextTimerId;
  std::vector<INotifyUI*> m_notifiers;
  std::vector<IMessageFilterUI*> m_preFilters;
  std::vector<IMessageFilterUI*> m_filters;
};

}  // namespace kit
