// CPaintManagerUI: everything one window's controls share — the control tree,
// layout and painting, input dispatch (hover, capture, focus, tab order),
// notifications, control timers, fonts, images and default attributes.
// One per window; nothing here talks to the display (the host does).
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/core/DuiString.h"
#include "kit/core/Notify.h"
#include "kit/core/UIRect.h"
#include "kit/render/Image.h"
#include "kit/render/ImageString.h"

namespace kit {

class TFontInfo;

class CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // The process's module handle and the program directory (with a trailing '/').
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  static CDuiString GetInstancePath();

  void Init(HWND hWnd);
  HWND GetPaintWindow() const { return m_hWnd; }

  // Where layouts and images come from.
  void SetResourcePath(LPCTSTR path);  // relative paths are taken from the program directory
  const CDuiString& GetResourcePath() const { return m_sResourcePath; }
  void SetResourceZip(LPCTSTR zipName);
  const CDuiString& GetResourceZip() const { return m_sResourceZip; }
  void SetResourceType(UILIB_RESOURCETYPE type) { m_resourceType = type; }
  UILIB_RESOURCETYPE GetResourceType() const { return m_resourceType; }
  // Reads a layout or picture by name and resource type (empty type = a file).
  bool LoadResource(const CDuiString& name, const CDuiString& type, std::string& bytes) const;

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

  // Fonts. Id -1 is the default font.
  void AddFont(int id, LPCTSTR name, int size, bool bold, bool underline, bool italic, bool isDefault = false);
  void SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic);
  const TFontInfo* GetFont(int id) const;
  DWORD GetDefaultFontColor() const { return m_dwDefaultFontColor; }
  void SetDefaultFontColor(DWORD color) { m_dwDefaultFontColor = color; }
  DWORD GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
  void SetDefaultDisabledColor(DWORD color) { m_dwDefaultDisabledColor = color; }

  // Images, decoded once per window and kept within a byte budget, the least
  // recently used going first. A picture file is decoded again once it changes
  // on disk (time or size); a failed one is tried again when its file appears or changes.
  ImagePtr GetImageEx(const CDuiString& file, const CDuiString& restype = CDuiString(), DWORD mask = 0);
  const TDrawInfo& GetDrawInfo(const wchar_t* imageString);
  void RemoveAllImages();
  // Drops one picture (every mask of it); the next paint reads it again.
  void RemoveImage(const CDuiString& file, const CDuiString& restype = CDuiString());
  static constexpr size_t kDefaultImageBudget = 64u << 20;
  void SetImageCacheBudget(size_t bytes);
  size_t GetImageCacheBudget() const { return m_imageBudget; }
  size_t GetImageCacheBytes() const { return m_imageBytes; }
  size_t GetImageCacheCount() const { return m_images.size(); }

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
  void UpdateHover(CControlUI* control, POINT pt, DWORD time);
  void SendEvent(CControlUI* control, int type, POINT pt, WPARAM wParam = 0, LPARAM lParam = 0, wchar_t key = 0);
  void FlushAsyncNotify();
  void CleanupDelayed();
  // What identifies the current content of a picture: time and size of its file.
  std::string ImageStamp(const CDuiString& file, const CDuiString& restype) const;
  void EvictImages();

  HWND m_hWnd = nullptr;
  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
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

  CDuiString m_sResourcePath;
  CDuiString m_sResourceZip;
  UILIB_RESOURCETYPE m_resourceType = UILIB_FILE;

  std::map<int, std::unique_ptr<TFontInfo>> m_fonts;
  std::unique_ptr<TFontInfo> m_defaultFont;
  DWORD m_dwDefaultFontColor = 0xFF000000;
  DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
  struct CachedImage {
    ImagePtr image;  // null remembers a failure (logged once per content)
    std::string stamp;
    size_t bytes = 0;
    std::list<std::wstring>::iterator lru;
  };
  std::unordered_map<std::wstring, CachedImage> m_images;
  std::list<std::wstring> m_imageLru;  // most recently used first
  size_t m_imageBytes = 0;
  size_t m_imageBudget = kDefaultImageBudget;
  std::unordered_map<std::wstring, TDrawInfo> m_drawInfos;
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
