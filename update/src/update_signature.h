// Signed updates: Ed25519 signatures (OpenSSL) over a short message that binds
// a downloaded file's SHA-256 to what it installs, so that a package signed
// for one version cannot be replayed as another.
//
// Messages (fields length-prefixed, so no two inputs give the same bytes):
//   package    "lumora-update-package" 0x00  sha256[32]  u32be n  target version[n]  u32be m  pack type[m]
//   data file  "lumora-update-datafile" 0x00 sha256[32]  u32be n  file name[n]       u32be m  version[m]
// The signature (64 bytes) travels base64-encoded: "packet_sig" in the
// answer's data, "file_sig" in each data_update item.
#pragma once
#include <cstddef>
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

std::string PackageMessage(std::string_view sha256, std::string_view targetVersion, std::string_view packType);
std::string DataFileMessage(std::string_view sha256, std::string_view fileName, std::string_view version);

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
