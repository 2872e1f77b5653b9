// The thirteen exports of libUpdate.so: each forwards to the one updater
// object, created on first use; nothing throws out of them.
#include <memory>
#include <new>

#include "update/update_api.h"
#include "vur_ezodorr_imp.h"

namespace {

// Function-local static: the single updater lives here from its creation until TarnDestroyUpdater
// or process exit.
std::unique_ptr<update::IVurEzodorr>& Holder() {
  static std::unique_ptr<update::IVurEzodorr> updater;
  return updater;
}

// Creates the updater on the first call; when the allocation fails the holder stays empty, null is
// returned, and the next call tries again.
update::IVurEzodorr* Updater() {
  std::unique_ptr<update::IVurEzodorr>& holder = Holder();
  if (!holder) holder.reset(new (std::nothrow) update::CVurEzodorrImp());
  return holder.get();
}

// Calls the updater: `noUpdater` when it cannot be created, `failure` when
// the call throws.
template <typename F>
int Forward(int noUpdater, int failure, F&& call) {
  // A null updater means no object could be made, so the export's own no-updater code is returned
  // without calling anything.
  update::IVurEzodorr* u = Updater();
  if (!u) return noUpdater;
  try {
    // Every exception is caught here, so none crosses the C boundary to the caller.
    return call(*u);
  } catch (...) {
    return failure;
  }
}

}  // namespace

using update::IVurEzodorr;

extern "C" {

__attribute__((visibility("default"))) int TarnQueryUpdate(const char* host, const char* currentVersion,
                                                           const char* channel, int* isInstaller) {
  // Only the query maps a thrown exception to kResultBadResponse; the download and apply exports
  // map it to kResultException.
  return Forward(kResultNoUpdater, kResultBadResponse,
                 [&](IVurEzodorr& u) { return u.QueryUpdate(host, currentVersion, channel, isInstaller); });
}

__attribute__((visibility("default"))) int TarnDownloadUpdate(HANDLE event) {
  return Forward(kResultNoUpdater, kResultException, [&](IVurEzodorr& u) { return u.DownloadUpdate(event); });
}

__attribute__((visibility("default"))) int TarnApplyUpdate(int* needRestartApp) {
  return Forward(kResultNoUpdater, kResultException, [&](IVurEzodorr& u) { return u.ApplyUpdate(needRestartApp); });
}

__attribute__((visibility("default"))) void TarnUpdateCancel() {
  // Cancel has no result to report, so a missing updater or a throw is dropped without trace.
  Forward(0, 0, [](IVurEzodorr& u) {
    u.UpdateCancel();
    return 0;
  });
}

__attribute__((visibility("default"))) void TarnDestroyUpdater() {
  try {
    // Only destroys an existing updater and never creates one; the next export call then builds a
    // fresh updater with none of the old state.
    Holder().reset();
  } catch (...) {
  }
}

__attribute__((visibility("default"))) int TarnGetErrorCode() {
  // Both failure cases give kResultNoUpdater here, as they do in the three flag getters below.
  return Forward(kResultNoUpdater, kResultNoUpdater, [](IVurEzodorr& u) { return u.GetErrorCode(); });
}

__attribute__((visibility("default"))) int TarnGetIsNeedTarnQuit(int* needQuit) {
  return Forward(kResultNoUpdater, kResultNoUpdater, [&](IVurEzodorr& u) { return u.GetIsNeedTarnQuit(needQuit); });
}

__attribute__((visibility("default"))) int TarnGetIsNeedReboot(int* needReboot) {
  return Forward(kResultNoUpdater, kResultNoUpdater, [&](IVurEzodorr& u) { return u.GetIsNeedReboot(needReboot); });
}

__attribute__((visibility("default"))) int TarnGetIsSupportSilence(int* silent) {
  return Forward(kResultNoUpdater, kResultNoUpdater, [&](IVurEzodorr& u) { return u.GetIsSupportSilence(silent); });
}

__attribute__((visibility("default"))) int TarnGetNewVersionInformation(char* buffer, unsigned* length) {
  // The two text getters and the update-time getter return 0 when the updater is missing or
  // throws.
  return Forward(0, 0, [&](IVurEzodorr& u) { return u.GetNewVersionInformation(buffer, length); });
}

__attribute__((visibility("default"))) int TarnGetTargetVersion(char* buffer, unsigned* length) {
  return Forward(0, 0, [&](IVurEzodorr& u) { return u.GetTargetVersion(buffer, length); });
}

__attribute__((visibility("default"))) int TarnGetNewVersionUpdateTime() {
  return Forward(0, 0, [](IVurEzodorr& u) { return u.GetNewVersionUpdateTime(); });
}

__attribute__((visibility("default"))) int TarnGetTasksState(TaskState* buffer, unsigned* size) {
  // The tasks-state export returns 1 both for a missing updater and for a throw.
  return Forward(1, 1, [&](IVurEzodorr& u) { return u.GetTasksState(buffer, size); });
}

}  // extern "C"
