// RC4 in 512-byte pieces, MD5 and lowercase hexadecimal text.
#pragma once
#include <string>
#include <string_view>

namespace operation {

// Standard RC4 whose key schedule starts afresh for every 512-byte piece of
// `data`. An empty key leaves the data unchanged. Enciphering and deciphering
// are the same operation.
std::string Rc4Pieces(std::string_view key, std::string_view data);
// Plain RC4 over the whole input (one key schedule).
std::string Rc4(std::string_view key, std::string_view data);

std::string HexLower(std::string_view bytes);
// 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view bytes);
// MD5 of a file's bytes; a file that cannot be opened gives the MD5 of empty input.
std::string FileMd5Hex(const std::string& path);

}  // namespace operation
