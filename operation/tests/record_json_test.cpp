// Records to JSON: shared array indexes, nested containers, enciphered values,
// node cycles; and the node arrays the typed exports build, with their edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "crypto.h"
#include "operation_library.h"
#include "record_json.h"
#include "test_util.h"

using namespace operation;

namespace {

_tagTermOperationNode Node(int id, unsigned parent, unsigned keyNumber, const std::u16string& value = u"",
                           int container = 0, int array = 0, unsigned index = 0, unsigned flags = 0,
                           const std::u16string& keyName = u"") {
  // The whole node is zeroed first, so text buffers and unused fields hold zeros; the default
  // arguments make a plain value leaf with no key name and no flags.
  _tagTermOperationNode n;
  std::memset(&n, 0, sizeof n);
  n.id = id;
  n.parentId = parent;
  n.keyNumber = keyNumber;
  n.isContainer = container;
  n.isArray = array;
  n.index = index;
  n.flags = flags;
  SetText(n.value, value);
  SetText(n.keyName, keyName);
  return n;
}

// Builds the full report body for one record, then drops the 10-character prefix {"oinfo":[ and
// the 2-character suffix ]}, hence the length of size - 12.
std::string JsonOf(const NodeList& nodes, const std::string& key = "") {
  Poco::JSON::Array::Ptr records = new Poco::JSON::Array;
  records->add(RecordToJson(nodes, key));
  std::string body = ReportBody(records);
  // Strip {"oinfo":[ ... ]} to show the record alone.
  return body.substr(10, body.size() - 12);
}

struct JsonCase {
  const char* name;
  NodeList nodes;
  std::string key;
  std::string expected;
};

TEST(RecordJson, TableOfRecords) {
  const std::string key = "27ab6113170f60b1a788522bdb499a44";
  // The cases show that members come out sorted by key (named ones too), that array elements with
  // the same index merge into one object, that flag 1 enciphers a value (plain hex of UTF-8
  // without a key, so "ab" gives "6162"), that a node nested under itself is left out, and that a
  // container numbered 0 adds no level.
  const JsonCase cases[] = {
      {"members in ascending key order",
       {Node(1, 0, 3003, u"", 1), Node(2, 1, 100001, u"2"), Node(3, 1, 100000, u"0"), Node(4, 1, 100304, u"t")},
       "",
       R"({"3003":{"100000":"0","100001":"2","100304":"t"}})"},
      {"array elements sharing an index form one object",
       {Node(1, 0, 4003, u"", 1), Node(2, 1, 10018, u"", 1, 1), Node(3, 2, 100110, u"a", 0, 0, 0),
        Node(4, 2, 100110, u"b", 0, 0, 1), Node(5, 2, 100111, u"c", 0, 0, 0)},
       "",
       R"({"4003":{"10018":[{"100110":"a","100111":"c"},{"100110":"b"}]}})"},
      {"named keys and a nested object",
       {Node(1, 0, 0, u"", 1, 0, 0, 0, u"outer"), Node(2, 1, 0, u"v", 0, 0, 0, 0, u"inner"),
        Node(3, 1, 0, u"", 1, 0, 0, 0, u"deeper"), Node(4, 3, 7, u"中文")},
       "",
       R"({"outer":{"deeper":{"7":"中文"},"inner":"v"}})"},
      {"enciphered value with the signing key",
       {Node(1, 0, 4003, u"", 1), Node(2, 1, 100110, u"Chrome 浏览器", 0, 0, 0, 1)},
       key,
       R"({"4003":{"100110":"cbe9bfcf94a7cb6956aa391d96d02463"}})"},
      {"enciphered value without a signing key is plain hexadecimal UTF-8",
       {Node(1, 0, 4003, u"", 1), Node(2, 1, 100110, u"ab", 0, 0, 0, 1)},
       "",
       R"({"4003":{"100110":"6162"}})"},
      {"a container that contains itself is left out",
       {Node(1, 0, 1, u"", 1), Node(2, 1, 5, u"x"), Node(1, 1, 6, u"", 1), Node(4, 0, 2, u"", 1, 0, 0, 0)},
       "",
       R"({"1":{"5":"x"},"2":{}})"},
      {"a container numbered 0 does not repeat the top level",
       {Node(0, 0, 9, u"", 1), Node(2, 0, 8, u"y")},
       "",
       R"({"8":"y"})"},
  };
  // Each case builds its own record, so a failure names only the case that differs.
  for (const auto& c : cases) EXPECT_EQ(JsonOf(c.nodes, c.key), c.expected) << c.name;
}

TEST(RecordJson, LongEncipheredValueIsKeptWhole) {
  // Each é takes 2 bytes in UTF-8 and 中 takes 3, so 254 × 2 + 3 = 511 bytes, and the whole value
  // must come out as 1022 hex digits, not cut at 510 or 512 bytes.
  std::u16string value(255, u'é');  // 510 bytes of UTF-8
  value[0] = u'中';                 // 511 bytes
  NodeList nodes{Node(1, 0, 1, u"", 1), Node(2, 1, 2, value, 0, 0, 0, 1)};
  Json::Value json = ParseJson(JsonOf(nodes, "k"));
  std::string hex = json["1"]["2"].asString();
  EXPECT_EQ(hex.size(), 2 * 511u);
}

// A library instance that is not started: the exports queue into it.
class TypedExports : public ::testing::Test {
 protected:
  // The library is created but never started, so records made by the exports stay in QueuedRecords
  // for inspection; making it current is what lets the free export functions reach it.
  TypedExports() : dir_("typed"), library_(std::make_shared<OperationLibrary>(OperationOptions{dir_.Path()})) {
    OperationLibrary::SetCurrent(library_);
  }
  ~TypedExports() override { OperationLibrary::SetCurrent(nullptr); }

  // Records are rendered without a signing key, so enciphered values show as plain hex of UTF-8,
  // for example "61" for "a" in the white-list case.
  std::vector<std::string> QueuedJson() {
    std::vector<std::string> out;
    for (const auto& [sequence, nodes] : library_->QueuedRecords()) out.push_back(JsonOf(*nodes));
    return out;
  }

  ScratchDir dir_;
  std::shared_ptr<OperationLibrary> library_;
};

struct ExportCase {
  const char* name;
  std::function<int()> call;
  int expectedResult;
  const char* expectedJson;  // nullptr: nothing queued
};

TEST_F(TypedExports, RecordsAndResults) {
  // The inputs are static because the case lambdas capture nothing and can still refer to static
  // locals; the SetText calls that follow fill them before any case runs.
  static const std::int32_t seven = 7;
  static SoftUnloadInfo unload0{0, 25, {}, {}};
  SetText(unload0.text0, u"太慢");
  SetText(unload0.text1, u"ignored");
  static SoftUnloadInfo unload1{1, 25, {}, {}};
  SetText(unload1.text1, u"reason one");
  static SoftUnloadInfo unload2{2, 25, {}, {}};
  static SoftUpdateInfo updateOk{3, 0, {}, 42, {}};
  SetText(updateOk.text, u"1.2.0");
  static SoftUpdateInfo updateFailed{3, 5, {}, 42, {}};
  SetText(updateFailed.text, u"1.2.0");
  SetText(updateFailed.detail, u"disk full");
  static StatisticAutoRepairInfo repair{1, 2, 3, {}};
  SetText(repair.text, u"r");
  static StatisticWhiteInfo white{};
  SetText(white.s0, u"a");
  SetText(white.s1, u"b");
  SetText(white.s2, u"c");
  SetText(white.s3, u"d");
  static StatisticBsodInfo bsod{9, {}};
  SetText(bsod.text, u"0x7b");
  // Three names of 260 characters each; the repeated first name still gives three array elements,
  // one per entry.
  static const char16_t names[3][260] = {u"Firefox", u"Chromium", u"Firefox"};
  static StatisticBrowserInfo browsers{3, names};
  static StatisticBrowserInfo noBrowsers{0, names};
  static StatisticPairTextInfo pair{4, 5, {}};
  SetText(pair.text, u"x");
  static StatisticMobileInfo mobile{6, {}, {}, {}};
  SetText(mobile.s1, u"p");
  SetText(mobile.s2, u"q");
  SetText(mobile.s3, u"r");
  static SoftStartInfo start{2001, 1, 8, 0};
  static SoftStartInfo exitInfo{2002, 2, 8, 3600};
  static SoftStartInfo otherKind{2003, 3, 8, 1};
  static StatisticAutoRepairInfo longText{1, 2, 3, {}};
  // 300 characters, more than the 255 the export keeps.
  std::u16string longValue(300, u'z');
  SetText(longText.text, longValue);

  // Successful exports return 0 or 1 depending on the export; a null argument and start kind 3
  // return -1 and queue nothing, while a browser count of 0 returns 0 and queues nothing.
  const ExportCase cases[] = {
      {"install", [] { return DllStatisticsSoftInstall(&seven); }, 0, R"({"3001":{"100000":"7"}})"},
      {"uninstall kind 0", [] { return DllStatisticssSoftUnload(&unload0); }, 0,
       R"({"3002":{"100000":"0","100301":"25","100303":"太慢"}})"},
      {"uninstall kind 1", [] { return DllStatisticssSoftUnload(&unload1); }, 0,
       R"({"3002":{"100000":"1","100302":"reason one"}})"},
      {"uninstall kind 2 has the kind only", [] { return DllStatisticssSoftUnload(&unload2); }, 0,
       R"({"3002":{"100000":"2"}})"},
      {"update succeeded", [] { return DllStatisticsSoftUpdate(&updateOk); }, 0,
       R"({"3003":{"100000":"0","100001":"3","100304":"1.2.0","100306":"42"}})"},
      {"update failed", [] { return DllStatisticsSoftUpdate(&updateFailed); }, 0,
       R"({"3003":{"100000":"5","100001":"3","100304":"1.2.0","100305":"disk full"}})"},
      {"auto repair", [] { return DllStatisticAutoRepair(&repair); }, 0,
       R"({"3004":{"100000":"1","100307":"3","100308":"2","100309":"r"}})"},
      {"auto repair text cut to 255", [] { return DllStatisticAutoRepair(&longText); }, 0, nullptr},
      {"service", [] { return DllStatisticsService(&seven); }, 1, R"({"1001":{"100000":"7","100002":""}})"},
      {"white list", [] { return DllStatisticsWhite(&white); }, 0,
       R"({"4001":{"100100":"61","100101":"b","100102":"64","100103":"63"}})"},
      {"bsod", [] { return DllStatisticBSOD(&bsod); }, 1, R"({"4002":{"100000":"9","100101":"0x7b"}})"},
      {"browsers", [] { return DllStatisticBowser(&browsers); }, 1,
       R"({"4003":{"10018":[{"100110":"46697265666f78"},{"100110":"4368726f6d69756d"},{"100110":"46697265666f78"}]}})"},
      {"browsers count 0", [] { return DllStatisticBowser(&noBrowsers); }, 0, nullptr},
      {"open soft", [] { return DllStatisticOpenSoft(&pair); }, 0,
       R"({"4004":{"100000":"5","100200":"4","100201":"78"}})"},
      {"mobile", [] { return DllStatisticMobile(&mobile); }, 0,
       R"({"4005":{"100000":"6","100201":"72","100210":"70","100211":"q"}})"},
      {"soft manager operate", [] { return DllStatisticSoftMgrOperate(&pair); }, 1,
       R"({"5002":{"100001":"4","200101":"78","200102":"5"}})"},
      {"skin", [] { return DllStatisticSetSkin(&seven); }, 0, R"({"6001":{"300100":"7"}})"},
      {"start", [] { return DllStatisticSoftStart(&start); }, 0, R"({"2001":{"100000":"8","100002":""}})"},
      {"exit sends the duration only", [] { return DllStatisticSoftStart(&exitInfo); }, 0,
       R"({"2002":{"100005":"3600"}})"},
      {"start kind 3", [] { return DllStatisticSoftStart(&otherKind); }, -1, nullptr},
      {"null install", [] { return DllStatisticsSoftInstall(nullptr); }, -1, nullptr},
      {"null unload", [] { return DllStatisticssSoftUnload(nullptr); }, -1, nullptr},
      {"null service", [] { return DllStatisticsService(nullptr); }, -1, nullptr},
      {"null browsers", [] { return DllStatisticBowser(nullptr); }, -1, nullptr},
      {"null start", [] { return DllStatisticSoftStart(nullptr); }, -1, nullptr},
  };
  for (const auto& c : cases) {
    // The queue grows across cases, so each case compares the size before and after its call and
    // checks only the newest record.
    size_t before = library_->QueuedRecords().size();
    EXPECT_EQ(c.call(), c.expectedResult) << c.name;
    auto json = QueuedJson();
    if (c.expectedJson) {
      ASSERT_EQ(json.size(), before + 1) << c.name;
      EXPECT_EQ(json.back(), c.expectedJson) << c.name;
    } else if (std::string(c.name) == "auto repair text cut to 255") {
      ASSERT_EQ(json.size(), before + 1);
      EXPECT_EQ(ParseJson(json.back())["3004"]["100309"].asString(), std::string(255, 'z'));
    } else {
      EXPECT_EQ(json.size(), before) << c.name;
    }
  }
}

// Each typed record is a root container numbered 1 with parent 0 and a leaf numbered 2 under it,
// and the second record's sequence number is larger than the first's.
TEST_F(TypedExports, NodesAreNumberedFromOneUnderTheRoot) {
  std::int32_t value = 1;
  ASSERT_EQ(DllStatisticsSoftInstall(&value), 0);
  ASSERT_EQ(DllStatisticsSoftInstall(&value), 0);
  auto records = library_->QueuedRecords();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& [sequence, nodes] : records) {
    ASSERT_EQ(nodes->size(), 2u);
    EXPECT_EQ((*nodes)[0].id, 1);
    EXPECT_EQ((*nodes)[0].parentId, 0u);
    EXPECT_EQ((*nodes)[0].isContainer, 1);
    EXPECT_EQ((*nodes)[1].id, 2);
    EXPECT_EQ((*nodes)[1].parentId, 1u);
  }
  EXPECT_LT(records[0].first, records[1].first);
}

TEST_F(TypedExports, SetTermOperationCopiesAndChecksItsArgument) {
  NodeList nodes{Node(1, 0, 1, u"", 1), Node(2, 1, 2, u"v")};
  // A valid argument: two nodes, and nodeSize equal to the library's node size.
  TermOperation op{2, static_cast<std::int32_t>(sizeof(_tagTermOperationNode)), nodes.data()};
  TermOperation empty{0, op.nodeSize, nodes.data()};
  TermOperation wrongSize{2, 1000, nodes.data()};
  TermOperation nullNodes{2, op.nodeSize, nullptr};
  // A null argument, a zero count, a wrong node size and a null node pointer are all refused with
  // 0 and queue nothing.
  EXPECT_EQ(DllSetTermOperation(nullptr), 0);
  EXPECT_EQ(DllSetTermOperation(&empty), 0);
  EXPECT_EQ(DllSetTermOperation(&wrongSize), 0);
  EXPECT_EQ(DllSetTermOperation(&nullNodes), 0);
  EXPECT_EQ(DllTermOperationWaitSendCount(), 0);
  EXPECT_EQ(DllSetTermOperation(&op), 0);
  // The queued record still shows "v" after this change, so the nodes are copied during the call.
  SetText(nodes[1].value, u"changed");  // the caller's buffer may change after the call
  EXPECT_EQ(DllTermOperationWaitSendCount(), 1);
  EXPECT_EQ(QueuedJson().front(), R"({"1":{"2":"v"}})");
}

TEST_F(TypedExports, InformationExports) {
  char narrow[64] = "unchanged";
  EXPECT_EQ(DllGetComputerCode(nullptr), -1);
  EXPECT_EQ(DllGetComputerCode(narrow), 0);
  // The computer code comes out as 32 characters, which fit the 64-byte buffer with its
  // terminator.
  EXPECT_EQ(std::string(narrow).size(), 32u);
  EXPECT_EQ(DllGetSystemVer(nullptr), -1);
  EXPECT_EQ(DllGetSystemVer(narrow), 0);
  EXPECT_NE(std::string(narrow).find('.'), std::string::npos);
  // Unlike the other getters, DllGetSoftVer returns 0 for a null buffer.
  EXPECT_EQ(DllGetSoftVer(nullptr), 0);
  EXPECT_EQ(DllGetTarnInstallTime(nullptr), -1);
  EXPECT_EQ(DllGetSecurityMaxInfoList(nullptr), -1);
  SecurityMaxInfoList list{};
  // The security list call fails even with a valid argument and leaves count at 0.
  EXPECT_EQ(DllGetSecurityMaxInfoList(&list), -1);
  EXPECT_EQ(list.count, 0);
  char16_t md5[33];
  EXPECT_EQ(DllGetFileMd5(nullptr, md5), -1);
  // A missing file still returns 0 and fills in the digest of empty input, just as FileMd5Hex
  // does.
  EXPECT_EQ(DllGetFileMd5(u"/nonexistent/file", md5), 0);
  EXPECT_EQ(std::u16string(md5), u"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(DllSubmitSuggest(u"me", nullptr), -1);
  EXPECT_EQ(DllGetBasicInfo(nullptr), -1);
  EXPECT_EQ(DllAddUploadFiles(nullptr), -1);
}

}  // namespace
