// RC4 (with the 512-byte re-keying rule), MD5, the signing constant setting,
// the signing key and the signature from fixed inputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "crypto.h"
#include "signing.h"
#include "test_util.h"

using namespace operation;

namespace {

// Turns each pair of hex digits into one byte, so "0102" gives the bytes 0x01 and 0x02; a trailing
// odd digit is dropped because the loop needs i + 1 < size, and std::stoi throws
// std::invalid_argument on a pair that is not hex.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// One known-answer case: key and plaintext as raw bytes, the expected ciphertext as lowercase hex
// so it can be compared with HexLower's output.
struct Rc4Vector {
  std::string key;
  std::string plain;
  std::string cipherHex;
};

TEST(Rc4, PublishedVectors) {
  const Rc4Vector vectors[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
      // RFC 6229, 40-bit key 0x0102030405, keystream at offset 0.
      {Unhex("0102030405"), std::string(16, '\0'), "b2396305f03dc027ccc3524a0a1118a8"},
  };
  // Every vector is shorter than 512 bytes, so Rc4Pieces must agree with a single Rc4 call;
  // applying the same keystream twice must give back the plaintext.
  for (const auto& v : vectors) {
    EXPECT_EQ(HexLower(Rc4(v.key, v.plain)), v.cipherHex) << v.key;
    EXPECT_EQ(HexLower(Rc4Pieces(v.key, v.plain)), v.cipherHex) << "short input is one piece: " << v.key;
    // The round trip compares raw bytes rather than hex, so embedded zero bytes such as those in
    // the last vector are checked too.
    EXPECT_EQ(Rc4Pieces(v.key, Rc4Pieces(v.key, v.plain)), v.plain);
  }
}

// Enciphering zero bytes yields the keystream itself, so each 512-byte piece of the 1300-byte
// stream must equal the first 512 keystream bytes of a fresh key schedule.
TEST(Rc4, KeyScheduleStartsAfreshEvery512Bytes) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  const std::string zeros(1300, '\0');
  std::string stream = Rc4Pieces(key, zeros);
  std::string onePiece = Rc4(key, std::string(512, '\0'));
  ASSERT_EQ(stream.size(), zeros.size());
  EXPECT_EQ(stream.substr(0, 512), onePiece);
  EXPECT_EQ(stream.substr(512, 512), onePiece);
  // The last piece is only 1300 - 1024 = 276 bytes long, so it must match a prefix of the fresh
  // keystream.
  EXPECT_EQ(stream.substr(1024), onePiece.substr(0, 1300 - 1024));
  // A single key schedule over the whole input would differ after byte 512.
  EXPECT_NE(Rc4(key, zeros).substr(512, 512), onePiece);
  // 1500 is not a multiple of 512, so the round trip also covers a short final piece of 1500 -
  // 1024 = 476 bytes.
  std::string text(1500, 'x');
  EXPECT_EQ(Rc4Pieces(key, Rc4Pieces(key, text)), text);
}

// With an empty key the input comes back unchanged, and empty data gives empty output for any key.
TEST(Rc4, EmptyKeyLeavesDataUnchanged) {
  EXPECT_EQ(Rc4Pieces("", "plain text"), "plain text");
  EXPECT_EQ(Rc4Pieces("k", ""), "");
}

TEST(Md5, KnownDigests) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(Md5Hex(input), digest);
}

// A missing file gives the same digest as empty input, not an error or an empty string.
TEST(Md5, FileDigestAndMissingFile) {
  ScratchDir dir("md5");
  std::string path = dir.Path() + "/f.bin";
  std::ofstream(path, std::ios::binary) << "abc";
  EXPECT_EQ(FileMd5Hex(path), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(FileMd5Hex(dir.Path() + "/missing"), "d41d8cd98f00b204e9800998ecf8427e");
}

// Only the tag "v1" yields a key here; "v2" and an empty tag both give an empty string.
TEST(SigningKey, FromFixedInputs) {
  const std::string constant = kBuiltInSigningConstant;
  EXPECT_EQ(SigningKey(constant, "server-key-123", "v1"), "27ab6113170f60b1a788522bdb499a44");
  // Server key and tag are cut to 39 characters together.
  EXPECT_EQ(SigningKey(constant, std::string(50, 'k'), "v1"), "5b4069dff3cba63b09eb26b0029ef1b0");
  EXPECT_EQ(SigningKey(constant, "server-key-123", "v2"), "");
  EXPECT_EQ(SigningKey(constant, "server-key-123", ""), "");
}

TEST(Signature, FromFixedInputs) {
  ReportFields f{"4", "0123456789abcdef0123456789abcdef", "chan", "1.2.3", "6.1", "1700000000123", "1700000000456"};
  const std::string json = R"({"oinfo":[{"3001":{"100000":"7"}}]})";
  EXPECT_EQ(Signature(f, json, "27ab6113170f60b1a788522bdb499a44"), "2f841d6b03010e55221e94a6479e511f");
  EXPECT_EQ(Signature(f, json, ""), "041e4a376fc3f24680ef38edd27a8fe7");
  // At most 1023 characters of the text count.
  ReportFields longOne = f;
  // 1100 characters of clid alone pass the 1023-character limit, so softver, which the test relies
  // on lying after clid in the signed text, cannot change the signature.
  longOne.clid = std::string(1100, 'c');
  ReportFields longer = longOne;
  longer.softver = "something else";
  EXPECT_EQ(Signature(longOne, json, "k"), Signature(longer, json, "k"));
}

// A non-empty environment variable wins over the settings file, an empty one counts as unset, and
// the built-in constant is used when neither gives a value.
TEST(SigningConstant, EnvironmentThenSettingsFileThenBuiltIn) {
  ScratchDir dir("signing");
  // Removes the variable for this test so a value inherited from the test's own environment cannot
  // decide the first check.
  ScopedEnv noEnv("LUMORA_SIGNING_KEY", nullptr);
  EXPECT_EQ(SigningConstant(dir.Path()), kBuiltInSigningConstant);
  // The same key under another section is ignored; only the [Statistics] section supplies the
  // value.
  std::ofstream(dir.Path() + "/lumora-settings.ini")
      << "[other]\nsigning_key=nope\n[Statistics]\nSigning_Key=fromfile\n";
  EXPECT_EQ(SigningConstant(dir.Path()), "fromfile");
  {
    ScopedEnv env("LUMORA_SIGNING_KEY", "fromenv");
    EXPECT_EQ(SigningConstant(dir.Path()), "fromenv");
  }
  {
    ScopedEnv empty("LUMORA_SIGNING_KEY", "");
    EXPECT_EQ(SigningConstant(dir.Path()), "fromfile");
  }
}

}  // namespace
