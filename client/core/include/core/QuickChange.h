// The pendant's quick change: a reserve of pictures in the change folder,
// a list of the last eight names used, and a page fetched per click.
#pragma once
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/ChangeHost.h"

namespace lumora {

class CQuickChange {
 public:
  static constexpr int kReserveTarget = 7;
  static constexpr size_t kRecentNames = 8;
  static constexpr int kPageSize = 50;

  explicit CQuickChange(IChangeHost* host);

  // When the pendant is created: count the change folder, ask for the missing pages.
  void FillReserve();
  void RequestReservePage() { RequestPage(kReqPendantReservePage); }
  // The pendant's button, pull or menu command.
  void QuickChange();

  // Slots, on the pendant's thread.
  void OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int requestCode);
  void OnDownloaded(int failed, int requestCode);

  int ReserveCount() const { return reserve_; }
  const std::deque<std::wstring>& RecentNames() const { return recent_; }
  // True when the name is not among the recent ones; it is then remembered.
  bool RememberIfNew(const std::wstring& name);

 private:
  void RequestPage(int requestCode);
  void OnReservePage(const std::vector<lumora_bizhi_struct>& records);
  void OnQuickPage(const std::vector<lumora_bizhi_struct>& records);
  void ApplyFromReserve();

  IChangeHost* host_;
  int reserve_ = 0;
  std::deque<std::wstring> recent_;
  std::mt19937 clockGen_;
  std::set<std::wstring> askedReserve_;  // reserve pictures asked for in this run
};

}  // namespace lumora
