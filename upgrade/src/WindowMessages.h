// Private window messages of the upgrade program. Workers only post these.
#pragma once
#include "platform/wintypes.h"

namespace upgrade {

constexpr UINT WM_UPGRADE_PROGRESS = 2024;  // wParam total bytes, lParam percent
constexpr UINT WM_UPGRADE_DOWNLOADED = 2025;
constexpr UINT WM_UPGRADE_INSTALLING = 2026;
constexpr UINT WM_UPGRADE_FINISHED = 2027;
constexpr UINT WM_UPGRADE_FAILED = 2028;   // wParam phase: 2024 download, 2026 install
constexpr UINT WM_CHECK_FAILED = 2029;     // lParam text from PostTextMessage
constexpr UINT WM_CHECK_SUCCEEDED = 2030;  // wParam page
constexpr UINT WM_TIP_CLOSE = 2031;
constexpr UINT WM_TRAY_CALLBACK = 2032;  // lParam mouse message

}  // namespace upgrade
