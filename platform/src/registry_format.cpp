// The textual registry file:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\lumora]
//   "Channel"="web \"quoted\" C:\\path\nsecond line"
//   "InstallTime"=dword:0000002a
//   "Blob"=hex:de,ad,be,ef
//   "Path"=hex(2):25,00,54,00,00,00      (REG_EXPAND_SZ as UTF-16LE, as regedit writes it)
//   @="default value"
//
// Texts escape backslash, quote, CR, LF, tab and other control bytes (\xHH).
#include "registry_format.h"

#include <cstdio>
#include <vector>

#include "file_util.h"
#include "platform/encoding.h"
#include "platform/registry.h"

namespace platform {
namespace detail {

namespace {

// Written as the first line of every file; ParseRegistry also accepts REGEDIT4 in its place.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

// Bytes 0x80 and above pass through unchanged, so UTF-8 text stays readable. Other control bytes
// become \xHH, for example 0x01 gives \x01.
void AppendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out->append("\\\\"); break;
      case '"': out->append("\\\""); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out->append(buf);
        } else {
          out->push_back(char(c));
        }
    }
  }
  out->push_back('"');
}

// Returns the value of one hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at text[*pos] == '"'. Advances past the closing quote.
bool ParseQuoted(std::string_view text, size_t* pos, std::string* out) {
  size_t i = *pos + 1;
  out->clear();
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c != '\\') {
      out->push_back(c);
      ++i;
      continue;
    }
    // A backslash as the last character cannot start an escape, so the text is rejected.
    if (i + 1 >= text.size()) return false;
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 'n': out->push_back('\n'); break;
      case 'r': out->push_back('\r'); break;
      case 't': out->push_back('\t'); break;
      case 'x': {
        // \x needs exactly two hex digits, the form AppendQuoted writes.
        if (i + 2 > text.size()) return false;
        int h = HexDigit(text[i]), l = HexDigit(text[i + 1]);
        if (h < 0 || l < 0) return false;
        out->push_back(char(h * 16 + l));
        i += 2;
        break;
      }
      // Any escape that AppendQuoted never writes is an error.
      default: return false;
    }
  }
  // Running out of text before a closing quote fails.
  return false;
}

// Parses a comma list such as "de, ad,be" into bytes, allowing blanks around items. Each byte must
// be exactly two digits, so "d,e" fails. An empty list succeeds with no bytes, but a trailing
// comma as in "de," fails because a byte is still expected.
bool ParseHexBytes(std::string_view list, std::string* out) {
  out->clear();
  size_t i = 0;
  bool expectByte = true;
  while (i < list.size()) {
    char c = list[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (expectByte) {
      if (i + 2 > list.size()) return false;
      int h = HexDigit(list[i]), l = HexDigit(list[i + 1]);
      if (h < 0 || l < 0) return false;
      out->push_back(char(h * 16 + l));
      i += 2;
      expectByte = false;
    } else {
      if (c != ',') return false;
      ++i;
      expectByte = true;
    }
  }
  return expectByte ? out->empty() : true;  // no dangling comma
}

// Adds a terminating zero unit after the text: "T" gives the bytes 54,00,00,00.
std::string Utf16LeBytes(std::string_view utf8) {
  std::u16string wide = Utf8ToUtf16(utf8);
  wide.push_back(0);
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (char16_t u : wide) {
    bytes.push_back(char(u & 0xff));
    bytes.push_back(char(u >> 8));
  }
  return bytes;
}

// Reverses Utf16LeBytes. An odd byte count fails, and any trailing zero units are dropped before
// conversion.
bool Utf16LeToUtf8(std::string_view bytes, std::string* out) {
  if (bytes.size() % 2 != 0) return false;
  std::u16string wide;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    wide.push_back(char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  while (!wide.empty() && wide.back() == 0) wide.pop_back();
  *out = Utf16ToUtf8(wide);
  return true;
}

// Writes lower-case digits, comma-separated without spaces, all on one line; the parser also
// accepts the backslash-continued form.
void AppendHex(std::string* out, std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out->push_back(',');
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    out->push_back(digits[b >> 4]);
    out->push_back(digits[b & 15]);
  }
}

// Parses the data part after '=' into value->type / value->data.
bool ParseData(std::string_view data, RegValue* value) {
  data = Trim(data);
  // A quoted text must make up the whole data, so anything but blanks after the closing quote
  // fails.
  if (!data.empty() && data[0] == '"') {
    size_t pos = 0;
    if (!ParseQuoted(data, &pos, &value->data) || !Trim(data.substr(pos)).empty()) return false;
    value->type = REG_SZ;
    return true;
  }
  if (data.compare(0, 6, "dword:") == 0) {
    std::string_view digits = data.substr(6);
    // One to eight hex digits keep the value within 32 bits: dword:2a gives the bytes 2a 00 00 00.
    if (digits.empty() || digits.size() > 8) return false;
    DWORD v = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = (v << 4) | DWORD(d);
    }
    value->type = REG_DWORD;
    value->data = std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    return true;
  }
  if (data.compare(0, 3, "hex") != 0) return false;
  DWORD type = REG_BINARY;
  size_t colon;
  if (data.size() > 3 && data[3] == '(') {
    size_t close = data.find(')');
    // hex(N) carries the type in one to eight hex digits, from index 4 up to the ')'. A close at 4
    // means empty parentheses.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    type = 0;
    for (size_t i = 4; i < close; ++i) {
      int d = HexDigit(data[i]);
      if (d < 0) return false;
      type = (type << 4) | DWORD(d);
    }
    colon = close + 1;
  } else {
    colon = 3;
  }
  // The colon must follow directly, as in hex: for REG_BINARY or hex(2): after a type.
  if (colon >= data.size() || data[colon] != ':') return false;
  std::string bytes;
  if (!ParseHexBytes(data.substr(colon + 1), &bytes)) return false;
  value->type = type;
  // Hex-encoded text types are decoded from UTF-16LE and stored as UTF-8, the same form as quoted
  // text.
  if (type == REG_EXPAND_SZ || type == REG_SZ) return Utf16LeToUtf8(bytes, &value->data);
  if (type == REG_DWORD && bytes.size() != 4) return false;
  value->data = std::move(bytes);
  return true;
}

}  // namespace

bool NormalizeKeyPath(std::string_view key, std::string* normalized) {
  normalized->clear();
  size_t i = 0;
  while (i <= key.size()) {
    size_t end = key.find('\\', i);
    if (end == std::string_view::npos) end = key.size();
    std::string_view part = key.substr(i, end - i);
    if (!part.empty()) {
      for (unsigned char c : part) {
        if (c < 0x20 || c == 0x7f) return false;
      }
      if (!normalized->empty()) normalized->push_back('\\');
      normalized->append(part);
    }
    i = end + 1;
  }
  return true;
}

// Creates the key and each missing ancestor, so A\B\C inserts a, a\b and a\b\c under their
// lower-cased names. The spelling stored for a key is the first one seen. The empty path inserts
// the root's own entry.
RegKey* EnsureKey(RegistryData* data, const std::string& normalizedPath) {
  RegKey* key = nullptr;
  size_t pos = 0;
  for (;;) {
    size_t end = normalizedPath.empty() ? 0 : normalizedPath.find('\\', pos);
    std::string prefix = end == std::string::npos ? normalizedPath : normalizedPath.substr(0, end);
    auto [it, inserted] = data->keys.try_emplace(AsciiLower(prefix));
    if (inserted) it->second.path = prefix;
    key = &it->second;
    if (end == std::string::npos || normalizedPath.empty()) break;
    pos = end + 1;
  }
  return key;
}

// Strips a UTF-8 byte-order mark and requires the header before any key, then fills out key by
// key. On any error, out is cleared and error gets the line number and reason. Every key line must
// name the same root as rootName, by long or short name.
bool ParseRegistry(std::string_view text, const std::string& rootName, RegistryData* out, std::string* error) {
  out->keys.clear();
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
  bool headerSeen = false;
  RegKey* current = nullptr;
  size_t lineNo = 0;
  size_t pos = 0;
  auto fail = [&](const char* what) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + what;
    out->keys.clear();
    return false;
  };
  auto nextLine = [&](std::string* line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line->assign(text.substr(pos, end - pos));
    if (!line->empty() && line->back() == '\r') line->pop_back();
    pos = end + 1;
    ++lineNo;
    return true;
  };
  std::string raw;
  while (nextLine(&raw)) {
    std::string_view line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (!headerSeen) {
      if (line != kHeader && line != "REGEDIT4") return fail("not a registry file (header missing)");
      headerSeen = true;
      continue;
    }
    if (line[0] == '[') {
      // At least one character is needed between the brackets.
      if (line.back() != ']' || line.size() < 3) return fail("unterminated key line");
      std::string_view full = line.substr(1, line.size() - 2);
      size_t slash = full.find('\\');
      std::string_view root = full.substr(0, slash);
      RegRoot parsedRoot, wantedRoot;
      if (!RegRootFromName(std::string(root), &parsedRoot) || !RegRootFromName(rootName, &wantedRoot) ||
          parsedRoot != wantedRoot) {
        return fail("key outside this root");
      }
      std::string path;
      // A line with only the root, such as [HKEY_CURRENT_USER], names the root's empty path.
      if (!NormalizeKeyPath(slash == std::string_view::npos ? std::string_view() : full.substr(slash + 1), &path)) {
        return fail("bad key name");
      }
      current = EnsureKey(out, path);
      continue;
    }
    if (line[0] != '"' && line[0] != '@') return fail("unexpected text");
    if (!current) return fail("value outside a key");
    RegValue value;
    size_t p = 0;
    if (line[0] == '@') {
      p = 1;
    } else if (!ParseQuoted(line, &p, &value.name)) {
      return fail("bad value name");
    }
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (p >= line.size() || line[p] != '=') return fail("'=' missing");
    std::string data(Trim(line.substr(p + 1)));
    // Long hex lists continue on the next line after a trailing backslash.
    while (!data.empty() && data.back() == '\\' && data.compare(0, 3, "hex") == 0) {
      data.pop_back();
      std::string more;
      if (!nextLine(&more)) return fail("unterminated hex list");
      data.append(Trim(more));
    }
    if (!ParseData(data, &value)) return fail("bad value data");
    // A repeated name, in any case, replaces the earlier value, so the last line wins.
    std::string lower = AsciiLower(value.name);
    current->values[lower] = std::move(value);
  }
  return true;
}

// Writes every key, even one with no values, so empty keys survive a round trip. REG_SZ values are
// quoted and a 4-byte REG_DWORD is written as dword:. REG_EXPAND_SZ is written as UTF-16LE hex(2),
// and other types as hex lists with their type number.
std::string SerializeRegistry(const RegistryData& data, const std::string& rootName) {
  std::string out;
  out.reserve(4096);
  out.append(kHeader).append("\n");
  for (const auto& [lower, key] : data.keys) {
    out.append("\n[").append(rootName);
    if (!key.path.empty()) out.append("\\").append(key.path);
    out.append("]\n");
    for (const auto& [lowerName, value] : key.values) {
      if (value.name.empty()) {
        out.push_back('@');
      } else {
        AppendQuoted(&out, value.name);
      }
      out.push_back('=');
      if (value.type == REG_SZ) {
        AppendQuoted(&out, value.data);
      } else if (value.type == REG_DWORD && value.data.size() == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(value.data.data());
        char buf[24];
        // Reassembles the bytes little-endian, the inverse of ParseData's dword branch.
        std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(b[0] | (b[1] << 8) | (b[2] << 16) | (DWORD(b[3]) << 24)));
        out.append(buf);
      } else {
        if (value.type == REG_BINARY) {
          out.append("hex:");
        } else {
          char buf[24];
          std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(value.type));
          out.append(buf);
        }
        AppendHex(&out, value.type == REG_EXPAND_SZ ? Utf16LeBytes(value.data) : value.data);
      }
      out.push_back('\n');
    }
  }
  return out;
}

}  // namespace detail
}  // namespace platform
