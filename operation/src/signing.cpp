/*
 * Resolves the signing constant from the environment, then a settings file, then the built-in
 * value. From that constant it derives the signing key and the signature of each report post.
 */
#include "signing.h"

#include <cstdlib>

#include "crypto.h"
#include "platform/ini.h"

namespace operation {

const char* const kBuiltInSigningConstant = "6c756d6f72612d7265706f72742d6b31";

std::string SigningConstant(const std::string& programDirectory) {
  if (const char* env = std::getenv("LUMORA_SIGNING_KEY"); env && *env) return env;
  std::string fromFile =
      platform::IniGetString(programDirectory + "/lumora-settings.ini", "statistics", "signing_key", "");
  if (!fromFile.empty()) return fromFile;
  return kBuiltInSigningConstant;
}

std::string SigningKey(const std::string& constant, const std::string& serverKey, const std::string& versionTag) {
  if (versionTag != "v1") return {};
  // The server key plus the tag is cut to 39 characters. With a 40-character key, only the key's
  // first 39 characters are used and the tag drops out.
  std::string plain = (serverKey + versionTag).substr(0, 39);
  // Only the first 32 characters of the constant serve as the RC4 key.
  return Md5Hex(HexLower(Rc4Pieces(constant.substr(0, 32), plain)));
}

std::string Signature(const ReportFields& f, const std::string& json, const std::string& signingKey) {
  std::string text = f.type + f.cid + f.clid + f.softver + f.sysver + f.dtime + f.ctime + Md5Hex(json) + signingKey;
  // Texts longer than 1023 characters lose their end, which can include part or all of the signing
  // key.
  if (text.size() > 1023) text.resize(1023);
  return Md5Hex(text);
}

}  // namespace operation
