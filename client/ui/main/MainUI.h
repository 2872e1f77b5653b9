// CMainUI: the client's main window (layout 129, class "LumoraMainUI"): the
// category bar with its sub-category and colour popups, the paged mosaic grid
// of thumbnails with set and keep buttons, search, the automatic-change
// controls, "localbz", the notification-area icon and hide on close.
#pragma once
#include <boost/signals2.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/AutoChange.h"
#include "core/ChangeHost.h"
#include "core/Records.h"
#include "core/StateWatch.h"
#include "base/WindowImplBaseEx.h"
#include "main/ActivationChannel.h"

namespace lumora {

class CListExUI;
class CTabLayoutExUI;
class CAnimationPicUI;
class CMainUI;
class CScrollTipUI;

// The collections tab ("mybizhi" page): the main window hands it the
// notifications of its controls and the scan results of codes 5008-5011,
// 5022 and 5023.
class IMyBizhiTab {
 public:
  virtual ~IMyBizhiTab() = default;
  // Opening the tab ("mybizhi" selected).
  virtual void OnOpen() = 0;
  virtual void Notify(kit::TNotifyUI& msg) = 0;
  virtual void OnFileFound(const std::wstring& path, int requestCode) = 0;
  virtual void OnFolderEmpty(const std::wstring& folder, int requestCode) = 0;
};

// Windows built elsewhere plug into the main window here (set before it is created).
struct MainWindowHooks {
  std::function<void(CMainUI&)> createPendant;
  // (record id, list total, current start, class id, sub-class id)
  std::function<void(CMainUI&, int, int, int, int, int)> openPreview;
  // page 0: first page, 1: automatic change
  std::function<void(CMainUI&, int)> openSettings;
  std::function<void(CMainUI&, const std::wstring&)> openClearPrompt;
  // The notification-area menu at a screen point; false when there is none.
  std::function<bool(CMainUI&, POINT)> showTrayMenu;
  // The same menu's entries for a desktop that shows the icon's menu itself (an AppIndicator).
  std::function<std::vector<kit::TrayMenuItem>(CMainUI&)> trayMenuItems;
  std::function<std::unique_ptr<IMyBizhiTab>(CMainUI&)> createMyBizhiTab;
  // A message box: (owner, text, link) -> result (2 when the link was used).
  std::function<int(HWND, const std::wstring&, const std::wstring&)> messageBox;
  // The update tip (the update check found a new version).
  std::function<void(CMainUI&)> showUpdateTip;
};
MainWindowHooks& GetMainWindowHooks();

// One list the grid can show (a class, a sub-class, a colour or the search).
struct ClassPages {
  CTabLayoutExUI* outerTab = nullptr;
  int outerIndex = 0;
  CTabLayoutExUI* innerTab = nullptr;
  int innerIndex = 0;
  CListExUI* list = nullptr;
  int total = 0;
  std::map<int, bool> arrived;                             // start -> records arrived
  std::map<int, kit::CControlUI*> built;                   // start -> page built
  std::map<int, std::pair<int, kit::CContainerUI*>> plan;  // start -> (layout, holder)
};

class CMainUI : public WindowImplBaseEx {
 public:
  static constexpr const wchar_t* kClassName = L"LumoraMainUI";
  static constexpr int kLayoutId = 129;
  static constexpr int kIconId = 107;
  static constexpr UINT kMsgTrayCallback = 0x478;
  static constexpr UINT kMsgShowUpdateTip = 0x0400 + 0x101;
  static constexpr kit::UINT_PTR kTimerClassBar = 12;
  static constexpr kit::UINT_PTR kTimerCache = 1400;
  static constexpr kit::UINT_PTR kTimerStateCheck = 1401;
  static constexpr int kCacheCheckMs = 30000;
  static constexpr int kClassBarDelayMs = 350;
  static constexpr int kDragPageGapMs = 400;
  static constexpr int kColourClassId = -2;
  static constexpr int kPageSize = 10;

  explicit CMainUI(bool startHidden);
  ~CMainUI() override;

  // Creates the native window (visible unless started hidden).
  HWND CreateMainWindow();

  // From the sub-class and colour popups; deferred re-posts it (so the popup closes first).
  void SelectSubClass(int id, bool deferred);
  // The notification-area icon (the pendant's menu adds and removes it).
  void AddTrayIcon(const std::wstring& tip = L"Lumora", const std::wstring& balloonTitle = L"",
                   const std::wstring& balloonText = L"");
  void RemoveTrayIcon();
  bool HasTrayIcon() const { return m_tray != nullptr; }
  // Notification-area menu commands.
  void ShowMainWindow();
  void ChangeWallpaperNow();
  void OpenWebSite();
  void LaunchUpdate();
  // Removes the icon and ends the process with 0 (no exit reports).
  [[noreturn]] void ExitNow();
  void OnTrayRightClick(POINT pt);

  // State, for the collections tab, the pendant and tests.
  int CurrentClassId() const { return m_currentClass; }
  int CurrentSubClassId() const { return m_currentSubClass; }
  int CurrentStart() const { return m_currentStart; }
  const ClassPages* FindPages(int id) const;
  const std::map<int, std::set<int>>& SelectedSubClasses() const { return m_selectedSubClasses; }
  CAutoChange& AutoChange() { return m_autoChange; }
  // The page-number tip's text as last shown ("2/3").
  const std::wstring& LastPageTip() const { return m_lastPageTip; }
  kit::CPaintManagerUI& PaintManager() { return m_PaintManager; }
  // The category bar (its options share the name "class" with it).
  kit::CContainerUI* ClassBar() const { return m_classBar; }
  bool ActivationListening() const { return m_activation.Listening(); }
  // Shows a message box through the hook (or the debug output without one).
  int ShowMessage(const std::wstring& text, const std::wstring& link = L"");

  // The slider position's label ("30秒" ... "24小时").
  static std::wstring IntervalLabel(int position);
  // The file part of an address ("http://h/p/a.jpg" -> "a.jpg").
  static std::wstring FileNameOf(const std::wstring& url);

 protected:
  void InitWindow() override;
  void OnFinalMessage(HWND hWnd) override;
  void OnTimer(kit::UINT_PTR id) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  // A worker's result re-posted to the UI thread; dropped once the window is gone.
  // The slots hand over the life record, never the window: a slot still running
  // on a worker while the window is destroyed must not read it.
  struct Life;
  static void PostFromWorker(const std::shared_ptr<Life>& life, std::function<void()> task);
  void ConnectCore();
  void BindNotifications();

  // Core slots (UI thread).
  void OnClassList(std::vector<lumora_class_struct>* classes);
  void OnRequestError(const std::wstring& text, int requestCode);
  void OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int total, int start, int classId,
                       int subClassId, int requestCode);
  void OnDownloaded(int id, int failed, const std::wstring& localPath, int requestCode);
  void OnFileFound(const std::wstring& path, int requestCode);
  void OnFolderEmpty(const std::wstring& folder, int requestCode);
  void OnCacheState(int requestCode, int state);

  // Class bar and popups.
  void BuildClassBar();
  kit::CControlUI* AddClassOption(int id, const std::wstring& text);
  ClassPages* AddClassPage(const std::vector<int>& listIds, int outerIndex, const wchar_t* inset);
  void SelectClass(int id);
  void OpenSubClassPopup(kit::CControlUI* option);
  void SlideTo(ClassPages& pages);

  // Grid.
  void FillPage(ClassPages& pages, int start, const std::vector<lumora_bizhi_struct>& records, bool search);
  kit::CControlUI* BuildPage(ClassPages& pages, int start);
  void OnPageChanged(kit::TNotifyUI& msg, bool search);
  void ShowPageTip(CListExUI* list, int page, int pageCount);
  void ShowHoverTip(kit::CControlUI* button, bool favourite);
  void CloseHoverTip();
  void SetGridWallpaper(kit::CControlUI* sender);
  void KeepGridWallpaper(kit::CControlUI* sender);
  void OpenPreview(int recordId);
  void Search();
  void SetWallpaperWithRetry(const std::wstring& file, const std::wstring& copyFolder);
  void ShowKeptLook(kit::CControlUI* button);

  // Automatic change and local pictures.
  void ToggleAutoChange();
  void ApplyInterval(int position, bool store);
  void SetLocalPicture();

  bool m_startHidden;
  DWORD m_lastDragPageMs = 0;
  std::map<int, ClassPages> m_pages;
  std::map<int, CAnimationPicUI*> m_gridPictures;
  std::map<int, CAnimationPicUI*> m_searchPictures;
  std::map<int, kit::CControlUI*> m_pendingFavourites;
  std::map<int, kit::CControlUI*> m_classOptions;
  std::map<int, std::set<int>> m_selectedSubClasses;
  int m_currentClass = 0;
  int m_currentSubClass = -1;
  int m_currentStart = 0;
  std::wstring m_filterWord;
  std::wstring m_searchKeyword;
  std::wstring m_lastPageTip;
  std::unique_ptr<std::vector<lumora_class_struct>> m_pendingClasses;
  bool m_classBarBuilt = false;
  kit::CContainerUI* m_classBar = nullptr;
  ActivationChannel m_activation;
  std::unique_ptr<kit::ITrayIcon> m_tray;
  std::unique_ptr<IMyBizhiTab> m_myBizhi;
  CScrollTipUI* m_pageTip = nullptr;
  CCoreChangeHost m_changeHost;
  CAutoChange m_autoChange;
  // Folders that stop taking writes while the client runs.
  CStateWatch m_stateWatch;

  // Lets worker threads post while the window lives.
  struct Life {
    std::mutex lock;
    CMainUI* window;
  };
  std::shared_ptr<Life> m_life;
  std::vector<boost::signals2::scoped_connection> m_connections;
};

}  // namespace lumora
