/*
 * Fills the statistics library's fixed-size UTF-16 records from UTF-8 text and hands them to the
 * library. Initialize builds the init record and passes it to DllInit; SoftInstall, SoftUninstall
 * and Flush forward to the library's report and send calls. Initialized() becomes true only after
 * a non-empty serviceUrl has reached DllInit.
 */
#include "statistics.h"

#include "operation/operation.h"
#include "platform/encoding.h"

namespace statistics {
namespace {

// N is taken from the field's array type, so each call passes the whole field's length, whatever
// size that field was declared with.
template <size_t N>
void CopyText(char16_t (&field)[N], const std::string& utf8) {
  platform::CopyToFixed(field, N, platform::Utf8ToUtf16(utf8));
}

}  // namespace

void Statistics::Initialize(std::int32_t softType, const std::string& softRegName, const std::string& uninstallRegName,
                            const std::string& serviceUrl) {
  if (serviceUrl.empty()) {
    log_.Info("Statistics::Initialize: invalid parameter'serviceUrl'");
    return;
  }
  OperationInitInfo info{};
  info.softType = softType;
  CopyText(info.host, serviceUrl);
  CopyText(info.regName, softRegName);
  CopyText(info.uninstallRegName, uninstallRegName);
  DllInit(info);
  initialized_ = true;
}

int Statistics::SoftInstall(std::int32_t value) { return DllStatisticsSoftInstall(&value); }

int Statistics::SoftUninstall(std::int32_t kind, std::int32_t minutes, const std::string& reason) {
  SoftUnloadInfo info{};
  info.kind = kind;
  info.code = minutes;
  if (kind == 0) CopyText(info.text0, reason);
  else CopyText(info.text1, reason);
  int result = DllStatisticssSoftUnload(&info);
  if (result != 0) log_.Error("SoftUninstall failed,err:%d", result);
  return result;
}

void Statistics::Flush() { DllSetImmediatelySend(); }

}  // namespace statistics
