/*
 * Drives automatic wallpaper changes through an IChangeHost. The stored interval position (0 to 9)
 * indexes kAutoChangeIntervals for its period and label, and Start, Stop and OnIntervalChanged
 * save the position and the on/off flag through the host. Each Tick picks a class id, reports it,
 * then asks the host for a random favourite or local file or for a page of wallpapers, tagging
 * each request with a code. The host's answers come back through OnWallpaperPage, OnFileFound and
 * OnDownloaded, which act only on their matching codes and end in SetWallpaper. rotation_ and gen_
 * carry state from one tick to the next.
 */
#include "core/AutoChange.h"

#include <chrono>
#include <iterator>

#include "core/FileUtil.h"
#include "platform/i18n.h"

namespace lumora {

// Ten periods in milliseconds, from 30000 (30 s) to 86400000 (24 h); a position is an index into
// this table.
const AutoChangeInterval kAutoChangeIntervals[10] = {
    {30000, N_(L"30秒")},      {60000, N_(L"1分钟")},    {300000, N_(L"5分钟")},  {600000, N_(L"10分钟")},
    {1800000, N_(L"30分钟")},  {3600000, N_(L"1小时")},  {7200000, N_(L"2小时")}, {21600000, N_(L"6小时")},
    {43200000, N_(L"12小时")}, {86400000, N_(L"24小时")}};

CAutoChange::CAutoChange(IChangeHost* host)
    : host_(host), gen_(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())) {}

// Out-of-range positions are clamped rather than rejected: -3 gives 30000 and 12 gives 86400000.
int CAutoChange::IntervalMs(int position) {
  if (position < 0) position = 0;
  if (position > 9) position = 9;
  return kAutoChangeIntervals[position].milliseconds;
}

std::wstring CAutoChange::IntervalLabel(int position) {
  if (position < 0) position = 0;
  if (position > 9) position = 9;
  return _(kAutoChangeIntervals[position].label);
}

// Unlike IntervalMs, a stored value outside 0..9 falls back to position 0, not to the nearest end:
// a stored 30 reads as 0.
int CAutoChange::StoredPosition() {
  int position = host_->AutoChangeTime();
  return position < 0 || position > 9 ? 0 : position;
}

int CAutoChange::Start() {
  int position = StoredPosition();
  // Saves the already valid position again before turning the flag on; the position is returned
  // for the caller to show.
  OnIntervalChanged(position);
  host_->SetAutoChange(true);
  return position;
}

int CAutoChange::Stop() {
  int position = StoredPosition();
  host_->SetAutoChange(false);
  return position;
}

int CAutoChange::OnIntervalChanged(int position) {
  host_->SetAutoChangeTime(position);
  return IntervalMs(position);
}

int CAutoChange::ChooseTickId() {
  std::set<int> ids = host_->FlClasses();
  // With no chosen ids, the host picks a class at random on each tick.
  if (ids.empty()) return host_->PickRandomClass();
  // Walk the chosen ids in ascending order; a shorter set restarts at the smallest.
  if (rotation_ >= ids.size()) rotation_ = 0;
  auto it = ids.begin();
  std::advance(it, rotation_);
  ++rotation_;
  return *it;
}

void CAutoChange::Tick() {
  int id = ChooseTickId();
  host_->ReportAutoChange(IntervalMs(host_->AutoChangeTime()), id);
  if (id == kFavouritesClassId) {
    host_->PickRandomFile(host_->StoredPath(), kReqAutoRandomFavourite);
  } else if (id == kLocalClassId) {
    host_->PickRandomFile(host_->LocalPath(), kReqAutoRandomLocal);
  } else if (host_->IsSubClass(id)) {
    lumora_subclass_struct sub = host_->GetSubClass(id);
    // A sub-class with an empty name, which is what GetSubClass gives for an unknown id, requests
    // nothing on this tick.
    if (!sub.name.empty()) host_->RequestWallpapers(sub.parentId, sub.name, kReqAutoPage, id, 0, kPageSize);
  } else {
    host_->RequestWallpapers(id, std::wstring(), kReqAutoPage, -1, 0, kPageSize);
  }
}

void CAutoChange::OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int requestCode) {
  if (requestCode == kReqAutoPage) ApplyRandomFromPage(records);
}

void CAutoChange::ApplyRandomFromPage(const std::vector<lumora_bizhi_struct>& records) {
  if (records.empty()) return;
  // gen_ was seeded from the steady clock in the constructor; the index is taken modulo the page
  // size.
  const lumora_bizhi_struct& record = records[gen_() % records.size()];
  std::wstring url = host_->SelectPictureUrl(record);
  std::wstring name = LastSegment(url);
  std::wstring folder = host_->AutoChangePath();
  std::wstring file = folder + L"/" + name;
  // An empty name always goes to the download; a file already in the auto-change folder is set
  // without downloading it again.
  if (!name.empty() && FileExists(file)) host_->SetWallpaper(file);
  else host_->Download(url, folder, name, record.id, kReqAutoPicture);
}

void CAutoChange::OnFileFound(const std::wstring& path, int requestCode) {
  if (requestCode == kReqAutoRandomFavourite || requestCode == kReqAutoRandomLocal) host_->SetWallpaper(path);
}

void CAutoChange::OnDownloaded(int failed, const std::wstring& localPath, int requestCode) {
  // A failed download is dropped; the next Tick tries again.
  if (requestCode == kReqAutoPicture && !failed) host_->SetWallpaper(localPath);
}

}  // namespace lumora
