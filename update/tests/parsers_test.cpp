// Answer, manifest and condition parsing; version comparison; data file headers.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "data_file_reader.h"
#include "test_helpers.h"
#include "update_condition.h"
#include "update_manifest.h"
#include "update_response.h"
#include "update_signature.h"

namespace {

using updatetest::LocalTime;

using update::ParseUpdateResponse;
using update::UpdateResponse;
using update::UpdateState;

// Error code 0 with a full data object gives kNewVersion with every member copied. updatetime is
// read as YYYYMMDDhhmmss in local time, so 20150102030405 becomes 2015-01-02 03:04:05. With type,
// MD5, version and URL all present, validation passes.
TEST(UpdateAnswer, NewVersionFieldsAndUpdateTime) {
  UpdateResponse r;
  ASSERT_TRUE(ParseUpdateResponse(
      R"({"state":{"error_code":0,"describe":"new"},"data":{"target_ver":"2.0.0.1",
          "patch_download":"http://h/p.zip","packet_md5":"abc","pack_type":"zip","pack_param":"-s",
          "intro":"新版本","silent":"0","updatetime":"20150102030405"}})",
      &r));
  EXPECT_EQ(r.state, UpdateState::kNewVersion);
  EXPECT_EQ(r.describe, "new");
  EXPECT_EQ(r.target_ver, "2.0.0.1");
  EXPECT_EQ(r.pack_param, "-s");
  EXPECT_EQ(r.intro, "新版本");
  EXPECT_FALSE(r.silent);
  EXPECT_EQ(r.updateTime, LocalTime(2015, 1, 2, 3, 4, 5));
  EXPECT_TRUE(update::ValidatePackage(r));
}

// Keys carry their own quotes so that each one splices in as a JSON string. Only the string "0"
// turns silence off; "1", "true" and even "" turn it on. A missing member means not silent.
TEST(UpdateAnswer, SilentOnlyZeroMeansNotSilent) {
  const std::map<std::string, bool> cases = {{"\"0\"", false}, {"\"1\"", true}, {"\"true\"", true}, {"\"\"", true}};
  for (const auto& [value, silent] : cases) {
    UpdateResponse r;
    ASSERT_TRUE(ParseUpdateResponse(R"({"state":{"error_code":0},"data":{"silent":)" + value + "}}", &r)) << value;
    EXPECT_EQ(r.silent, silent) << value;
  }
  UpdateResponse absent;
  ASSERT_TRUE(ParseUpdateResponse(R"({"state":{"error_code":0},"data":{}})", &absent));
  EXPECT_FALSE(absent.silent);
}

// Members missing from an item take defaults: rate 0 and url "". The intro is a fixed heading
// followed by one "  [*]filename" line per item, each ending in CRLF. With no data member, only
// the heading remains.
TEST(UpdateAnswer, DataItemsBuildTheIntro) {
  UpdateResponse r;
  ASSERT_TRUE(ParseUpdateResponse(
      R"({"state":{"error_code":1},"data":{"data_update":[
          {"filename":"a.dat","version":"1","md5":"m","condition":"c","url":"u","path":"p","rate":50,"single":true},
          {"filename":"b.dat"}]}})",
      &r));
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].rate, 50u);
  EXPECT_TRUE(r.items[0].single);
  EXPECT_EQ(r.items[1].rate, 0u);
  EXPECT_EQ(r.items[1].url, "");
  EXPECT_EQ(r.intro, "配置更新：\r\n  [*]a.dat\r\n  [*]b.dat\r\n");
  UpdateResponse none;
  ASSERT_TRUE(ParseUpdateResponse(R"({"state":{"error_code":1}})", &none));
  EXPECT_EQ(none.intro, "配置更新：\r\n");
}

// State 3 blanks target_ver and pack_param but keeps pack_type. Validation then stops at the
// missing version and reports 3.
TEST(UpdateAnswer, StateThreeClearsTargetVersion) {
  UpdateResponse r;
  ASSERT_TRUE(ParseUpdateResponse(
      R"({"state":{"error_code":3},"data":{"target_ver":"9","patch_download":"u","packet_md5":"m",
          "pack_type":"exe","pack_param":"x","silent":"0"}})",
      &r));
  EXPECT_EQ(r.target_ver, "");
  EXPECT_EQ(r.pack_param, "");
  EXPECT_EQ(r.pack_type, "exe");
  int failed = 0;
  EXPECT_FALSE(update::ValidatePackage(r, &failed));
  EXPECT_EQ(failed, 3);
}

// Checks run in a fixed order and report the first failure. The type must be exactly "zip" or
// "exe" (1, so "ZIP" and "" fail). Then come MD5 (2), version (3) and URL (4). The third row is
// missing all three, yet reports only 2.
TEST(UpdateAnswer, ValidationOrder) {
  struct Case {
    const char* type;
    const char* md5;
    const char* ver;
    const char* url;
    int failed;
  } cases[] = {
      {"ZIP", "m", "1", "u", 1}, {"", "m", "1", "u", 1},   {"zip", "", "", "", 2},
      {"exe", "m", "", "", 3},   {"zip", "m", "1", "", 4}, {"exe", "m", "1", "u", 0},
  };
  for (const Case& c : cases) {
    UpdateResponse r;
    r.pack_type = c.type;
    r.packet_md5 = c.md5;
    r.target_ver = c.ver;
    r.patch_download = c.url;
    // Starting at -1 proves the out parameter is also written, as 0, when validation passes.
    int failed = -1;
    EXPECT_EQ(update::ValidatePackage(r, &failed), c.failed == 0) << c.type;
    EXPECT_EQ(failed, c.failed) << c.type;
  }
}

// Each case must be refused. It covers non-objects, members of the wrong JSON type, a negative or
// string rate, a non-array data_update, an error_code too large for its type, and truncated text.
TEST(UpdateAnswer, BadInputGivesNoAnswer) {
  const char* cases[] = {
      "",
      "not json",
      "[1,2]",
      "\"text\"",
      R"({"state":{"error_code":"0"}})",
      R"({"state":[0]})",
      R"({"state":{"error_code":0},"data":{"target_ver":2}})",
      R"({"state":{"error_code":0},"data":[]})",
      R"({"state":{"error_code":0},"data":{"silent":0}})",
      R"({"state":{"error_code":1},"data":{"data_update":{"a":1}}})",
      R"({"state":{"error_code":1},"data":{"data_update":[{"rate":"50"}]}})",
      R"({"state":{"error_code":1},"data":{"data_update":[{"rate":-1}]}})",
      R"({"state":{"error_code":1},"data":{"data_update":[{"single":1}]}})",
      R"({"state":{"error_code":1},"data":{"data_update":[7]}})",
      R"({"state":{"error_code":99999999999}})",
      R"({"state":{"error_code":0},"data":{)",
  };
  for (const char* text : cases) {
    UpdateResponse r;
    r.state = 5;  // any value: a refused answer leaves none behind
    EXPECT_FALSE(ParseUpdateResponse(text, &r)) << text;
    EXPECT_EQ(r.state, UpdateState::kNoAnswer) << text;
  }
}

// "null" and an object without state are accepted but leave kNoAnswer. JSON null members read as
// empty strings, which also overwrites the target_ver left by the earlier reuse of r.
TEST(UpdateAnswer, NullsAndMissingMembers) {
  UpdateResponse r;
  EXPECT_TRUE(ParseUpdateResponse("null", &r));
  EXPECT_EQ(r.state, UpdateState::kNoAnswer);
  EXPECT_TRUE(ParseUpdateResponse(R"({"data":{}})", &r));
  EXPECT_EQ(r.state, UpdateState::kNoAnswer);
  EXPECT_TRUE(ParseUpdateResponse(R"({"state":{"error_code":0,"describe":null},"data":{"target_ver":null}})", &r));
  EXPECT_EQ(r.state, UpdateState::kNewVersion);
  EXPECT_EQ(r.target_ver, "");
  // An intro that is not UTF-8 is dropped, the rest of the answer stays.
  EXPECT_TRUE(ParseUpdateResponse("{\"state\":{\"error_code\":0},\"data\":{\"intro\":\"\\udc00x\"}}", &r));
  EXPECT_EQ(r.state, UpdateState::kNewVersion);
}

// Each good pair must decode to its bytes and encode back to the same text. Every bad case must be
// refused: wrong padding count, non-zero leftover bits, data after padding, any whitespace, the
// URL-safe '-', padding alone, or a length that is not a multiple of four.
TEST(UpdateSignature, Base64IsStrict) {
  const std::pair<const char*, const char*> good[] = {
      {"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"+/+/", "\xfb\xff\xbf"}};
  for (const auto& [text, bytes] : good) {
    std::string out;
    EXPECT_TRUE(update::DecodeBase64(text, &out)) << text;
    EXPECT_EQ(out, bytes) << text;
    EXPECT_EQ(update::EncodeBase64(bytes), text);
  }
  for (const char* bad : {"QQ=", "Q===", "QR==", "QUJ=x", " QUJD", "QU JD", "QUJD\n", "QUJ-", "====", "QUJDQ"}) {
    std::string out;
    EXPECT_FALSE(update::DecodeBase64(bad, &out)) << bad;
  }
}

// The fields are length-prefixed: moving text from one field into the next
// gives another message, so a signature never covers two meanings; every
// field that decides something changes the message.
TEST(UpdateSignature, MessagesBindEveryField) {
  const std::string sha(32, '\x11');
  const std::string package = update::PackageMessage(sha, {"2.0.0.1", "zip", "/S"});
  EXPECT_EQ(package, std::string("lumora-update-package/2\0", 24) + sha + std::string("\0\0\0\x07", 4) + "2.0.0.1" +
                         std::string("\0\0\0\x03", 4) + "zip" + std::string("\0\0\0\x02", 4) + "/S");
  // The first two variants keep the concatenated text but move the boundary between fields, which
  // only the length prefixes tell apart. The others change a single value.
  const update::PackageFields packageVariants[] = {
      {"2.0.0.1z", "ip", "/S"}, {"2.0.0.1", "zi", "p/S"}, {"2.0.0.2", "zip", "/S"},
      {"2.0.0.1", "exe", "/S"}, {"2.0.0.1", "zip", ""},   {"2.0.0.1", "zip", "/S /D=x"},
  };
  for (const auto& fields : packageVariants) EXPECT_NE(package, update::PackageMessage(sha, fields));
  EXPECT_NE(package, update::PackageMessage(std::string(32, '\x12'), {"2.0.0.1", "zip", "/S"}));

  // The data-file fields in order are file name, version, path, condition and rate. The message
  // starts with its own 25-byte tag.
  const update::DataFileFields base{"a.dat", "1.0", "${INSTDIR}data/", "FileExist(${INSTDIR}a.dat)", 50};
  const std::string dataFile = update::DataFileMessage(sha, base);
  EXPECT_EQ(dataFile.substr(0, 25), std::string("lumora-update-datafile/2\0", 25));
  const update::DataFileFields dataVariants[] = {
      {"b.dat", "1.0", "${INSTDIR}data/", "FileExist(${INSTDIR}a.dat)", 50},
      {"a.dat", "1.1", "${INSTDIR}data/", "FileExist(${INSTDIR}a.dat)", 50},
      {"a.dat", "1.0", "${TEMP}", "FileExist(${INSTDIR}a.dat)", 50},
      {"a.dat", "1.0", "${INSTDIR}data/", "", 50},
      {"a.dat", "1.0", "${INSTDIR}data/", "FileExist(${INSTDIR}a.dat)", 100},
      {"a.dat", "1.0", "${INSTDIR}data/FileExist(${INSTDIR}a.dat)", "", 50},
  };
  for (const auto& fields : dataVariants) EXPECT_NE(dataFile, update::DataFileMessage(sha, fields));
  // The same field text still differs from the package message because the tags differ.
  EXPECT_NE(package, update::DataFileMessage(sha, {"2.0.0.1", "zip", "/S", "", 0}));
}

// An empty signature is Missing. Text that is not base64, or that decodes to only three bytes, is
// Malformed. A key that is not 32 bytes is BadKey. A well-formed all-zero 64-byte signature must
// never verify.
TEST(UpdateSignature, VerificationOutcomes) {
  const std::string key(32, '\x01');
  const std::string message = update::PackageMessage(std::string(32, '\0'), {"1", "zip", ""});
  EXPECT_EQ(update::VerifySignature(key, message, ""), update::SignatureCheck::Missing);
  EXPECT_EQ(update::VerifySignature(key, message, "not base64!"), update::SignatureCheck::Malformed);
  EXPECT_EQ(update::VerifySignature(key, message, "QUJD"), update::SignatureCheck::Malformed);
  EXPECT_EQ(update::VerifySignature("short", message, std::string(88, 'A')), update::SignatureCheck::BadKey);
  const std::string zeros = update::EncodeBase64(std::string(64, '\0'));
  EXPECT_NE(update::VerifySignature(key, message, zeros), update::SignatureCheck::Valid);
}

// The signature members are optional. Reusing r shows that a missing member resets the earlier
// value to "".
TEST(UpdateAnswer, SignatureMembersAreOptional) {
  update::UpdateResponse r;
  ASSERT_TRUE(update::ParseUpdateResponse(R"({"state":{"error_code":0},"data":{"packet_sig":"QUJD"}})", &r));
  EXPECT_EQ(r.packet_sig, "QUJD");
  ASSERT_TRUE(update::ParseUpdateResponse(R"({"state":{"error_code":0},"data":{}})", &r));
  EXPECT_EQ(r.packet_sig, "");
  ASSERT_TRUE(update::ParseUpdateResponse(
      R"({"state":{"error_code":1},"data":{"data_update":[{"filename":"a","file_sig":"QQ=="},{"filename":"b"}]}})",
      &r));
  ASSERT_EQ(r.items.size(), 2u);
  EXPECT_EQ(r.items[0].file_sig, "QQ==");
  EXPECT_EQ(r.items[1].file_sig, "");
}

// Booleans and commands are copied as given, and an absent need-restart-computer flag is false.
// Each separate entry becomes a file record, and missing members such as files_to_replace are left
// empty.
TEST(UpdateManifest, FullManifest) {
  update::UpdateManifest m;
  ASSERT_EQ(update::ParseManifest(
                R"({"data":{"need_restart_app":true,"execute_befor_update":"\"a.sh\" x",
                    "execute_after_update":"b","separate":[{"name":"update/a","files_to_replace":"a",
                    "md5":"M","update_or_add":true},{"name":"update/b"}]}})",
                &m),
            update::ManifestError::None);
  EXPECT_TRUE(m.needRestartApp);
  EXPECT_FALSE(m.needRestartComputer);
  EXPECT_EQ(m.executeBeforeUpdate, "\"a.sh\" x");
  EXPECT_EQ(m.executeAfterUpdate, "b");
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(m.files[0].md5, "M");
  EXPECT_TRUE(m.files[0].updateOrAdd);
  EXPECT_EQ(m.files[1].filesToReplace, "");
}

// Text that does not parse is NotJson. Parsed text without a data object, including a top-level
// array, is NoData. A data member or any nested member of the wrong JSON type is WrongType.
TEST(UpdateManifest, BadManifests) {
  const std::pair<const char*, update::ManifestError> cases[] = {
      {"", update::ManifestError::NotJson},
      {"{", update::ManifestError::NotJson},
      {"{}", update::ManifestError::NoData},
      {"[]", update::ManifestError::NoData},
      {R"({"data":1})", update::ManifestError::WrongType},
      {R"({"data":{"need_restart_app":"yes"}})", update::ManifestError::WrongType},
      {R"({"data":{"separate":{}}})", update::ManifestError::WrongType},
      {R"({"data":{"separate":["a"]}})", update::ManifestError::WrongType},
      {R"({"data":{"separate":[{"name":5}]}})", update::ManifestError::WrongType},
  };
  for (const auto& [text, expected] : cases) {
    update::UpdateManifest m;
    EXPECT_EQ(update::ParseManifest(text, &m), expected) << text;
  }
}

// Components compare as numbers, so 10 > 9 and leading zeros are ignored. With equal leading
// components, more components is greater ("1.0.0" > "1.0"). A 20-digit component still compares as
// larger. The result is -1, 0 or 1.
TEST(Versions, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"1.0.0.2", "1.0.0.1", 1},  {"1.0.0.1", "1.0.0.1", 0},
      {"1.0.0.1", "1.0.0.2", -1}, {"1.10", "1.9", 1},
      {"1.0.0", "1.0", 1},        {"1.0", "1.0.0", -1},
      {"01.2", "1.2", 0},         {"99999999999999999999", "1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(update::CompareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

// A machine with a few files of known version and MD5.
struct FakeMachine {
  std::map<std::string, std::string> versions;  // path -> version ("" = unreadable)
  // Path to MD5 text, held in upper case here so the condition table can show case-insensitive
  // matching.
  std::map<std::string, std::string> md5s;
  // The lambdas capture this, so the probe is only usable while the FakeMachine lives. expand
  // swaps the 10-character "${INSTDIR}" prefix for "/prog/", so "${INSTDIR}a.dat" becomes
  // "/prog/a.dat". A path counts as existing if either map holds it.
  update::ConditionProbe Probe() const {
    update::ConditionProbe p;
    p.expand = [](const std::string& path) {
      return path.rfind("${INSTDIR}", 0) == 0 ? "/prog/" + path.substr(10) : path;
    };
    p.exists = [this](const std::string& path) { return versions.count(path) || md5s.count(path); };
    p.md5 = [this](const std::string& path) { return md5s.count(path) ? md5s.at(path) : std::string(); };
    p.version = [this](const std::string& path) { return versions.count(path) ? versions.at(path) : std::string(); };
    return p;
  }
};

TEST(Conditions, Table) {
  FakeMachine m;
  m.versions["/prog/a.dat"] = "1.0.0.2";
  m.versions["/prog/old.dat"] = "1.0.0.1";
  m.versions["/prog/noversion.dat"] = "";
  m.md5s["/prog/b.dat"] = "0123456789ABCDEF0123456789ABCDEF";
  const update::ConditionProbe probe = m.Probe();
  struct Case {
    const char* condition;
    bool holds;
  } cases[] = {
      {"", true},
      {"${INSTDIR}a.dat>1.0.0.1", true},
      {"${INSTDIR}old.dat>1.0.0.1", false},
      {"${INSTDIR}missing.dat>1.0.0.1", true},
      {"${INSTDIR}a.dat<1.0.0.3", true},
      {"${INSTDIR}a.dat&lt;1.0.0.2", false},
      {"${INSTDIR}old.dat&lt;1.0.0.2", true},
      {"${INSTDIR}a.dat=1.0.0.2", true},
      {"${INSTDIR}a.dat=1.0.0.1", false},
      {"${INSTDIR}noversion.dat>1", false},
      {"${INSTDIR}a.dat", false},
      {"[$MD5$]${INSTDIR}b.dat!0123456789abcdef0123456789abcdef", false},
      {"[$MD5$]${INSTDIR}b.dat!FFFF", true},
      {"[$MD5$]${INSTDIR}b.dat=0123456789abcdef0123456789abcdef", true},
      {"[$MD5$]${INSTDIR}b.dat=FFFF", false},
      {"[$MD5$]${INSTDIR}missing.dat=FFFF", true},
      {"[$MD5$]${INSTDIR}b.dat", false},
      {"${INSTDIR}old.dat>1.0.0.1||[$MD5$]${INSTDIR}b.dat!FFFF", true},
      {"${INSTDIR}old.dat>1.0.0.1||[$MD5$]${INSTDIR}b.dat=FFFF", false},
      {"${INSTDIR}a.dat>1.0.0.1&&${INSTDIR}old.dat>1.0.0.1", false},
      {"${INSTDIR}a.dat>1.0.0.1&&${INSTDIR}old.dat=1.0.0.1", true},
      {"${INSTDIR}old.dat>1.0.0.1&&${INSTDIR}a.dat>1||${INSTDIR}a.dat=1.0.0.2", true},
  };
  for (const Case& c : cases) EXPECT_EQ(update::EvaluateCondition(c.condition, probe), c.holds) << c.condition;
}

// Each test gets its own temporary folder, named after the process id and the test, and it is
// removed afterwards.
class DataFileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("lumora-dfr-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Builds a 72-byte zero header: a 4-byte magic, four 16-bit little-endian version parts from
  // byte 14, a 16-bit data offset at 64 and a 32-bit size at 68. A part of 300 is stored as 0x2C,
  // 0x01.
  static std::string Header(const char* magic, std::uint16_t v[4], std::uint16_t offset, std::uint32_t size) {
    std::string h(72, '\0');
    h.replace(0, 4, magic, 4);
    for (int i = 0; i < 4; ++i) {
      h[14 + 2 * i] = static_cast<char>(v[i] & 0xFF);
      h[15 + 2 * i] = static_cast<char>(v[i] >> 8);
    }
    h[64] = static_cast<char>(offset & 0xFF);
    h[65] = static_cast<char>(offset >> 8);
    for (int i = 0; i < 4; ++i) h[68 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    return h;
  }
  std::filesystem::path dir_;
};

TEST_F(DataFileReaderTest, VersionFromHeaderAndRejections) {
  std::uint16_t v[4] = {1, 0, 300, 2};
  const std::string good = Write("good.dat", Header("EVNT", v, 72, 5) + "abcde");
  EXPECT_EQ(update::CDataFileReader::FileVersion(good), "1.0.300.2");
  update::CDataFileReader reader;
  ASSERT_TRUE(reader.Open(good));
  EXPECT_FALSE(reader.Open(good));  // already holds a file
  EXPECT_EQ(reader.DataSize(), 5u);

  const std::string bad[] = {
      Write("short.dat", "EVNT"),
      Write("magic.dat", Header("EVNX", v, 72, 5) + "abcde"),
      Write("offset.dat", Header("EVNT", v, 500, 0) + "abcde"),
      Write("size.dat", Header("EVNT", v, 72, 6) + "abcde"),
      (dir_ / "missing.dat").string(),
  };
  for (const std::string& path : bad) EXPECT_EQ(update::CDataFileReader::FileVersion(path), "") << path;
}

}  // namespace
