// Usage statistics library (libOperation.so): records the host program's usage
// events, queues them and posts them, signed, to the statistics server.
//
// Every export returns int32 and copies what it is given before it returns.
// Records that cross this boundary keep the byte sizes of the product's wire
// format: texts are UTF-16 (char16_t), zero-terminated inside their arrays.
// Narrow texts handed out are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(LUMORA_OPERATION_BUILD)
#define OPERATION_API __attribute__((visibility("default")))
#else
#define OPERATION_API
#endif

extern "C" {

// Argument of DllInit, passed by value.
struct OperationInitInfo {
  std::int32_t softType;           // product type number, sent as "type"
  char16_t host[256];              // statistics server base address
  char16_t regName[260];           // HKLM "SOFTWARE\<regName>"
  char16_t uninstallRegName[260];  // HKLM "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>"
};

// One member of a record's JSON tree.
struct _tagTermOperationNode {
  std::int32_t isContainer;  // non-zero: object or array made of the nodes whose parentId is id
  std::int32_t isArray;      // with isContainer: array instead of object
  std::uint32_t flags;       // bit 0: encipher the value before sending
  std::uint32_t index;       // element of the containing array
  std::int32_t id;           // unique within the record, from 1
  std::uint32_t parentId;    // 0 for members of the top-level object
  std::uint32_t keyNumber;   // non-zero: the key is this number in decimal
  char16_t keyName[256];     // the key when keyNumber is 0
  char16_t value[256];       // text value of a leaf
};

struct TermOperation {
  std::int32_t nodeCount;
  std::int32_t nodeSize;  // must be sizeof(_tagTermOperationNode)
  const _tagTermOperationNode* nodes;
};

struct SoftUnloadInfo {
  std::int32_t kind;  // 0: "100301" code and "100303" text0; 1: "100302" text1
  std::int32_t code;
  char16_t text1[256];
  char16_t text0[260];
};

struct SoftUpdateInfo {
  std::int32_t kind;
  std::int32_t result;
  char16_t text[256];
  std::int32_t code;
  char16_t detail[256];
};

struct SoftStartInfo {
  std::int32_t code;  // record code
  std::int32_t kind;  // 1 start, 2 exit
  std::int32_t value;
  std::int32_t duration;  // exit only
};

// Records whose last text the library reads up to its terminator (at most 255 units).
struct StatisticAutoRepairInfo {
  std::int32_t a;
  std::int32_t b;
  std::int32_t c;
  char16_t text[256];
};

struct StatisticWhiteInfo {
  char16_t s0[260];
  char16_t s1[260];
  char16_t s2[260];
  char16_t s3[260];
};

struct StatisticBsodInfo {
  std::int32_t value;
  char16_t text[256];
};

struct StatisticBrowserInfo {
  std::int32_t count;
  const char16_t (*names)[260];
};

// Used by DllStatisticOpenSoft and DllStatisticSoftMgrOperate.
struct StatisticPairTextInfo {
  std::int32_t a;
  std::int32_t b;
  char16_t text[256];
};

struct StatisticMobileInfo {
  std::int32_t a;
  char16_t s1[256];
  char16_t s2[256];
  char16_t s3[256];
};

constexpr int kSecurityListCapacity = 32;
struct SecurityMaxInfoList {
  std::int32_t count;
  char16_t names[kSecurityListCapacity][260];
};

// Argument of DllAddUploadFiles, copied whole.
struct UploadFileInfo {
  std::int32_t fileType;
  char16_t path[260];
  char16_t md5[296];  // 32 lowercase hex digits, or empty: the library fills it
};

// Control.
OPERATION_API std::int32_t DllInit(OperationInitInfo info);
OPERATION_API std::int32_t DllSetTermOperation(const TermOperation* operation);
OPERATION_API std::int32_t DllSetImmediatelySend();
OPERATION_API std::int32_t DllTermOperationWaitSendCount();
OPERATION_API std::int32_t DllCloseSend();
// The user's consent to usage reports (on by default). 0: from now on no
// record is kept and nothing is sent (records waiting in memory are dropped,
// the offline queue stays on disk untouched); 1: reports flow again. Hosts
// call it at start, before DllInit, and whenever the user changes it.
OPERATION_API std::int32_t DllSetReportConsent(std::int32_t allowed);
// Why the offline queue (Data/Operation.db) could not be opened or written,
// errno's way (ENOSPC, EACCES, EIO), 0 when it never failed. The library
// shows nothing; hosts with windows ask and tell the user.
OPERATION_API std::int32_t DllGetQueueWriteError();

// Information. Narrow buffers: a computer code needs 33 bytes.
OPERATION_API std::int32_t DllGetComputerCode(char* buffer);
OPERATION_API std::int32_t DllGetSystemVer(char* buffer);
OPERATION_API std::int32_t DllGetSoftVer(char* buffer);
OPERATION_API std::int32_t DllGetTarnInstallTime(char* buffer);
OPERATION_API std::int32_t DllGetSecurityMaxInfoList(SecurityMaxInfoList* list);
OPERATION_API std::int32_t DllGetFileMd5(const char16_t* path, char16_t* md5);  // md5: 33 units
OPERATION_API std::int32_t DllGetBasicInfo(char16_t* buffer);                   // 1024 units
OPERATION_API std::int32_t DllAddUploadFiles(const UploadFileInfo* file);
OPERATION_API std::int32_t DllGetUploadCount();
OPERATION_API std::int32_t DllSubmitSuggest(const char16_t* userInfo, const char16_t* suggest);

// Typed statistics records.
OPERATION_API std::int32_t DllStatisticsSoftInstall(const std::int32_t* value);
OPERATION_API std::int32_t DllStatisticssSoftUnload(const SoftUnloadInfo* info);
OPERATION_API std::int32_t DllStatisticsSoftUpdate(const SoftUpdateInfo* info);
OPERATION_API std::int32_t DllStatisticAutoRepair(const StatisticAutoRepairInfo* info);
OPERATION_API std::int32_t DllStatisticsService(const std::int32_t* value);
OPERATION_API std::int32_t DllStatisticsWhite(const StatisticWhiteInfo* info);
OPERATION_API std::int32_t DllStatisticBSOD(const StatisticBsodInfo* info);
OPERATION_API std::int32_t DllStatisticBowser(const StatisticBrowserInfo* info);
OPERATION_API std::int32_t DllStatisticOpenSoft(const StatisticPairTextInfo* info);
OPERATION_API std::int32_t DllStatisticMobile(const StatisticMobileInfo* info);
OPERATION_API std::int32_t DllStatisticSoftMgrRun(const std::int32_t* value);
OPERATION_API std::int32_t DllStatisticSoftMgrOperate(const StatisticPairTextInfo* info);
OPERATION_API std::int32_t DllStatisticSetSkin(const std::int32_t* value);
OPERATION_API std::int32_t DllStatisticSoftStart(const SoftStartInfo* info);

}  // extern "C"

static_assert(sizeof(_tagTermOperationNode) == 1052, "a statistics node is 1052 bytes on the wire");
static_assert(sizeof(OperationInitInfo) == 4 + 512 + 520 + 520, "OperationInitInfo layout");
static_assert(sizeof(SoftUnloadInfo) == 8 + 512 + 520, "SoftUnloadInfo layout");
static_assert(sizeof(SoftUpdateInfo) == 8 + 512 + 4 + 512, "SoftUpdateInfo layout");
static_assert(sizeof(SoftStartInfo) == 16, "SoftStartInfo layout");
static_assert(sizeof(UploadFileInfo) == 4 + 520 + 592, "UploadFileInfo layout");
static_assert(sizeof(StatisticWhiteInfo) == 4 * 520, "StatisticWhiteInfo layout");
static_assert(offsetof(_tagTermOperationNode, keyName) == 28 && offsetof(_tagTermOperationNode, value) == 540,
              "node field offsets");
