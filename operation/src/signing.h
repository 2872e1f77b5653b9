// The signing constant (a setting), the signing key derived from the server's
// key and version tag, and the signature of a report post.
#pragma once
#include <string>

namespace operation {

// LUMORA_SIGNING_KEY when set and non-empty, else "signing_key" of section
// "[statistics]" in "lumora-settings.ini" in the program directory, else the
// built-in value shared with the statistics server.
std::string SigningConstant(const std::string& programDirectory);
extern const char* const kBuiltInSigningConstant;

// Version tag "v1": MD5 of the hexadecimal RC4 text of (server key + tag, at
// most 39 characters) under the signing constant. Any other tag: empty.
std::string SigningKey(const std::string& constant, const std::string& serverKey, const std::string& versionTag);

struct ReportFields {
  std::string type;
  std::string cid;
  std::string clid;
  std::string softver;
  std::string sysver;
  std::string dtime;
  std::string ctime;
};

// MD5 of type+cid+clid+softver+sysver+dtime+ctime+MD5(json)+signingKey (at most 1023 characters used).
std::string Signature(const ReportFields& fields, const std::string& json, const std::string& signingKey);

}  // namespace operation
