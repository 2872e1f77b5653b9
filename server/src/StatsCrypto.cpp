/*
 * Provides the hex codecs, an MD5 helper, piecewise RC4, signing-key derivation and the report
 * signature. SigningKey runs serverKey plus the tag through Rc4Pieces, ToHex and Md5Hex. Signature
 * hashes the report fields, the MD5 of the json and that key.
 */
#include "StatsCrypto.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <array>
#include <cstdint>

namespace lumora::server {

std::string Md5Hex(const std::string& data) {
  Poco::MD5Engine md5;
  md5.update(data);
  return Poco::DigestEngine::digestToHex(md5.digest());
}

// Each byte becomes its high nibble then its low nibble, so byte 0x3c gives "3c".
std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Accepts either case. An odd length fails before anything is written; a bad digit fails midway,
// with bytes holding the pairs decoded so far.
bool FromHex(const std::string& text, std::string& bytes) {
  if (text.size() % 2 != 0) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bytes.clear();
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::string Rc4Pieces(const std::string& data, const std::string& key) {
  if (key.empty()) return data;
  std::string out = data;
  // Each 512-byte piece restarts the key schedule and both counters, so 1000 bytes are two pieces,
  // bytes 0–511 and 512–999, each enciphered as if it were a fresh message.
  for (size_t pieceStart = 0; pieceStart < out.size(); pieceStart += 512) {
    std::array<uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i) s[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
      // The key bytes repeat cyclically over the 256 schedule steps, and uint8_t arithmetic wraps
      // modulo 256.
      j = static_cast<uint8_t>(j + s[i] + static_cast<uint8_t>(key[i % key.size()]));
      std::swap(s[i], s[j]);
    }
    uint8_t a = 0, b = 0;
    size_t end = std::min(out.size(), pieceStart + 512);
    for (size_t k = pieceStart; k < end; ++k) {
      a = static_cast<uint8_t>(a + 1);
      b = static_cast<uint8_t>(b + s[a]);
      std::swap(s[a], s[b]);
      out[k] = static_cast<char>(static_cast<uint8_t>(out[k]) ^ s[static_cast<uint8_t>(s[a] + s[b])]);
    }
  }
  return out;
}

std::string SigningKey(const std::string& serverKey, const std::string& versionTag, const std::string& constant) {
  if (versionTag != "v1") return "";
  // A 40-character server key plus "v1" is cut to its first 39 characters, while a shorter key is
  // kept whole; the constant is cut to 32 bytes to form the RC4 key.
  std::string plain = (serverKey + versionTag).substr(0, 39);
  return Md5Hex(ToHex(Rc4Pieces(plain, constant.substr(0, 32))));
}

std::string Signature(const SignedFields& f, const std::string& signingKey) {
  std::string text = f.type + f.cid + f.clid + f.softver + f.sysver + f.dtime + f.ctime + Md5Hex(f.json) + signingKey;
  // Within SignedPost's bounds the text is at most 5×128 + 2×20 + 32 + 32 = 744 characters, so the
  // cut does not apply there.
  if (text.size() > 1023) text.resize(1023);
  return Md5Hex(text);
}

}  // namespace lumora::server
