// Automatic change: the main window's timer calls Tick; its slots pass the
// results on. The window owns the timer and arms it with the returned interval.
#pragma once
#include <random>
#include <string>
#include <vector>

#include "core/ChangeHost.h"

namespace lumora {

struct AutoChangeInterval {
  int milliseconds;
  const wchar_t* label;
};
// Slider positions 0-9.
extern const AutoChangeInterval kAutoChangeIntervals[10];

class CAutoChange {
 public:
  static constexpr int kTimerId = 1300;
  static constexpr int kPageSize = 10;

  explicit CAutoChange(IChangeHost* host);

  // The interval of a slider position; above 9 the longest, below 0 the shortest.
  static int IntervalMs(int position);
  static std::wstring IntervalLabel(int position);
  // The stored position, or 0 when it lies outside 0-9 (the default 30 does).
  int StoredPosition();

  // Switches on: returns the position for the slider (its interval arms the timer).
  int Start();
  // Switches off: returns the position for the slider; the window stops its timer.
  int Stop();
  // The slider moved: stores the position and returns the timer interval.
  int OnIntervalChanged(int position);

  // One timer tick: choose the id, report it, ask for a page or a random file.
  void Tick();
  // The id the next tick uses (advances the rotation).
  int ChooseTickId();
  size_t RotationIndex() const { return rotation_; }

  // Slots, on the window's thread.
  void OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int requestCode);
  void OnFileFound(const std::wstring& path, int requestCode);
  void OnDownloaded(int failed, const std::wstring& localPath, int requestCode);

 private:
  void ApplyRandomFromPage(const std::vector<lumora_bizhi_struct>& records);

  IChangeHost* host_;
  size_t rotation_ = 0;
  std::mt19937 gen_;
};

}  // namespace lumora
