// The statistics reports' signing key, signature and value cipher.
#pragma once
#include <string>

namespace lumora::server {

std::string Md5Hex(const std::string& data);  // 32 lowercase hex digits
std::string ToHex(const std::string& bytes);  // lowercase
// False when text is not an even-length run of hex digits.
bool FromHex(const std::string& text, std::string& bytes);

// RC4 with the key schedule run afresh for every 512-byte piece; an empty key
// leaves the data unchanged. Enciphering and deciphering are the same.
std::string Rc4Pieces(const std::string& data, const std::string& key);

// MD5 of the hex text of RC4(serverKey + versionTag) keyed with the signing
// constant; empty unless the version tag is exactly "v1".
std::string SigningKey(const std::string& serverKey, const std::string& versionTag, const std::string& constant);

struct SignedFields {
  std::string type, cid, clid, softver, sysver, dtime, ctime, json;
};

// MD5 of type+cid+clid+softver+sysver+dtime+ctime+MD5(json)+signingKey, the
// text cut to 1023 characters.
std::string Signature(const SignedFields& fields, const std::string& signingKey);

}  // namespace lumora::server
