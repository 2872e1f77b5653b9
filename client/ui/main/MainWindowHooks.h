// Windows built elsewhere (client/ui/windows) plug into the main window here,
// set before it is created.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/UIlib.h"

namespace lumora {

class CMainUI;
class IMyBizhiTab;

// The picture the preview opens on, and the list it steps through.
struct PreviewRequest {
  int recordId = 0;
  int total = 0;  // pictures in the list
  int start = 0;  // first record of the page the grid shows
  int classId = 0;
  int subClassId = -1;
};

struct MainWindowHooks {
  std::function<void(CMainUI&)> createPendant;
  std::function<void(CMainUI&, const PreviewRequest&)> openPreview;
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

}  // namespace lumora
