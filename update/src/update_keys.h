// The public key downloaded updates must be signed with.
#pragma once
#include <string>

namespace update {

struct UpdatePublicKey {
  bool set = false;    // false: updates are checked by MD5 only
  std::string raw;     // 32 bytes when usable; anything else refuses every update
  std::string origin;  // where it came from, for the log
};

// The operator's key from "config.ini" in the program directory
// ([Update] PublicKey = base64; present but empty means no key), else the
// key built in (LUMORA_UPDATE_PUBLIC_KEY; empty means no key).
UpdatePublicKey CurrentUpdateKey();

// SHA-256 of a file (32 raw bytes); false when it cannot be read.
bool FileSha256(const std::string& path, std::string* digest);
// The MD5 check's digest (as FileMd5) and, when a key is set, the SHA-256
// for the signature check, the two passes running side by side so that the
// signature adds little to the check's time. *sha256 is empty without a key
// or when the file cannot be read.
std::string FileMd5ForCheck(const std::string& path, std::string* sha256);

// Whether a downloaded file may be unpacked or run: with a key set, only when
// its signature verifies over the package message (target version, pack
// type) or, for `dataFile`, the data-file message (file name, version); the
// log says why a file is refused. Without a key every file may (and the log
// says once that updates are unsigned).
// `knownSha256` (from FileMd5ForCheck) saves reading the file again.
bool SignatureAllows(const std::string& path, const std::string& signatureBase64, bool dataFile,
                     const std::string& first, const std::string& second, const std::string& knownSha256 = "");

}  // namespace update
