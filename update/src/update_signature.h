// Signed updates: Ed25519 signatures (OpenSSL) over a short message that binds
// a downloaded file's SHA-256 to everything in the answer that decides what
// it installs, where and when, so that no field can be changed on the way
// and a package signed for one version cannot be replayed as another.
//
// Messages (a domain tag naming the message version, a NUL, the 32-byte
// SHA-256, then each field preceded by its length as 4 big-endian bytes, so
// no two inputs give the same bytes):
//   package    "lumora-update-package/2"  sha256  target version, pack type, pack_param
//   data file  "lumora-update-datafile/2" sha256  file name, version, target folder as sent
//                                                 (before macro expansion), condition,
//                                                 rate (decimal text)
// Only these versions are accepted: a signature over the first messages
// (without folder, condition, rate or pack_param) no longer verifies.
// The signature (64 bytes) travels base64-encoded: "packet_sig" in the
// answer's data, "file_sig" in each data_update item.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace update {

constexpr std::size_t kSha256Size = 32;
constexpr std::size_t kEd25519KeySize = 32;
constexpr std::size_t kEd25519SignatureSize = 64;

// Strict base64 (RFC 4648 alphabet, '=' padding to a multiple of four, no
// blanks); false for anything else.
bool DecodeBase64(std::string_view text, std::string* out);
std::string EncodeBase64(std::string_view bytes);

// What a package's signature covers besides its SHA-256.
struct PackageFields {
  std::string_view targetVersion;
  std::string_view packType;
  std::string_view packParam;
};
// What a data file's signature covers besides its SHA-256.
struct DataFileFields {
  std::string_view fileName;
  std::string_view version;
  std::string_view path;  // the target folder as the answer sent it
  std::string_view condition;
  std::uint32_t rate = 0;
};

std::string PackageMessage(std::string_view sha256, const PackageFields& fields);
std::string DataFileMessage(std::string_view sha256, const DataFileFields& fields);

enum class SignatureCheck {
  Valid,
  Missing,    // no signature given
  Malformed,  // not base64, or not 64 bytes
  Invalid,    // does not verify with the key (other file, version, type or key)
  BadKey,     // the public key itself is unusable
};
// Checks base64 signature text over `message` with a raw 32-byte public key.
SignatureCheck VerifySignature(std::string_view publicKey, std::string_view message, std::string_view signatureBase64);
// Why a check failed, for the log.
const char* SignatureCheckText(SignatureCheck check);

}  // namespace update
