/*
 * Supplies the byte routines the library uses: RC4 run once or restarted every 512 bytes,
 * lowercase hex text, and MD5 of a buffer or a file through Poco's MD5Engine. Each function stands
 * alone and keeps no state between calls.
 */
#include "crypto.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <array>
#include <cstdint>
#include <fstream>

namespace operation {

std::string Rc4(std::string_view key, std::string_view data) {
  std::string out(data);
  // With no key the input comes back unchanged, which also keeps i % key.size() from dividing by
  // zero.
  if (key.empty()) return out;
  std::array<std::uint8_t, 256> s;
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  // The wraparound of uint8_t provides the mod-256 arithmetic of the key schedule.
  std::uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % key.size()]));
    std::swap(s[i], s[j]);
  }
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  for (char& c : out) {
    x = static_cast<std::uint8_t>(x + 1);
    y = static_cast<std::uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    c = static_cast<char>(static_cast<std::uint8_t>(c) ^ s[static_cast<std::uint8_t>(s[x] + s[y])]);
  }
  return out;
}

std::string Rc4Pieces(std::string_view key, std::string_view data) {
  constexpr size_t kPiece = 512;
  std::string out;
  out.reserve(data.size());
  // Each piece gets a fresh key schedule, so beyond 512 bytes the output differs from a single Rc4
  // call. A 1300-byte input runs as pieces of 512, 512 and 276.
  for (size_t at = 0; at < data.size(); at += kPiece) out += Rc4(key, data.substr(at, kPiece));
  return out;
}

std::string HexLower(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // The high nibble comes first, so byte 0xA7 becomes "a7".
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  Poco::MD5Engine md5;
  md5.update(bytes.data(), bytes.size());
  return Poco::DigestEngine::digestToHex(md5.digest());
}

std::string FileMd5Hex(const std::string& path) {
  Poco::MD5Engine md5;
  std::ifstream in(path, std::ios::binary);
  char buffer[65536];
  // Reading stops once the stream fails. The final partial read still counts through gcount, and
  // an unopened file contributes no bytes.
  while (in) {
    in.read(buffer, sizeof buffer);
    if (in.gcount() > 0) md5.update(buffer, static_cast<size_t>(in.gcount()));
  }
  return Poco::DigestEngine::digestToHex(md5.digest());
}

}  // namespace operation
