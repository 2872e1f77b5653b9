// INI profile files. The reader keeps a parsed copy per file, keyed by the
// file's identity, so repeated reads of an unchanged file cost one stat. The
// writer changes the one line it must and keeps every other byte of the file.
#include "platform/ini.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits.h>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "file_util.h"
#include "platform/folders.h"

namespace platform {

using detail::AsciiLower;
using detail::EqualsNoCase;
using detail::Trim;

namespace {

struct Line {
  size_t begin = 0;  // offset of the line in the text
  size_t end = 0;    // offset after the line's text (before "\r\n" / "\n")
  size_t next = 0;   // offset of the next line
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // raw value, trimmed
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    Line l;
    l.begin = pos;
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      l.end = l.next = text.size();
    } else {
      l.end = nl;
      l.next = nl + 1;
    }
    if (l.end > l.begin && text[l.end - 1] == '\r') --l.end;
    lines.push_back(l);
    pos = l.next;
  }
  return lines;
}

ParsedLine ParseLine(std::string_view raw) {
  ParsedLine p;
  std::string_view line = Trim(raw);
  if (line.empty()) {
    p.kind = LineKind::Blank;
  } else if (line[0] == ';' || line[0] == '#') {
    p.kind = LineKind::Comment;
  } else if (line[0] == '[') {
    p.kind = LineKind::Section;
    size_t close = line.find(']');
    p.name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  } else {
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      p.kind = LineKind::Key;
      p.name = Trim(line.substr(0, eq));
      p.value = Trim(line.substr(eq + 1));
    }
  }
  return p;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A parsed file for reading: sections in file order, the first occurrence of
// a section and of a key counting.
struct IniData {
  struct Section {
    std::string name;
    std::vector<std::string> keyOrder;                    // display names, first occurrence
    std::unordered_map<std::string, std::string> values;  // lower key -> unquoted value
  };
  std::vector<Section> sections;
  std::unordered_map<std::string, size_t> index;  // lower section -> position
};

std::shared_ptr<const IniData> ParseIni(std::string_view text) {
  auto data = std::make_shared<IniData>();
  IniData::Section* current = nullptr;
  for (const Line& l : SplitLines(text)) {
    ParsedLine p = ParseLine(text.substr(l.begin, l.end - l.begin));
    if (p.kind == LineKind::Section) {
      std::string lower = AsciiLower(p.name);
      auto it = data->index.find(lower);
      if (it == data->index.end()) {
        data->index.emplace(lower, data->sections.size());
        data->sections.push_back({std::string(p.name), {}, {}});
        current = &data->sections.back();
      } else {
        current = &data->sections[it->second];  // a repeated section adds to the first
      }
    } else if (p.kind == LineKind::Key && current) {
      auto [it, inserted] = current->values.try_emplace(AsciiLower(p.name), std::string(Unquote(p.value)));
      if (inserted) current->keyOrder.emplace_back(p.name);
    }
  }
  return data;
}

struct CacheEntry {
  detail::FileSignature sig;
  std::shared_ptr<const IniData> data;
  bool racy = false;  // read right after a change: parse again next time
};
std::mutex g_cacheMutex;
std::unordered_map<std::string, CacheEntry> g_cache;
constexpr size_t kMaxCachedFiles = 32;

// The parsed file, or null when it does not exist or cannot be read.
std::shared_ptr<const IniData> Load(const std::string& path) {
  detail::FileSignature sig;
  if (!detail::StatSignature(path, &sig)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second.sig == sig && !it->second.racy) return it->second.data;
  }
  std::string text;
  detail::FileSignature readSig;
  if (!detail::ReadWholeFile(path, &text, &readSig)) return nullptr;
  auto data = ParseIni(text);
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  if (g_cache.size() >= kMaxCachedFiles) g_cache.clear();
  g_cache[path] = {readSig, data, detail::IsRecentlyChanged(readSig)};
  return data;
}

const IniData::Section* FindSection(const IniData& data, const std::string& section) {
  auto it = data.index.find(AsciiLower(Trim(section)));
  return it == data.index.end() ? nullptr : &data.sections[it->second];
}

// Writers of one file are serialised across threads and processes with a lock
// file in the runtime directory, named after the file's path.
std::string LockPathFor(const std::string& path) {
  char resolved[PATH_MAX];
  std::string key = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  return GetKnownFolder(KnownFolder::RuntimeDir) + "/ini-" + std::to_string(std::hash<std::string>()(key)) + ".lock";
}

// The file a path names; a symbolic link is followed so that the link stays.
std::string WriteTarget(const std::string& path) {
  char resolved[PATH_MAX];
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), resolved)) return resolved;
  return path;
}

// Reads the file, lets `edit` change the text and writes it back atomically
// when it changed. A missing file starts empty.
bool EditFile(const std::string& path, const std::function<bool(std::string* text)>& edit) {
  if (path.empty()) return false;
  detail::FileLock lock(LockPathFor(path));
  std::string target = WriteTarget(path);
  std::string text;
  if (!detail::ReadWholeFile(target, &text)) {
    if (errno != ENOENT) return false;
    text.clear();
  }
  std::string before = text;
  if (!edit(&text)) return false;
  if (text == before) return true;
  return detail::WriteFileAtomically(target, text, 0644);
}

const char* NewlineOf(std::string_view text) {
  size_t nl = text.find('\n');
  return (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

struct SectionSpan {
  bool found = false;
  size_t headerLine = 0;   // index of the "[section]" line
  size_t endLine = 0;      // index of the first line after the section
  size_t lastContent = 0;  // index of the last non-blank line of the section
};

SectionSpan FindSectionSpan(std::string_view text, const std::vector<Line>& lines, const std::string& section) {
  SectionSpan span;
  span.endLine = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    ParsedLine p = ParseLine(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (p.kind != LineKind::Section) continue;
    if (span.found) {
      span.endLine = i;
      break;
    }
    if (EqualsNoCase(p.name, section)) {
      span.found = true;
      span.headerLine = span.lastContent = i;
    }
  }
  if (span.found) {
    for (size_t i = span.headerLine + 1; i < span.endLine; ++i) {
      if (ParseLine(text.substr(lines[i].begin, lines[i].end - lines[i].begin)).kind != LineKind::Blank) {
        span.lastContent = i;
      }
    }
  }
  return span;
}

// Index of the first line of the section holding `key`, or npos.
size_t FindKeyLine(std::string_view text, const std::vector<Line>& lines, const SectionSpan& span,
                   const std::string& key) {
  for (size_t i = span.headerLine + 1; i < span.endLine; ++i) {
    ParsedLine p = ParseLine(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (p.kind == LineKind::Key && EqualsNoCase(p.name, key)) return i;
  }
  return std::string::npos;
}

}  // namespace

std::string IniGetString(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& def) {
  auto data = Load(path);
  if (!data) return def;
  const auto* s = FindSection(*data, section);
  if (!s) return def;
  auto it = s->values.find(AsciiLower(Trim(key)));
  return it == s->values.end() ? def : it->second;
}

int IniGetInt(const std::string& path, const std::string& section, const std::string& key, int def) {
  auto data = Load(path);
  if (!data) return def;
  const auto* s = FindSection(*data, section);
  if (!s) return def;
  auto it = s->values.find(AsciiLower(Trim(key)));
  if (it == s->values.end()) return def;
  std::string_view v = Trim(it->second);
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  long long n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + (v[i] - '0');
    if (n > 1LL + INT_MAX) n = 1LL + INT_MAX;  // saturate instead of wrapping
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  return int(n);
}

bool IniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value) {
  std::string_view sec = Trim(section), k = Trim(key);
  // Names and values that would change the file's structure cannot be written.
  if (sec.empty() || k.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      sec.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos || k[0] == '[' || k[0] == ';' ||
      k[0] == '#') {
    return false;
  }
  return EditFile(path, [&](std::string* text) {
    const char* nl = NewlineOf(*text);
    std::vector<Line> lines = SplitLines(*text);
    SectionSpan span = FindSectionSpan(*text, lines, std::string(sec));
    std::string entry = std::string(k) + "=" + value;
    if (!span.found) {
      if (!text->empty() && text->back() != '\n') text->append(nl);
      if (!text->empty()) text->append(nl);
      text->append("[").append(sec).append("]").append(nl).append(entry).append(nl);
      return true;
    }
    size_t keyLine = FindKeyLine(*text, lines, span, std::string(k));
    if (keyLine != std::string::npos) {
      const Line& l = lines[keyLine];
      text->replace(l.begin, l.end - l.begin, entry);
      return true;
    }
    const Line& after = lines[span.lastContent];
    std::string insert = entry + nl;
    // The last line of a file may end without "\n" (a lone "\r" included): break it first.
    if (after.next == text->size() && (text->empty() || text->back() != '\n')) insert = nl + entry + nl;
    text->insert(after.next, insert);
    return true;
  });
}

bool IniDeleteKey(const std::string& path, const std::string& section, const std::string& key) {
  return EditFile(path, [&](std::string* text) {
    std::vector<Line> lines = SplitLines(*text);
    SectionSpan span = FindSectionSpan(*text, lines, std::string(Trim(section)));
    if (!span.found) return true;
    size_t keyLine = FindKeyLine(*text, lines, span, std::string(Trim(key)));
    if (keyLine == std::string::npos) return true;
    text->erase(lines[keyLine].begin, lines[keyLine].next - lines[keyLine].begin);
    return true;
  });
}

bool IniDeleteSection(const std::string& path, const std::string& section) {
  return EditFile(path, [&](std::string* text) {
    std::vector<Line> lines = SplitLines(*text);
    SectionSpan span = FindSectionSpan(*text, lines, std::string(Trim(section)));
    if (!span.found) return true;
    size_t begin = lines[span.headerLine].begin;
    size_t end = span.endLine < lines.size() ? lines[span.endLine].begin : text->size();
    text->erase(begin, end - begin);
    return true;
  });
}

std::vector<std::string> IniSectionNames(const std::string& path) {
  std::vector<std::string> names;
  if (auto data = Load(path)) {
    for (const auto& s : data->sections) names.push_back(s.name);
  }
  return names;
}

std::vector<std::string> IniKeyNames(const std::string& path, const std::string& section) {
  auto data = Load(path);
  if (!data) return {};
  const auto* s = FindSection(*data, section);
  return s ? s->keyOrder : std::vector<std::string>();
}

bool IniValidate(const std::string& path, std::string* error) {
  std::string text;
  if (!detail::ReadWholeFile(path, &text)) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string_view view(text);
  if (view.size() >= 3 && view.compare(0, 3, "\xEF\xBB\xBF") == 0) view.remove_prefix(3);
  size_t lineNo = 0;
  for (const Line& l : SplitLines(view)) {
    ++lineNo;
    std::string_view raw = view.substr(l.begin, l.end - l.begin);
    std::string_view line = Trim(raw);
    ParsedLine p = ParseLine(raw);
    bool ok = true;
    if (raw.find('\0') != std::string_view::npos) {
      ok = false;
    } else if (p.kind == LineKind::Section) {
      ok = line.back() == ']' && !p.name.empty();
    } else if (p.kind == LineKind::Key) {
      ok = !p.name.empty();
    } else if (p.kind == LineKind::Other) {
      ok = false;
    }
    if (!ok) {
      if (error) *error = path + ": line " + std::to_string(lineNo) + " is not a section, key=value or comment";
      return false;
    }
  }
  return true;
}

}  // namespace platform
