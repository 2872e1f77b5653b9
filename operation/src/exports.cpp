// The exported C interface. Each export works on the library instance that
// was created when the shared library was loaded and holds it for the length
// of the call; after the library has been shut down it finds none and fails.
#include <cstring>
#include <ctime>
#include <new>

#include "operation/operation.h"
#include "crypto.h"
#include "operation_library.h"
#include "platform/encoding.h"
#include "record_builder.h"

using operation::OperationLibrary;
using operation::RecordBuilder;

namespace {

// The security list: executable names of security products mapped to product
// names. Empty in this product, so the list is always empty.
constexpr int kSecurityProducts = 0;

// Returns -1 when no library instance exists, otherwise QueueRecord's result for the builder's
// nodes.
int Queue(RecordBuilder& record) {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  if (!library) return -1;
  return library->QueueRecord(record.Nodes().data(), static_cast<int>(record.Nodes().size()));
}

// Runs a builder and maps its outcome: `queued` when the record was queued,
// `failed` when memory ran out.
template <typename Build>
std::int32_t BuildAndQueue(std::uint32_t code, Build build, std::int32_t queued = 0, std::int32_t failed = -1) {
  try {
    RecordBuilder record(code);
    build(record);
    // For example, DllStatisticsService passes queued 1 and failed 0, so it returns 1 when Queue
    // gives 0 and returns 0 for any other result.
    return Queue(record) == 0 ? queued : failed;
  } catch (const std::bad_alloc&) {
    // Running out of memory while building or queueing yields `failed`.
    return failed;
  }
}

// Copies text.size() + 1 bytes including the terminating zero, so the caller's buffer must hold
// that many.
void CopyNarrow(char* buffer, const std::string& text) { std::memcpy(buffer, text.c_str(), text.size() + 1); }

std::string InstallTime() {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  // After shutdown the install time is empty text.
  return library ? library->Facts().installTime : std::string();
}

}  // namespace

extern "C" {

OPERATION_API std::int32_t DllInit(OperationInitInfo info) {
  // Returns 0 whether or not a library instance exists.
  if (auto library = OperationLibrary::Current()) library->Init(info);
  return 0;
}

OPERATION_API std::int32_t DllSetReportConsent(std::int32_t allowed) {
  // Any non-zero value grants consent.
  if (auto library = OperationLibrary::Current()) library->SetReportConsent(allowed != 0);
  return 0;
}

OPERATION_API std::int32_t DllGetQueueWriteError() {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  // Also returns 0 when the library is gone, the same value as when no write has failed.
  return library ? library->Database().WriteError() : 0;
}

OPERATION_API std::int32_t DllSetTermOperation(const TermOperation* operation) {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  if (!library || !operation || operation->nodeCount <= 0 || !operation->nodes) return 0;
  // Only nodes of the size this library knows are taken.
  if (operation->nodeSize != static_cast<std::int32_t>(sizeof(_tagTermOperationNode))) return 0;
  try {
    library->QueueRecord(operation->nodes, operation->nodeCount);
  } catch (const std::bad_alloc&) {
  }
  // Every path returns 0, including rejected input and a record dropped for lack of memory.
  return 0;
}

OPERATION_API std::int32_t DllSetImmediatelySend() {
  if (auto library = OperationLibrary::Current()) library->FlushNow();
  return 0;
}

OPERATION_API std::int32_t DllTermOperationWaitSendCount() {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  return library ? library->WaitSendCount() : 0;
}

OPERATION_API std::int32_t DllCloseSend() {
  if (auto library = OperationLibrary::Current()) library->CloseSend();
  return 0;
}

OPERATION_API std::int32_t DllGetComputerCode(char* buffer) {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  if (!buffer || !library) return -1;
  // The caller's buffer must hold the whole code plus its terminating zero.
  CopyNarrow(buffer, library->ComputerCode());
  return 0;
}

OPERATION_API std::int32_t DllGetSystemVer(char* buffer) {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  if (!buffer || !library) return -1;
  CopyNarrow(buffer, library->SystemVersion());
  return 0;
}

OPERATION_API std::int32_t DllGetSoftVer(char* buffer) {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  // This export returns 0 even with a null buffer or no library, leaving the buffer untouched.
  if (buffer && library) CopyNarrow(buffer, library->Facts().version);
  return 0;
}

OPERATION_API std::int32_t DllGetTarnInstallTime(char* buffer) {
  if (!buffer) return -1;
  // With no library, the buffer receives empty text and the call still returns 0.
  CopyNarrow(buffer, InstallTime());
  return 0;
}

OPERATION_API std::int32_t DllGetSecurityMaxInfoList(SecurityMaxInfoList* list) {
  if (!list) return -1;
  // kSecurityProducts is 0, so any non-null list gets -1 and is left untouched.
  return kSecurityProducts > 0 ? 0 : -1;
}

OPERATION_API std::int32_t DllGetFileMd5(const char16_t* path, char16_t* md5) {
  if (!path || !md5) return -1;
  // The UTF-16 path is converted to UTF-8 before opening. A file that cannot be opened still
  // yields the MD5 of empty input, so the call returns 0.
  std::string hex = operation::FileMd5Hex(operation::FixedToUtf8(path, 4096));
  // A size of 33 covers the 32 hex digits plus a terminator.
  platform::CopyToFixed(md5, 33, platform::Utf8ToUtf16(hex));
  return 0;
}

OPERATION_API std::int32_t DllGetBasicInfo(char16_t* buffer) {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  if (!buffer || !library) return -1;
  std::string contact;
  int ret = library->GetBasicInfo(&contact);
  // A positive result clears the buffer to empty text and still reports -1. Only 0 goes on to copy
  // the contact text.
  if (ret < 0) return -1;  // no usable answer: the buffer is left as it was
  if (ret > 0) {
    buffer[0] = 0;
    return -1;
  }
  std::u16string wide = platform::Utf8ToUtf16(contact);
  // Contact text longer than 1023 UTF-16 units fails without writing, so the 1024-unit buffer
  // keeps room for the terminator.
  if (wide.size() > 1023) return -1;
  platform::CopyToFixed(buffer, 1024, wide);
  return 0;
}

OPERATION_API std::int32_t DllAddUploadFiles(const UploadFileInfo* file) {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  // Uploads are refused with -1 until the host has granted report consent.
  if (!file || !library || !library->ReportConsent()) return -1;
  try {
    return library->Uploads().Add(*file);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

OPERATION_API std::int32_t DllGetUploadCount() {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  return library ? library->Uploads().PendingCount() : 0;
}

OPERATION_API std::int32_t DllSubmitSuggest(const char16_t* userInfo, const char16_t* suggest) {
  std::shared_ptr<OperationLibrary> library = OperationLibrary::Current();
  if (!userInfo || !suggest || !library) return -1;
  // Both texts are converted to UTF-8 before submission, and the library's return value passes
  // straight through.
  return library->SubmitSuggest(operation::FixedToUtf8(userInfo, 65536), operation::FixedToUtf8(suggest, 65536));
}

OPERATION_API std::int32_t DllStatisticsSoftInstall(const std::int32_t* value) {
  if (!value) return -1;
  // Record 3001 carries the caller's value in field 100000. It returns 0 when queued and -1
  // otherwise.
  return BuildAndQueue(3001, [&](RecordBuilder& r) { r.Number(100000, *value); });
}

OPERATION_API std::int32_t DllStatisticssSoftUnload(const SoftUnloadInfo* info) {
  if (!info) return -1;
  return BuildAndQueue(3002, [&](RecordBuilder& r) {
    // kind selects the extra fields. Kind 0 adds a number and a 260-unit text, kind 1 adds a
    // 256-unit text, and any other kind sends field 100000 alone.
    r.Number(100000, info->kind);
    if (info->kind == 0) {
      r.Number(100301, info->code);
      r.Fixed(100303, info->text0, 260);
    } else if (info->kind == 1) {
      r.Fixed(100302, info->text1, 256);
    }
  });
}

OPERATION_API std::int32_t DllStatisticsSoftUpdate(const SoftUpdateInfo* info) {
  if (!info) return -1;
  return BuildAndQueue(3003, [&](RecordBuilder& r) {
    r.Number(100001, info->kind);
    r.Number(100000, info->result);
    r.Fixed(100304, info->text, 256);
    // A non-zero result sends the detail text under 100305. A zero result sends the code under
    // 100306 instead.
    if (info->result != 0) r.Fixed(100305, info->detail, 256);
    else r.Number(100306, info->code);
  });
}

OPERATION_API std::int32_t DllStatisticAutoRepair(const StatisticAutoRepairInfo* info) {
  if (!info) return -1;
  return BuildAndQueue(3004, [&](RecordBuilder& r) {
    r.Number(100000, info->a);
    // c is written under 100307 and b under 100308, not in member order.
    r.Number(100307, info->c);
    r.Number(100308, info->b);
    r.Fixed(100309, info->text, 256);
  });
}

OPERATION_API std::int32_t DllStatisticsService(const std::int32_t* value) {
  if (!value) return -1;
  return BuildAndQueue(
      1001,
      [&](RecordBuilder& r) {
        r.Number(100000, *value);
        // This record returns 1 when queued and 0 on failure, and its install time is empty after
        // shutdown.
        r.Utf8(100002, InstallTime());
        // "10002" lists the security products found; that list is empty here.
      },
      1, 0);
}

OPERATION_API std::int32_t DllStatisticsWhite(const StatisticWhiteInfo* info) {
  if (!info) return -1;
  return BuildAndQueue(4001, [&](RecordBuilder& r) {
    // The trailing true is passed for s0, s2 and s3 but not s1. s3 is written under 100102 and s2
    // under 100103.
    r.Fixed(100100, info->s0, 260, true);
    r.Fixed(100101, info->s1, 260);
    r.Fixed(100102, info->s3, 260, true);
    r.Fixed(100103, info->s2, 260, true);
  });
}

OPERATION_API std::int32_t DllStatisticBSOD(const StatisticBsodInfo* info) {
  if (!info) return -1;
  return BuildAndQueue(
      4002,
      [&](RecordBuilder& r) {
        r.Number(100000, info->value);
        r.Fixed(100101, info->text, 256);
      },
      1, 0);
}

OPERATION_API std::int32_t DllStatisticBowser(const StatisticBrowserInfo* info) {
  if (!info) return -1;
  // A null or empty name list queues nothing and returns 0, the same value this export gives on
  // failure.
  if (!info->names || info->count <= 0) return 0;
  return BuildAndQueue(
      4003,
      [&](RecordBuilder& r) {
        std::int32_t array = r.Array(10018);
        for (std::int32_t i = 0; i < info->count; ++i) {
          const char16_t* name = info->names[i];
          // platform::FixedLength(name, 260) bounds each name's length. Name i becomes element i
          // of array 10018 under field 100110.
          r.Element(array, static_cast<std::uint32_t>(i), 100110,
                    std::u16string_view(name, platform::FixedLength(name, 260)), true);
        }
      },
      1, 0);
}

OPERATION_API std::int32_t DllStatisticOpenSoft(const StatisticPairTextInfo* info) {
  if (!info) return -1;
  return BuildAndQueue(4004, [&](RecordBuilder& r) {
    r.Number(100200, info->a);
    r.Number(100000, info->b);
    r.Fixed(100201, info->text, 256, true);
  });
}

OPERATION_API std::int32_t DllStatisticMobile(const StatisticMobileInfo* info) {
  if (!info) return -1;
  return BuildAndQueue(4005, [&](RecordBuilder& r) {
    r.Number(100000, info->a);
    r.Fixed(100210, info->s1, 256, true);
    r.Fixed(100211, info->s2, 256);
    r.Fixed(100201, info->s3, 256, true);
  });
}

OPERATION_API std::int32_t DllStatisticSoftMgrRun(const std::int32_t* value) {
  if (!value) return -1;
  // The stamp is taken before building, outside BuildAndQueue's bad_alloc handling.
  std::string stamp = operation::LocalTimeText();
  return BuildAndQueue(
      5001,
      [&](RecordBuilder& r) {
        r.Number(100000, *value);
        r.Utf8(200103, stamp);
      },
      1, 0);
}

OPERATION_API std::int32_t DllStatisticSoftMgrOperate(const StatisticPairTextInfo* info) {
  if (!info) return -1;
  return BuildAndQueue(
      5002,
      [&](RecordBuilder& r) {
        r.Number(100001, info->a);
        r.Number(200102, info->b);
        r.Fixed(200101, info->text, 256, true);
      },
      1, 0);
}

OPERATION_API std::int32_t DllStatisticSetSkin(const std::int32_t* value) {
  if (!value) return -1;
  return BuildAndQueue(6001, [&](RecordBuilder& r) { r.Number(300100, *value); });
}

OPERATION_API std::int32_t DllStatisticSoftStart(const SoftStartInfo* info) {
  if (!info) return -1;
  // Only kinds 1 and 2 are accepted, and both return 0 when queued and -1 on failure.
  if (info->kind != 1 && info->kind != 2) return -1;
  // The record code comes from the caller, and a negative code converts to a large unsigned value.
  return BuildAndQueue(static_cast<std::uint32_t>(info->code), [&](RecordBuilder& r) {
    if (info->kind == 1) {
      r.Number(100000, info->value);
      r.Utf8(100002, InstallTime());
    } else {
      // Kind 2 sends the duration alone.
      r.Number(100005, info->duration);
    }
  });
}

}  // extern "C"
