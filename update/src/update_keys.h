// The public key downloaded updates must be signed with.
#pragma once
#include <string>

namespace update {

struct UpdatePublicKey {
  bool set = false;   // false: updates are checked by MD5 only
  std::string raw;    // 32 bytes when usable; anything else refuses every update
  std::string origin; // where it came from, for the log
};

// The operator's key from "config.ini" in the program directory
// ([Update] PublicKey = base64; present but empty means no key), else the
// key built in (LUMORA_UPDATE_PUBLIC_KEY; empty means no key).
UpdatePublicKey CurrentUpdateKey();

// SHA-256 of a file (32 raw bytes); false when it cannot be read.
bool FileSha256(const std::string& path, std::string* digest);

// Whether a downloaded file may be unpacked or run: with a key set, only when
// its signature verifies over the package message (target version, pack
// type) or, for `dataFile`, the data-file message (file name, version); the
// log says why a file is refused. Without a key every file may (and the log
// says once that updates are unsigned).
bool SignatureAllows(const std::string& path, const std::string& signatureBase64, bool dataFile,
                     const std::string& first, const std::string& second);

}  // namespace update
