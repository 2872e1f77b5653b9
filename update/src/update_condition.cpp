/*
 * Evaluates the conditions of data-file updates. The text is split on "||" into alternatives and
 * each alternative on "&&" into terms; a term checks a file's MD5 or version through the callbacks
 * of a ConditionProbe. The first alternative whose terms all hold makes the condition true, and a
 * term whose file is missing holds, so a missing file calls for the update. CompareVersions, which
 * is also public, orders dotted versions by numeric value.
 */
#include "update_condition.h"

#include <vector>

#include "text_util.h"

namespace update {

namespace {

const char kMd5Tag[] = "[$MD5$]";

// Empty pieces are kept: "a||" split on "||" gives "a" and "", and empty text gives a single empty
// piece.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t pos = text.find(sep, start);
    if (pos == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + sep.size();
  }
}

// Decimal digits compared by value without overflow: strip leading zeros,
// then the longer number is greater, else compare digit by digit.
std::string NumberPart(const std::string& part) {
  // Only the digits after leading spaces count: " 10b" gives "10" and "abc" gives "0". Leading
  // zeros are removed except the last one, so "007" gives "7" and "000" gives "0".
  size_t b = 0;
  while (b < part.size() && (part[b] == ' ')) ++b;
  size_t e = b;
  while (e < part.size() && part[e] >= '0' && part[e] <= '9') ++e;
  std::string digits = part.substr(b, e - b);
  size_t z = 0;
  while (z + 1 < digits.size() && digits[z] == '0') ++z;
  digits.erase(0, z);
  return digits.empty() ? "0" : digits;
}

int CompareNumbers(const std::string& a, const std::string& b) {
  // Both inputs come without leading zeros, so the longer one is larger ("100" against "99" gives
  // 1); at equal length, string order is the same as numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void Log(const ConditionProbe& probe, const std::string& text) {
  if (probe.log) probe.log(text);
}

std::string Expand(const ConditionProbe& probe, const std::string& path) {
  return probe.expand ? probe.expand(path) : path;
}

bool Md5Term(const std::string& term, const ConditionProbe& probe) {
  // Skips the tag; sizeof counts its NUL, hence the minus one.
  const std::string body = term.substr(sizeof(kMd5Tag) - 1);
  // The operator is the last '!' or '=' in the body; a position of 0 means there is no path in
  // front of it.
  const size_t pos = body.find_last_of("!=");
  if (pos == std::string::npos || pos == 0) {
    Log(probe, "条件" + term + "格式有误，不知如何解析。");
    return false;
  }
  const bool mustDiffer = body[pos] == '!';
  const std::string path = Expand(probe, TrimBlanks(body.substr(0, pos)));
  const std::string want = ToUpperAscii(TrimBlanks(body.substr(pos + 1)));
  // A missing file counts as needing the update, so the term holds.
  if (!probe.exists(path)) {
    Log(probe, "文件" + path + "不存在，需要更新。");
    return true;
  }
  const std::string have = ToUpperAscii(probe.md5(path));
  // An empty digest never counts as equal, so a file whose MD5 cannot be read holds under '!' and
  // fails under '='.
  const bool equal = !have.empty() && have == want;
  const bool holds = mustDiffer ? !equal : equal;
  if (!holds) Log(probe, "条件" + term + "不匹配无需更新");
  return holds;
}

bool VersionTerm(const std::string& term, const ConditionProbe& probe) {
  // A '>' anywhere in the term is preferred, then '<', then '='; `wanted` is the sign
  // CompareVersions must return.
  size_t pos = term.find('>');
  int wanted = 1;
  if (pos == std::string::npos) {
    pos = term.find('<');
    wanted = -1;
  }
  if (pos == std::string::npos) {
    pos = term.find('=');
    wanted = 0;
  }
  if (pos == std::string::npos) {
    Log(probe, "条件" + term + "格式有误，无法解析。");
    return false;
  }
  const std::string path = Expand(probe, TrimBlanks(term.substr(0, pos)));
  const std::string version = TrimBlanks(term.substr(pos + 1));
  if (!probe.exists(path)) {
    Log(probe, "文件" + path + "不存在，需要更新");
    return true;
  }
  const std::string have = probe.version(path);
  // Unlike a missing file, a version that cannot be read makes the term fail.
  if (have.empty()) {
    Log(probe, "文件" + path + "无法获取版本信息，程序无法继续。");
    return false;
  }
  const int c = CompareVersions(have, version);
  // Example: have "1.2.10", term "x>1.2.9": NumberPart compares 10 against 9, so c=1 and the term
  // holds.
  const bool holds = (wanted > 0 && c > 0) || (wanted < 0 && c < 0) || (wanted == 0 && c == 0);
  if (!holds) Log(probe, "条件" + term + "不匹配无需更新");
  return holds;
}

bool Term(const std::string& rawTerm, const ConditionProbe& probe) {
  const std::string term = TrimBlanks(rawTerm);
  if (StartsWith(term, kMd5Tag)) return Md5Term(term, probe);
  return VersionTerm(term, probe);
}

}  // namespace

// Example: "1.2" against "1.2.0" compares both common parts as equal, and the side with fewer
// parts is smaller, so the result is -1.
int CompareVersions(const std::string& a, const std::string& b) {
  const std::vector<std::string> pa = Split(a, ".");
  const std::vector<std::string> pb = Split(b, ".");
  const size_t common = pa.size() < pb.size() ? pa.size() : pb.size();
  for (size_t i = 0; i < common; ++i) {
    const int c = CompareNumbers(NumberPart(pa[i]), NumberPart(pb[i]));
    if (c != 0) return c;
  }
  if (pa.size() == pb.size()) return 0;
  return pa.size() < pb.size() ? -1 : 1;
}

bool EvaluateCondition(const std::string& condition, const ConditionProbe& probe) {
  // An entity-escaped "<" is restored before splitting so that "<" terms can be parsed.
  const std::string text = ReplaceAll(condition, "&lt;", "<");
  if (TrimBlanks(text).empty()) return true;
  for (const std::string& alternative : Split(text, "||")) {
    bool all = true;
    for (const std::string& term : Split(alternative, "&&")) {
      // Terms of an alternative after the first failing one are neither evaluated nor logged.
      if (!Term(term, probe)) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

}  // namespace update
