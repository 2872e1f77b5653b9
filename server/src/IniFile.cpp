/*
 * Parses INI text into a two-level map of lowercased section and key names to trimmed values, and
 * answers lookups with fallbacks. Load reads the whole file and hands it to Parse, and every
 * accessor lowercases its arguments the same way, so "[Server]" and Get("server", ...) meet.
 */
#include "IniFile.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumora::server {
namespace {

// Section and key names are matched without regard to case, as Windows INI files are.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips blanks, tabs and line ends, which also removes the carriage return of CRLF files.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open config file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

IniFile IniFile::Parse(const std::string& text) {
  IniFile ini;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    // A UTF-8 byte-order mark is dropped wherever it starts a line, not only on the first.
    if (line.size() >= 3 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line = Trim(line.substr(3));
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      // Records even an empty section so Has and SectionsWithPrefix can see it.
      ini.sections_[section];
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Keys before any section header go to section ""; a repeated key keeps its last value.
    ini.sections_[section][Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
  }
  return ini;
}

std::string IniFile::Get(const std::string& section, const std::string& key, const std::string& fallback) const {
  auto s = sections_.find(Lower(section));
  if (s == sections_.end()) return fallback;
  auto k = s->second.find(Lower(key));
  return k == s->second.end() ? fallback : k->second;
}

long long IniFile::GetInt(const std::string& section, const std::string& key, long long fallback) const {
  std::string v = Get(section, key);
  if (v.empty()) return fallback;
  try {
    size_t used = 0;
    long long n = std::stoll(v, &used, 10);
    // An empty value, partly numeric text such as "12abc" and out-of-range numbers all give the
    // fallback rather than failing.
    return used == v.size() ? n : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

bool IniFile::Has(const std::string& section, const std::string& key) const {
  auto s = sections_.find(Lower(section));
  return s != sections_.end() && s->second.count(Lower(key)) != 0;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  sections_[Lower(section)][Lower(key)] = value;
}

std::map<std::string, std::map<std::string, std::string>> IniFile::SectionsWithPrefix(const std::string& prefix) const {
  std::map<std::string, std::map<std::string, std::string>> out;
  for (const auto& [name, values] : sections_) {
    // Entries are keyed by the section name with the prefix cut off: prefix "Channel." and section
    // "channel.beta" give key "beta".
    if (name.compare(0, prefix.size(), Lower(prefix)) == 0) out[name.substr(prefix.size())] = values;
  }
  return out;
}

}  // namespace lumora::server
