/*
 * Implements IChangeHost for CAutoChange by forwarding each call to the core's modules. Settings
 * and folders go to the config module and class lookups to the data module. Page requests go to
 * the HTTP module, downloads to the downloader, and file picking and wallpaper setting to the
 * kernel module. Nothing is cached here: each call fetches its module from core_ again, so every
 * call reflects the modules' current state.
 */
#include "core/ChangeHost.h"

#include "core/Companion.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "core/KernelModule.h"
#include "core/PictureUrl.h"

namespace lumora {

// Returns a copy of the config's cached set, so the caller can iterate it while ids are added or
// removed.
std::set<int> CCoreChangeHost::FlClasses() { return core_->GetConfig()->GetFlClasses(); }
// The raw stored position, which may lie outside 0..9; CAutoChange clamps it or replaces it with
// 0.
int CCoreChangeHost::AutoChangeTime() { return core_->GetConfig()->GetAutoChangeTime(); }
void CCoreChangeHost::SetAutoChangeTime(int position) { core_->GetConfig()->SetAutoChangeTime(position); }
void CCoreChangeHost::SetAutoChange(bool on) { core_->GetConfig()->SetAutoChange(on); }
int CCoreChangeHost::PickRandomClass() { return core_->GetData()->PickRandomClass(); }
bool CCoreChangeHost::IsSubClass(int id) { return core_->GetData()->IsSubClass(id); }
lumora_subclass_struct CCoreChangeHost::GetSubClass(int id) { return core_->GetData()->GetSubClass(id); }
void CCoreChangeHost::RequestWallpapers(int classId, const std::wstring& word, int requestCode, int subClassId,
                                        int start, int count) {
  core_->GetHttp()->RequestWallpapers(classId, word, requestCode, subClassId, start, count);
}
void CCoreChangeHost::Download(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName,
                               int id, int requestCode) {
  core_->GetDownloader()->Download(url, folder, fileName, id, requestCode);
}
void CCoreChangeHost::PickRandomFile(const std::wstring& folder, int requestCode) {
  core_->GetKernel()->PickRandomFile(folder, requestCode);
}
// Returns the kernel's result; CAutoChange does not look at it.
bool CCoreChangeHost::SetWallpaper(const std::wstring& path) { return core_->GetKernel()->SetWallpaper(path); }
void CCoreChangeHost::SetWallpaperAsync(const std::wstring& path) { core_->GetKernel()->SetWallpaperAsync(path); }
// Qualified with lumora:: because, inside the class, the member of the same name hides the free
// function.
std::wstring CCoreChangeHost::SelectPictureUrl(const lumora_bizhi_struct& record) {
  return lumora::SelectPictureUrl(record);
}
// The same qualification is needed here; whether the record could be built is not passed back.
void CCoreChangeHost::ReportAutoChange(int intervalMs, int classId) { lumora::ReportAutoChange(intervalMs, classId); }
std::wstring CCoreChangeHost::StoredPath() { return core_->GetConfig()->GetStoredPath(); }
std::wstring CCoreChangeHost::LocalPath() { return core_->GetConfig()->GetLocalPath(); }
std::wstring CCoreChangeHost::ChangePath() { return core_->GetConfig()->GetChangePath(); }
std::wstring CCoreChangeHost::AutoChangePath() { return core_->GetConfig()->GetAutoChangePath(); }

}  // namespace lumora
