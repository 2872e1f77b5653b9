// Conditions of data-file updates: "||" alternatives of "&&" terms; a term is
// "[$MD5$]path!md5", "[$MD5$]path=md5" or "path>ver", "path<ver", "path=ver".
#pragma once
#include <functional>
#include <string>

namespace update {

// What a condition needs to know about this machine. Paths handed to the
// callbacks are already macro-expanded.
struct ConditionProbe {
  std::function<std::string(const std::string&)> expand;   // path macros
  std::function<bool(const std::string&)> exists;          // file exists
  std::function<std::string(const std::string&)> md5;      // upper-case hex, "" on failure
  std::function<std::string(const std::string&)> version;  // "a.b.c.d", "" when unreadable
  std::function<void(const std::string&)> log;             // optional
};

// An empty condition holds.
bool EvaluateCondition(const std::string& condition, const ConditionProbe& probe);

// Dot-separated decimal versions compared part by part as integers; with all
// common parts equal, the one with more parts is greater. <0, 0, >0.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace update
