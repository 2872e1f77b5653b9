// Which of a wallpaper's pictures fits each monitor.
#pragma once
#include <string>
#include <vector>

#include "core/Records.h"

namespace lumora {

// One monitor of the display, in device pixels.
struct MonitorArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
  std::string name;  // the output's name ("HDMI-1"); empty when unknown
};

// The monitors: LUMORA_SCREEN_SIZE ("1920x1080", or several sizes joined by
// ',' standing side by side, the first primary) when set (tests and headless
// runs), else the display's RandR monitors, else its screen, else one
// 1920x1080 monitor. The display is asked once and then again after
// OnDisplayChanged. Never empty; the primary monitor comes first.
std::vector<MonitorArea> DisplayMonitors();
// Size of the primary monitor.
void PrimaryScreenSize(int* width, int* height);
// The windows call this when the screen's size or its monitors change.
void OnDisplayChanged();

// One picture a record offers, with its size.
struct OfferedPicture {
  int width = 0, height = 0;
  std::wstring url;
};
// The non-empty addresses of the record with their sizes ("url" has the size
// named by "resolution", 1920x1200 when that is unreadable).
std::vector<OfferedPicture> OfferedPictures(const lumora_bizhi_struct& record);
// Among the pictures of the shape closest to width x height, the smallest at
// least as large, else the largest of them; -1 when there are none.
int ChoosePicture(const std::vector<OfferedPicture>& offered, int width, int height);

// The address for a monitor of width x height device pixels; record.url when
// the record offers nothing.
std::wstring SelectPictureUrlForSize(const lumora_bizhi_struct& record, int width, int height);
// One address per monitor, in the order of the monitors.
std::vector<std::wstring> SelectPictureUrls(const lumora_bizhi_struct& record,
                                            const std::vector<MonitorArea>& monitors);

// The grid picture for a window drawn at `scale` device pixels per layout
// pixel: the one of twice the size at scale 2 and more, when offered.
std::wstring SelectGridPictureUrl(const lumora_bizhi_struct& record, int scale);

// The address for the primary monitor (desktops with one picture for all
// monitors show it there). Its file name stands for the wallpaper: the
// addresses the record offers are remembered under it, so that the download
// of that file also fetches the other monitors' pictures (MonitorPictureUrls)
// and setting it shows each monitor its own (MonitorPictureFiles).
std::wstring SelectPictureUrl(const lumora_bizhi_struct& record);
// Looks the record up in the core's data store.
std::wstring SelectPictureUrl(int wallpaperId);

// The other monitors' pictures of a wallpaper are kept in this subfolder of
// the primary picture's folder, so that the folder's own lists (manual
// change, the pendant's reserve) count each wallpaper once.
inline constexpr wchar_t kMonitorPicturesFolder[] = L".monitors";

// The other monitors' addresses of the wallpaper whose primary picture is
// named fileName, for the monitors as they are now: none when a single
// picture serves them all or the name was never chosen.
std::vector<std::wstring> MonitorPictureUrls(const std::wstring& fileName);

// One file per monitor (in DisplayMonitors' order) for the primary picture
// at primaryFile: the picture chosen for each monitor when it lies in the
// primary one's kMonitorPicturesFolder, else the primary one itself.
std::vector<std::wstring> MonitorPictureFiles(const std::wstring& primaryFile,
                                              const std::vector<MonitorArea>& monitors);

}  // namespace lumora
