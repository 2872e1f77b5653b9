// The upgrade program's binding to the update engine libUpdate.so: loads it
// from the program directory, binds seven exports by name (through
// update/update_binding.h, as the client does), passes texts as
// UTF-8 and turns result codes into the messages users see.
//
//   TarnUpdate engine;
//   if (!engine.Load(dir + L"/libUpdate.so")) log.Error(L"%s", engine.Message());
//   int isInstaller = 0;
//   int r = engine.QueryUpdate(host, version, channel, &isInstaller);
//   if (r != 0) ShowText(TarnUpdate::GetMessage(r));
#pragma once
#include <string>

#include "framework/pattern/ierror.h"
#include "update/update_binding.h"

namespace upgrade {

class TarnUpdate : public System::Pattern::IError {
 public:
  // The engine's file in the program directory.
  static constexpr const wchar_t* kLibraryName = L"libUpdate.so";
  static constexpr unsigned kTaskStateSize = 3472;
  static constexpr unsigned kVersionBufferSize = 260;

  TarnUpdate() = default;
  ~TarnUpdate() override { Unload(); }
  TarnUpdate(const TarnUpdate&) = delete;
  TarnUpdate& operator=(const TarnUpdate&) = delete;

  // Unloads first. False (error set) when the file cannot be loaded or one of
  // the seven exports is missing; nothing stays bound then.
  bool Load(const std::wstring& libFilePath);
  void Unload();
  bool IsLoaded() const { return engine_.IsLoaded(); }

  int QueryUpdate(const std::wstring& host, const std::wstring& version, const std::wstring& channel, int* isInstaller);
  int DownloadUpdate(HANDLE event);
  void UpdateCancel();
  int ApplyUpdate(int* needRestartApp);
  // The first task's state; with several tasks only the first is copied.
  int GetTasksState(TaskState* state);
  int GetIsNeedQuit(int* needQuit);
  // 1 when the version was copied into *version.
  int GetTargetVersion(std::wstring* version);
  // The engine's last result (TarnGetErrorCode, bound when the library has
  // it; -1 otherwise). Tells why a finished download cannot be installed.
  int GetErrorCode();

  // The user's text for an engine result; empty for a code without one.
  static std::wstring GetMessage(int code);

 private:
  update::CUpdateBinding engine_;
};

}  // namespace upgrade
