// CMainUI: the client's main window (layout 129, class "LumoraMainUI"), in
// parts that each own one job:
//   the window frame (this class): start-up, the header's buttons, window
//     messages and timers, hide on close, the notification-area icon and its
//     commands, the automatic-change controls and "localbz";
//   the class bar (ClassBar.h): categories with their sub-category and colour popups;
//   the grid (MainGrid.h): the paged thumbnails with set, keep and preview;
//   the search (MainSearch.h);
//   the collection pages (CollectionPages.h): the "mybizhi" tab.
// Worker threads reach the window only through its WindowLife poster.
#pragma once
#include <boost/signals2.hpp>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/DownloadRequests.h"
#include "base/WindowImplBaseEx.h"
#include "base/WindowLife.h"
#include "core/AutoChange.h"
#include "core/ChangeHost.h"
#include "core/Records.h"
#include "core/StateWatch.h"
#include "main/ActivationChannel.h"
#include "main/ClassBar.h"
#include "main/CollectionPages.h"
#include "main/MainGrid.h"
#include "main/MainSearch.h"
#include "main/MainWindowHooks.h"

namespace lumora {

class CMainUI : public WindowImplBaseEx {
 public:
  static constexpr const wchar_t* kClassName = L"LumoraMainUI";
  static constexpr int kLayoutId = 129;
  static constexpr int kIconId = 107;
  // The notification-area icon's callback: lParam is the mouse message.
  static constexpr UINT kMsgTrayCallback = WM_USER + 0x78;
  // The update tip; wParam 1: from the check at start.
  static constexpr UINT kMsgShowUpdateTip = WM_USER + 0x101;
  static constexpr kit::UINT_PTR kTimerClassBar = 12;
  static constexpr kit::UINT_PTR kTimerCache = 1400;
  static constexpr kit::UINT_PTR kTimerStateCheck = 1401;
  static constexpr int kCacheCheckMs = 30000;
  static constexpr int kClassBarDelayMs = CClassBar::kBuildDelayMs;
  static constexpr int kDragPageGapMs = CMainGrid::kDragPageGapMs;
  static constexpr int kColourClassId = CClassBar::kColourClassId;
  static constexpr int kPageSize = CMainGrid::kPageSize;
  // A normal top-level window; shown at once unless started hidden.
  static constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
  static constexpr DWORD kBalloonMs = 3000;

  explicit CMainUI(bool startHidden);
  ~CMainUI() override;

  // Creates the native window (visible unless started hidden).
  HWND CreateMainWindow();

  // From the sub-class and colour popups; deferred re-posts it (so the popup closes first).
  void SelectSubClass(int id, bool deferred) { m_classBar.SelectSubClass(id, deferred); }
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
  int CurrentClassId() const { return m_grid.Selection().classId; }
  int CurrentSubClassId() const { return m_grid.Selection().subClassId; }
  int CurrentStart() const { return m_grid.Selection().start; }
  const ClassPages* FindPages(int id) const { return m_grid.FindPages(id); }
  const std::map<int, std::set<int>>& SelectedSubClasses() const { return m_classBar.SelectedSubClasses(); }
  CAutoChange& AutoChange() { return m_autoChange; }
  // The page-number tip's text as last shown ("2/3").
  const std::wstring& LastPageTip() const { return m_grid.LastPageTip(); }
  kit::CPaintManagerUI& PaintManager() { return m_PaintManager; }
  // The category bar (its options share the name "class" with it).
  kit::CContainerUI* ClassBar() const { return m_classBar.Bar(); }
  bool ActivationListening() const { return m_activation.Listening(); }
  // Shows a message box through the hook (or the debug output without one).
  int ShowMessage(const std::wstring& text, const std::wstring& link = L"");

  // The slider position's label ("30秒" ... "24小时").
  static std::wstring IntervalLabel(int position);
  // The record or class id a control carries in its user data ("12" -> 12).
  static int IdOf(const kit::CDuiString& userData);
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
  // The parts work on the window's controls and native window.
  friend class CClassBar;
  friend class CCollectionPages;
  friend class CMainGrid;
  friend class CMainSearch;

  void ConnectCore();
  void BindNotifications();
  void OnRequestError(const std::wstring& text, int requestCode);
  void OnFileFound(const std::wstring& path, int requestCode);
  void OnFolderEmpty(const std::wstring& folder, int requestCode);
  void OnCacheState(int requestCode, int state);
  void OnTrayCallback(LPARAM mouseMessage);
  void ShowUpdateTip(bool fromStartCheck);

  // Automatic change and local pictures.
  void ToggleAutoChange();
  void ApplyInterval(int position, bool store);
  void SetLocalPicture();

  bool m_startHidden;
  ActivationChannel m_activation;
  std::unique_ptr<kit::ITrayIcon> m_tray;
  CCoreChangeHost m_changeHost;
  CAutoChange m_autoChange;
  // Folders that stop taking writes while the client runs.
  CStateWatch m_stateWatch;

  // Lets worker threads post while the window lives (ended first in the destructor).
  WindowLife m_life{this};
  DownloadRequests m_downloads;
  CMainGrid m_grid;
  CClassBar m_classBar;
  CMainSearch m_search;
  CCollectionPages m_collections;
  std::vector<boost::signals2::scoped_connection> m_connections;
};

}  // namespace lumora
