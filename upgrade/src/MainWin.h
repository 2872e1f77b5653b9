// The main window: download progress (page 0), installing (page 1), finished
// (page 2). Its download thread drives the engine and only posts messages
// (2024-2028) to the window; the window turns them into what the user sees.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "IWindow.h"
#include "SmalTipWin.h"
#include "kit/native/DesktopServices.h"
#include "platform/named_objects.h"

namespace upgrade {

class Program;
class TarnUpdate;
struct UpgradeContext;

class MainWin : public IWindow {
 public:
  enum State { kCreated = 0, kDownloading = 1, kDownloaded = 2, kFailed = 5 };
  enum Page { kPageDownload = 0, kPageInstalling = 1, kPageFinished = 2 };

  MainWin(Program& program, UpgradeContext& context, TarnUpdate& engine);
  ~MainWin() override;

  // Creates and shows the window on page 0 and starts the download thread.
  // False (error text "internal ui error") when the layout has no "tabPage".
  bool Start();
  // Ends the download thread: it cancels a running download (and waits for
  // the engine to let go of the event); an install in progress is waited
  // for. Called before the program ends.
  void Stop();

  int State() const { return state_; }
  bool Finished() const { return finished_; }
  bool InTray() const { return inTray_; }
  std::wstring ErrorText() const;
  SmalTipWin* Tip() const { return tip_.get(); }
  kit::ITrayIcon* Tray() const { return tray_.get(); }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void DownloadThread();
  // Failure in the download phase: "<message>,错误码:<code>" and 2028.
  void FailDownload(int code);
  void SetErrorText(const std::wstring& text);
  void Post(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  void QuitModules();
  // Ends a running download (thread side) once the program is leaving.
  void CancelDownload();

  void OnMinimise();
  void OnCancel();
  void OnExperience();
  void AddTrayIcon();
  void RemoveTrayIcon();
  void SelectPage(int page);

  Program& program_;
  UpgradeContext& context_;
  TarnUpdate& engine_;
  std::unique_ptr<platform::NamedEvent> event_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> state_{kCreated};
  std::atomic<bool> pollingAllowed_{true};
  bool confirmOpen_ = false;
  bool finished_ = false;
  bool inTray_ = false;
  std::unique_ptr<kit::ITrayIcon> tray_;
  std::unique_ptr<SmalTipWin> tip_;
  mutable std::mutex errorMutex_;
  std::wstring errorText_;
};

}  // namespace upgrade
