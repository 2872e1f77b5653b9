/*
 * Stateless string helpers that validate UTF-8, map ASCII case, trim blanks, test prefixes and
 * suffixes, replace substrings and take the file name from a URL or path; each works on a copy or
 * a view, so the caller's string is left as it was.
 */
#include "text_util.h"

#include <cctype>

namespace update {

// Decodes one sequence at a time: the lead byte gives the number of continuation bytes and the
// smallest code point that length may carry, so overlong forms, surrogates and values above
// U+10FFFF fail. Example: C3 A9 gives extra=1 and cp=(0x03<<6)|0x29=0xE9, which is at least 0x80
// and passes.
bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    unsigned min;
    unsigned cp;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i+extra and must be inside the text, so a sequence cut
    // off at the end fails.
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string ToUpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ToLowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string TrimBlanks(std::string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  return std::string(text.substr(b, e - b));
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position and never advance, so the text is returned
  // unchanged.
  if (from.empty()) return text;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Searching resumes after the inserted text, so a replacement that contains `from` is not
    // scanned again: replacing "a" by "aa" in "a" gives "aa".
    pos += to.size();
  }
  return text;
}

std::string FileNameOfUrl(std::string_view url) {
  const size_t slash = url.find_last_of("/\\");
  // With no separator the whole input is the name.
  if (slash == std::string_view::npos) return std::string(url);
  return std::string(url.substr(slash + 1));
}

bool IsUsableFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length of 3 keeps the NUL in the set; a plain literal would end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace update
