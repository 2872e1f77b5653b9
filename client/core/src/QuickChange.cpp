#include "core/QuickChange.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/Companion.h"
#include "core/FileUtil.h"
#include "platform/encoding.h"

namespace lumora {

namespace fs = std::filesystem;

namespace {

unsigned ClockSeed() { return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()); }

// The files of the change folder (every type, but no download still in
// progress), in the file system's order.
std::vector<std::wstring> ChangeFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  std::error_code ec;
  for (fs::directory_iterator it(platform::WideToUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    std::string name = it->path().filename().string();
    if (it->is_regular_file(fec) && !IsPartialDownload(name)) names.push_back(platform::Utf8ToWide(name));
  }
  return names;
}

}  // namespace

CQuickChange::CQuickChange(IChangeHost* host) : host_(host), clockGen_(ClockSeed()) {}

void CQuickChange::FillReserve() {
  reserve_ = static_cast<int>(ChangeFiles(host_->ChangePath()).size());
  for (int i = reserve_; i < kReserveTarget; ++i) RequestReservePage();
}

void CQuickChange::RequestPage(int requestCode) {
  int id = host_->PickRandomClass();
  if (host_->IsSubClass(id)) {
    lumora_subclass_struct sub = host_->GetSubClass(id);
    if (!sub.name.empty()) host_->RequestWallpapers(sub.parentId, sub.name, requestCode, id, 0, kPageSize);
  } else {
    host_->RequestWallpapers(id, std::wstring(), requestCode, -1, 0, kPageSize);
  }
}

void CQuickChange::QuickChange() {
  ++g_quickChangeCount;
  RequestPage(kReqPendantQuickPage);
}

void CQuickChange::OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int requestCode) {
  if (requestCode == kReqPendantReservePage) OnReservePage(records);
  else if (requestCode == kReqPendantQuickPage) OnQuickPage(records);
}

void CQuickChange::OnDownloaded(int failed, int requestCode) {
  if (requestCode == kReqPendantPicture && !failed) ++reserve_;
}

bool CQuickChange::RememberIfNew(const std::wstring& name) {
  if (std::find(recent_.begin(), recent_.end(), name) != recent_.end()) return false;
  if (recent_.size() >= kRecentNames) recent_.pop_front();
  recent_.push_back(name);
  return true;
}

void CQuickChange::OnReservePage(const std::vector<lumora_bizhi_struct>& records) {
  if (records.size() < 2) return;
  // The last record of a page is never taken. The reserve pages of one fill
  // often arrive together with the same records: each takes a picture that is
  // neither in the folder nor already asked for, so the reserve holds as many
  // pictures as it counts.
  const std::wstring folder = host_->ChangePath();
  std::vector<std::pair<std::wstring, std::wstring>> fresh;  // url, name
  std::vector<int> ids;
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    std::wstring url = host_->SelectPictureUrl(records[i]);
    std::wstring name = LastSegment(url);
    if (askedReserve_.count(name) || FileExists(folder + L"/" + name)) continue;
    fresh.emplace_back(std::move(url), std::move(name));
    ids.push_back(records[i].id);
  }
  if (fresh.empty()) {
    RequestReservePage();
    return;
  }
  const size_t pick = clockGen_() % fresh.size();
  askedReserve_.insert(fresh[pick].second);
  host_->Download(fresh[pick].first, folder, fresh[pick].second, ids[pick], kReqPendantPicture);
}

void CQuickChange::OnQuickPage(const std::vector<lumora_bizhi_struct>& records) {
  if (records.size() < 2) return;
  clockGen_.seed(ClockSeed());
  const lumora_bizhi_struct& record = records[clockGen_() % records.size()];
  std::wstring url = host_->SelectPictureUrl(record);
  std::wstring name = LastSegment(url);
  if (!RememberIfNew(name)) {
    RequestPage(kReqPendantQuickPage);  // another page, not counted as a click
    return;
  }
  std::wstring folder = host_->ChangePath();
  std::wstring file = folder + L"/" + name;
  if (FileExists(file)) {
    host_->SetWallpaperAsync(file);
    return;
  }
  host_->Download(url, folder, name, record.id, kReqPendantPicture);
  ApplyFromReserve();
}

void CQuickChange::ApplyFromReserve() {
  if (reserve_ <= 0) return;
  std::vector<std::wstring> files = ChangeFiles(host_->ChangePath());
  if (files.empty()) return;
  clockGen_.seed(ClockSeed());
  size_t first = std::min<size_t>(clockGen_() % static_cast<unsigned>(reserve_), files.size() - 1);
  // Each file is tried once; when all are recent nothing is applied.
  for (size_t step = 0; step < files.size(); ++step) {
    const std::wstring& name = files[(first + step) % files.size()];
    if (RememberIfNew(name)) {
      host_->SetWallpaperAsync(host_->ChangePath() + L"/" + name);
      return;
    }
  }
}

}  // namespace lumora
