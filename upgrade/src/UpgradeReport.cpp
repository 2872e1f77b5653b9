/*
 * Sends one update report through the statistics library. It first initialises the library with
 * the statistics host, the product's registry name and its uninstall key name. It then fills a
 * SoftUpdateInfo from the report and asks for immediate sending. Every text is converted to UTF-16
 * and copied into fixed fields of 256 or 260 units.
 */
#include "UpgradeReport.h"

#include "Configuration.h"
#include "Log.h"
#include "framework/string.h"
#include "operation/operation.h"
#include "platform/encoding.h"

namespace upgrade {
namespace {

// The statistics library wants the product's own key name below the system's
// uninstall key: the last part of the "UninstallKey" item's path.
std::wstring UninstallRegName(const Configuration& configuration) {
  const System::Win32::RegItem* item = configuration.FindRegItem(L"UninstallKey");
  if (!item) return L"";
  const std::wstring& sub = item->Sub();
  // Either kind of slash counts: a sub path ending "Uninstall\Foo" gives "Foo". A path without any
  // slash is returned whole, and a missing item gives an empty name.
  const std::size_t slash = sub.find_last_of(L"\\/");
  return slash == std::wstring::npos ? sub : sub.substr(slash + 1);
}

}  // namespace

int SendUpgradeReport(const Configuration& configuration, const UpgradeReport& report) {
  OperationInitInfo info{};
  info.softType = configuration.SoftType();
  const std::wstring uninstallName = UninstallRegName(configuration);
  platform::CopyToFixed(info.host, 256, platform::WideToUtf16(configuration.StatisticsUrl()));
  platform::CopyToFixed(info.regName, 260, platform::WideToUtf16(configuration.ProductEName()));
  platform::CopyToFixed(info.uninstallRegName, 260, platform::WideToUtf16(uninstallName));
  Log().Info(L"InitOperation(RegName:%s,UninstallRegName:%s,host:%s)", configuration.ProductEName(), uninstallName,
             configuration.StatisticsUrl());
  DllInit(info);

  SoftUpdateInfo update{};
  update.kind = report.kind;
  update.result = report.result;
  platform::CopyToFixed(update.text, 256, platform::WideToUtf16(report.text));
  // The program's run time in milliseconds travels in the record's code field.
  update.code = report.milliseconds;
  platform::CopyToFixed(update.detail, 256, platform::WideToUtf16(report.detail));
  const int sent = DllStatisticsSoftUpdate(&update);
  DllSetImmediatelySend();
  Log().Write(255, L"Statistics Soft Update(Ret:%d,Type:%d)=>%d", report.result, report.kind, sent);
  return sent;
}

}  // namespace upgrade
