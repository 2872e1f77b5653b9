// The upgrade program: start-up checks (engine, configuration, installed
// product), the version check, the UI test pages and the way out with the
// upgrade report.
#pragma once
#include <mutex>
#include <string>
#include <thread>

#include "CheckUpgradeWin.h"
#include "ConfirmWin.h"
#include "MainWin.h"
#include "MsgBox.h"
#include "SmalTipWin.h"
#include "TarnUpdate.h"
#include "UpgradeContext.h"
#include "framework/pattern/ierror.h"

namespace upgrade {

class Program : public System::Pattern::IError {
 public:
  explicit Program(UpgradeContext& context);
  ~Program() override;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // True when the program goes on with the message loop.
  bool Run();
  // Every way out: stops the workers, sends the upgrade report once and ends
  // the message loop.
  void Exit();
  bool Exited() const { return exited_; }

  // Shows the main window and starts its download.
  void StartMainWin();
  // Reads the target version from the engine, keeps it in the context and
  // adds the registry task that writes it as "DisplayVersion".
  bool FetchTargetVersion(std::wstring* error);
  // The outcome the upgrade report carries (any thread).
  void SetOutcome(int code, const std::wstring& text);
  void ShowMessage(const std::wstring& title, const std::wstring& content);

  TarnUpdate& Engine() { return engine_; }
  CheckUpgradeWin& CheckWindow() { return check_; }
  MainWin& MainWindow() { return main_; }
  MsgBox& MessageBox() { return msgBox_; }
  ConfirmWin& ConfirmWindow() { return confirm_; }
  SmalTipWin& TipWindow() { return tip_; }
  // The version check's message, as the report carries it.
  int OutcomeCode();
  std::wstring OutcomeText();

 private:
  bool RunUiTest();
  bool ReadInstallation();
  void StartFailure(const std::wstring& logText, const wchar_t* boxText);
  void CheckThread();
  void SendReport();

  UpgradeContext& context_;
  TarnUpdate engine_;
  ConfirmWin confirm_;
  CheckUpgradeWin check_;
  MsgBox msgBox_;
  SmalTipWin tip_;
  MainWin main_;
  std::thread checkThread_;
  std::mutex outcomeMutex_;
  bool exited_ = false;
  bool reportable_ = false;  // the configuration is known: the report has an address
};

}  // namespace upgrade
