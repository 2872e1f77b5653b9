/*
 * Turns the tool's raw command line into one statistics report. Run cuts the program's name off
 * with CommandLineArgument and parses the rest as a JSON object. It then checks the action and the
 * "intialize" object and reads that object's members; missing or mistyped members default to 0 or
 * empty text. An install is reported at once, while an uninstall first reads InstallTime from the
 * registry through ReadInstallMinutes and InstallMinutes. Both paths end with Flush, and Run
 * returns 1 only when a report was made.
 */
#include "statistics_app.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "framework/win32/registry.h"
#include "platform/encoding.h"
#include "statistics.h"

namespace statistics {
namespace {

std::string Lower(std::string text) {
  // The lambda takes unsigned char so bytes above 127, such as UTF-8 in a path, never reach
  // tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trim(const std::string& text) {
  // Quotes count as blanks, so an argument wrapped in double quotes, as in ./Statistics "{...}"
  // followed by CR LF, comes out as the bare object.
  static const char kTrimmed[] = "\" \t\v\r\n\f\a\b";
  size_t first = text.find_first_not_of(kTrimmed);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(kTrimmed);
  return text.substr(first, last - first + 1);
}

// Missing members, or members of another type, read as 0 or empty text.
int IntMember(const Json::Value& object, const char* name) {
  // A number given as text, such as "7", is not an int and reads as 0.
  const Json::Value& v = object[name];
  if (v.isInt()) return v.asInt();
  return 0;
}

std::string TextMember(const Json::Value& object, const char* name) {
  const Json::Value& v = object[name];
  return v.isString() ? v.asString() : std::string();
}

bool ParseObject(const std::string& text, Json::Value* root) {
  if (text.empty()) return false;
  Json::CharReaderBuilder builder;
  // Nesting deeper than 100 makes the reader throw; the catch below turns that into a plain false.
  builder["stackLimit"] = 100;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    // Valid JSON that is not an object, such as [1,2], still fails here.
    return reader->parse(text.data(), text.data() + text.size(), root, &errors) && root->isObject();
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string CommandLineArgument(const std::string& rawCommandLine, const std::string& programPath,
                                const std::string& startedAs) {
  // The program's name is only ever the first word, possibly quoted; the same
  // path further on belongs to the JSON (a reason text, for instance).
  size_t start = rawCommandLine.find_first_not_of("\" \t");
  // A line of only quotes and blanks gives an empty head, so neither match applies and the whole
  // line trims to empty text.
  if (start == std::string::npos) start = rawCommandLine.size();
  std::string head = rawCommandLine.substr(start);
  std::string rest = rawCommandLine;
  // Example: head "/OPT/X/stats {...}" against programPath "/opt/x/Stats" matches without regard
  // to case and leaves " {...}". A startedAs match, by contrast, is case-sensitive.
  if (!programPath.empty() && Lower(head.substr(0, programPath.size())) == Lower(programPath)) {
    rest = head.substr(programPath.size());
  } else if (!startedAs.empty() && head.compare(0, startedAs.size(), startedAs) == 0) {
    rest = head.substr(startedAs.size());
  }
  return Trim(rest);
}

int InstallMinutes(const std::string& installTime, std::time_t now, System::IO::TextLog& log) {
  if (installTime.empty()) {
    log.Warning("无法识别的安装时间字段InstallTime");
    return 0;
  }
  log.Info("getInstallTime:%s", installTime);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  // Fields sscanf cannot read keep 0: a text with only the date part gives 00:00, and "garbage"
  // gives year 0, which is rejected below.
  std::sscanf(installTime.c_str(), "%d.%d.%d %d:%d", &year, &month, &day, &hour, &minute);
  if (year <= 0 || month <= 0 || day <= 0) {
    log.Warning("非法的安装时间格式installTime=%s", installTime);
    return 0;
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  // tm_isdst -1 lets mktime decide whether daylight saving applies to that local time.
  local.tm_isdst = -1;
  std::time_t installed = std::mktime(&local);
  if (installed == static_cast<std::time_t>(-1)) {
    log.Warning("非法的安装时间格式installTime=%s", installTime);
    return 0;
  }
  long long seconds = static_cast<long long>(now) - static_cast<long long>(installed);
  // An install time ahead of the clock (the clock was set back) counts as just installed.
  if (seconds < 0) return 0;
  // Only the minutes part of the span is kept: 2 h 25 min gives 25, and 23 h 59 min gives 59.
  // Hours and days are dropped.
  return static_cast<int>((seconds / 60) % 60);
}

int StatisticsApp::ReadInstallMinutes(const std::string& softRegName) {
  std::wstring key = L"SOFTWARE\\" + platform::Utf8ToWide(softRegName);
  System::Win32::Registry registry;
  // KEY_WOW64_64KEY selects the 64-bit registry view of the key.
  if (!registry.Open(System::Win32::HKEY_LOCAL_MACHINE, key, System::Win32::KEY_READ | platform::KEY_WOW64_64KEY)) {
    log_.Error("open reg(%s) failed,%d-%s", key, registry.Code(), registry.Message());
    return 0;
  }
  std::string installTime = platform::WideToUtf8(registry.ReadString(L"InstallTime", L""));
  return InstallMinutes(installTime, std::time(nullptr), log_);
}

int StatisticsApp::Run(const std::string& rawCommandLine, const std::string& programPath,
                       const std::string& startedAs) {
  log_.Info("original command line:%s", rawCommandLine);
  Json::Value root;
  if (!ParseObject(CommandLineArgument(rawCommandLine, programPath, startedAs), &root)) {
    log_.Warning("invalid command line parameter,%s", rawCommandLine);
    return 0;
  }
  const std::string action = TextMember(root, "action");
  const bool install = action == "install";
  if (!install && action != "uninstall") {
    log_.Warning("invalid parameter,miss action field");
    return 0;
  }
  log_.Info(install ? "execute install action" : "execute uninstall action");
  const Json::Value& params = root["intialize"];
  if (!params.isObject()) {
    log_.Warning("invalid parameter,miss intialize object");
    return 0;
  }
  const int result = IntMember(params, "result");
  const int softType = IntMember(params, "softType");
  const std::string softRegName = TextMember(params, "softRegName");
  const std::string uninstallRegName = TextMember(params, "sotfUninstallRegName");
  const std::string serviceUrl = TextMember(params, "serviceUrl");

  Statistics statistics(log_);
  if (install) {
    statistics.Initialize(softType, softRegName, uninstallRegName, serviceUrl);
    log_.Info("statistics.SoftInstall=>%d", statistics.SoftInstall(result));
  } else {
    const std::string reason = TextMember(params, "reason");
    // A key or value that cannot be read gives 0 minutes, and the uninstall is still reported.
    const int minutes = ReadInstallMinutes(softRegName);
    statistics.Initialize(softType, softRegName, uninstallRegName, serviceUrl);
    log_.Info("statistics.SoftUninstall=>%d", statistics.SoftUninstall(result, minutes, reason));
  }
  // Runs even when Initialize returned early on an empty serviceUrl.
  statistics.Flush();
  return 1;
}

}  // namespace statistics
