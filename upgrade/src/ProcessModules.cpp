/*
 * Stops named programs before an install and starts them again afterwards. QuitModules matches
 * running processes against each name without regard to case and terminates them in repeated
 * rounds. StartModules resolves each name against the install directory and starts only existing
 * regular files, with that directory as the working directory, passing start failures to the
 * caller's callback.
 */
#include "ProcessModules.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "Log.h"
#include "framework/io/path.h"
#include "framework/string.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/i18n.h"

namespace upgrade {
namespace {

// Eleven rounds, each followed by a 150 ms sleep, so a name whose process never goes away holds
// the loop for at least 1.65 s.
constexpr int kRounds = 11;
constexpr int kRoundWaitMs = 150;

bool Running(const std::string& exeName) {
  for (const platform::ProcessInfo& p : platform::ListProcesses()) {
    if (System::String::Equals(platform::Utf8ToWide(p.exeName), platform::Utf8ToWide(exeName), true)) return true;
  }
  return false;
}

}  // namespace

void QuitModules(const std::vector<std::wstring>& names) {
  for (const std::wstring& name : names) {
    if (name.empty()) continue;
    const std::string exe = platform::WideToUtf8(name);
    for (int round = 0; round < kRounds && Running(exe); ++round) {
      platform::TerminateProcessesByName(exe, kRoundWaitMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(kRoundWaitMs));
    }
    // Logged whether or not a process of that name is still running after the last round.
    Log().Info(L"do_quit_modules:%s", name);
  }
}

void StartModules(const std::vector<std::wstring>& names, const std::wstring& installDirectory,
                  const std::function<void(const std::wstring&)>& onFailure) {
  for (const std::wstring& name : names) {
    if (name.empty()) continue;
    Log().Info(L"do_startup_modules:%s", name);
    const std::wstring path = System::IO::Path::Combine(installDirectory, name);
    const std::string file = platform::WideToUtf8(path);
    struct stat st {};
    // A missing or non-regular file is only logged; onFailure is not called for it.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Log().Error(L"启动主程序失败,主程序文件不存在(%s)", path);
      continue;
    }
    if (platform::StartProgram(file, {}, platform::WideToUtf8(installDirectory)) < 0) {
      // errno is read right after the failed start, before formatting or logging can overwrite it.
      const int code = errno;
      const std::wstring text =
          System::Format(_(L"启动%s失败,%d-%s"), path, code, platform::Utf8ToWide(platform::SystemErrorText(code)));
      Log().Error(L"%s", text);
      if (onFailure) onFailure(text);
    }
  }
}

}  // namespace upgrade
