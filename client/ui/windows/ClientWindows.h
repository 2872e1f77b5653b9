// The windows of this folder plug into the main window's hooks here, and the
// small services they share: message boxes, opening folders and the web site.
#pragma once
#include <functional>
#include <string>

#include "kit/core/UIDefine.h"

namespace lumora {

class CMainUI;

// Fills the main window's hooks with the pendant, preview, settings, clean-up
// prompt, tray menu, collections tab and update tip (before the main window is created).
void InstallClientWindows();
// Destroys the pendant (after the message loop, before the core goes).
void DestroyClientWindows();

// A message box over owner: 1 closed, 2 the link (or Enter). Tests answer
// through the main window's messageBox hook.
int ShowClientMessage(HWND owner, const std::wstring& text, const std::wstring& link = L"", int countdown = 0);
// Opens a folder in the file manager (xdg-open).
void OpenFolder(const std::wstring& folder);
void OpenWebSite();
// Tests see what would be opened instead of starting xdg-open.
void SetShellOpenHook(std::function<void(const std::wstring&)> hook);
// The client shows either the pendant or the notification-area icon: shows
// or hides the pendant (when it exists) and removes or adds the icon with its balloon.
void ShowPendant(bool show);
// The main window, when it exists.
CMainUI* FindMainWindow();

}  // namespace lumora
