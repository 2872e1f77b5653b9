#include "command_runner.h"

#include <sys/stat.h>

#include "am_log.h"
#include "file_util.h"
#include "platform/process.h"
#include "text_util.h"
#include "update_paths.h"

namespace update {

namespace {
const char kLogUnit[] = "VersionUpdate";

// A program shipped in the package (below the update folder) that came from
// an archive without Unix modes has no execute bit; the package names it to
// be run, so it gets one wherever it can be read.
void MakeShippedProgramRunnable(const std::string& program) {
  if (!StartsWith(program, UpdateDir() + "/")) return;
  const int mode = FileMode(program);
  if (mode < 0 || (mode & 0111) != 0) return;
  ::chmod(program.c_str(), static_cast<mode_t>(mode | ((mode & 0444) >> 2)));
}
}  // namespace

bool ParseCommand(const std::string& command, ParsedCommand* out) {
  const std::string text = ExpandMacros(command);
  if (text.size() <= 1) return false;
  std::string program;
  std::string arguments;
  if (text[0] == '"') {
    const size_t close = text.find('"', 1);
    if (close == std::string::npos) return false;
    program = text.substr(1, close - 1);
    arguments = text.substr(close + 1);
    if (arguments.empty()) {
      UPD_INFO("是形如 \"D:\\install\\program files\\test.exe\"的格式。其后无参数。");
    }
    if (arguments == " ") arguments.clear();
  } else {
    program = text;
  }
  if (program.empty()) return false;
  // The macros were expanded above; keep a program they made absolute.
  const std::string resolved = (program[0] == '/') ? NormalizeSeparators(program) : ResolveProductPath(program, false);
  if (resolved.empty()) return false;
  out->program = resolved;
  out->arguments = arguments;
  return true;
}

bool RunCommand(const std::string& command) {
  ParsedCommand parsed;
  if (!ParseCommand(command, &parsed)) {
    UPD_ERROR("无法解析的命令:%s\n", command.c_str());
    UPD_ERROR("CreateProcessExec参数%s无效！", command.c_str());
    return false;
  }
  MakeShippedProgramRunnable(parsed.program);
  const platform::ProcessId pid =
      platform::StartProgram(parsed.program, platform::SplitCommandLine(parsed.arguments), ProgramDir());
  if (pid < 0) {
    UPD_ERROR("创建进程%s失败！", parsed.program.c_str());
    return false;
  }
  platform::WaitProcess(pid, -1);
  return true;
}

}  // namespace update
