// Signs what the update service serves: Ed25519 over the SHA-256 of a file
// bound to every answer field that decides what it installs (the update
// engine's message format: "lumora-update-package/2" or
// "lumora-update-datafile/2", a NUL, the 32-byte SHA-256, then the fields
// each preceded by its length as 4 big-endian bytes). Packages: target
// version, pack type, pack_param. Data files: file name, version, target
// folder as served, condition, rate as decimal text.
#pragma once
#include <string>

namespace lumora::server {

class UpdateSigner {
 public:
  // seedBase64: the 32-byte private seed in base64; empty selects the
  // repository's test key (for tests only: only test builds trust it).
  // Throws std::runtime_error on a bad key.
  explicit UpdateSigner(const std::string& seedBase64 = "");

  // A fresh key pair as base64 texts.
  static void Generate(std::string& seedBase64, std::string& publicKeyBase64);

  std::string PublicKeyBase64() const { return publicKey_; }
  // Base64 signatures ("packet_sig", "file_sig"); throw when the file is unreadable.
  std::string SignPackage(const std::string& path, const std::string& targetVersion, const std::string& packType,
                          const std::string& packParam = "") const;
  std::string SignDataFile(const std::string& path, const std::string& fileName, const std::string& version,
                           const std::string& folder = "", const std::string& condition = "",
                           unsigned rate = 100) const;

 private:
  std::string Sign(const std::string& message) const;

  std::string seed_;       // raw 32 bytes
  std::string publicKey_;  // base64
};

}  // namespace lumora::server
