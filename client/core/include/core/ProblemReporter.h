// Writes that fail (a full disk, a folder the user cannot write, a file where
// a folder should be): every one gets a journal line, and the user is told
// once per kind and run, by the product's message box. Shared by the whole
// client; the libraries it uses report through their results, and the client
// passes those on here.
#pragma once
#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lumora {

enum class WriteProblem { Settings, StateFolder, Logs, UpdateFiles, StatisticsQueue, Pictures };

class CProblemReporter {
 public:
  // Shows one text to the user; called on the reporting thread.
  using ShowHandler = std::function<void(const std::wstring& text)>;

  static CProblemReporter& Instance();

  // What was told before a handler was set is shown when it is set; nullptr
  // stops the telling (what comes then is told to nobody, only journalled).
  void SetShowHandler(ShowHandler handler);
  // A journal line ("Lumora:cannot write <what> <path>: <reason>") the first
  // time a folder fails (a folder inside one that failed counts as that one),
  // and the user is told when this kind was not yet told in this run.
  void Report(WriteProblem kind, const std::string& path, int error, const std::string& what);
  // Only the telling: for callers that journal on their own.
  void Tell(WriteProblem kind, const std::string& path, int error);
  bool Told(WriteProblem kind);
  // Forgets what was told (tests).
  void Reset();

  static std::wstring UserText(WriteProblem kind, const std::string& path, int error);

 private:
  std::mutex lock_;
  ShowHandler show_;
  std::array<bool, 6> told_{};
  std::vector<std::wstring> pending_;
  std::vector<std::pair<WriteProblem, std::string>> reported_;
};

// Tries a small write in each folder under $XDG_STATE_HOME/lumora the client
// and its libraries write (logs, update working files, statistics queue) and
// reports a folder that fails. A state folder that cannot be made at all is
// one problem, not three. Returns false when any failed.
bool CheckStateFolders(CProblemReporter& reporter);
// A 4 KB file written and removed in one folder (created when missing); 0 or errno.
int TryWriteInFolder(const std::string& folder);

}  // namespace lumora
