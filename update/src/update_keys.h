// The public key downloaded updates must be signed with.
#pragma once
#include <string>

#include "update_signature.h"

namespace update {

struct UpdatePublicKey {
  bool set = false;    // false: no key anywhere, every update is refused
  std::string raw;     // 32 bytes when usable; anything else refuses every update
  std::string origin;  // where it came from, for the log
};

// The key given by the vendor's config.ini (`configValue`, null when it names
// none; an empty value means no key) or else by the build (`builtIn`).
UpdatePublicKey ResolveUpdateKey(const std::string* configValue, const std::string& builtIn);
// The key in force: "config.ini" in the program directory ([Update]
// PublicKey = base64), else the key built in (LUMORA_UPDATE_PUBLIC_KEY).
UpdatePublicKey CurrentUpdateKey();

// SHA-256 of a file (32 raw bytes); false when it cannot be read.
bool FileSha256(const std::string& path, std::string* digest);
// The MD5 check's digest (as FileMd5) and, when a key is set, the SHA-256
// for the signature check, the two passes running side by side so that the
// signature adds little to the check's time. *sha256 is empty without a key
// or when the file cannot be read.
std::string FileMd5ForCheck(const std::string& path, std::string* sha256);

// Whether a downloaded file may be unpacked or run: kResultSuccess only when
// its signature verifies with the key in force over the package or data-file
// message; kResultNoUpdateKey when there is no key at all (nothing is
// installed then), else kResultSignatureInvalid. The log says why a file is
// refused. `knownSha256` (from FileMd5ForCheck) saves reading the file again.
int CheckPackageSignature(const std::string& path, const std::string& signatureBase64, const PackageFields& fields,
                          const std::string& knownSha256 = "");
int CheckDataFileSignature(const std::string& path, const std::string& signatureBase64, const DataFileFields& fields,
                           const std::string& knownSha256 = "");

}  // namespace update
