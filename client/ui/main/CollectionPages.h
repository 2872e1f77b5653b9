// CCollectionPages: the main window's link to its collections tab ("mybizhi",
// the second page of "ttab"): opening it, the notifications of the tab's own
// controls, and the folder scans (request codes 5008-5011) it asked for. The
// tab itself (CMyBizhiTab) is built through the window's hooks.
#pragma once
#include <memory>
#include <string>

#include "kit/UIlib.h"

namespace lumora {

class CMainUI;

// The collections tab as the main window sees it.
class IMyBizhiTab {
 public:
  virtual ~IMyBizhiTab() = default;
  // Opening the tab ("mybizhi" selected).
  virtual void OnOpen() = 0;
  virtual void Notify(kit::TNotifyUI& msg) = 0;
  virtual void OnFileFound(const std::wstring& path, int requestCode) = 0;
  virtual void OnFolderEmpty(const std::wstring& folder, int requestCode) = 0;
};

class CCollectionPages {
 public:
  explicit CCollectionPages(CMainUI& window);
  ~CCollectionPages();
  CCollectionPages(const CCollectionPages&) = delete;
  CCollectionPages& operator=(const CCollectionPages&) = delete;

  // InitWindow: the tab switches and the tab's controls.
  void Bind();
  // InitWindow: builds the tab through the hooks (none without them).
  void Create();
  void OnFileFound(const std::wstring& path, int requestCode);
  void OnFolderEmpty(const std::wstring& folder, int requestCode);

 private:
  CMainUI& m_window;
  std::unique_ptr<IMyBizhiTab> m_tab;
};

}  // namespace lumora
