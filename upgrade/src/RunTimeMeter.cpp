/*
 * Times named sections of a run. Begin opens a section, End closes the newest open one of that
 * name, and Report prints each closed section through Lines to the debugger output. While
 * disabled, nothing is recorded or printed.
 */
#include "RunTimeMeter.h"

#include <cstdio>

#include "platform/debug.h"

namespace upgrade {

void RunTimeMeter::Begin(const std::string& name) {
  if (!enabled_) return;
  sections_.push_back(Section{name, std::chrono::steady_clock::now(), -1});
}

void RunTimeMeter::End(const std::string& name) {
  if (!enabled_) return;
  // Searching from the back pairs repeated names last-in first-out; an End with no open match is
  // ignored.
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
    if (it->name == name && it->ms < 0) {
      it->ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - it->begin).count();
      return;
    }
  }
}

std::vector<std::string> RunTimeMeter::Lines() const {
  std::vector<std::string> lines;
  for (const Section& s : sections_) {
    if (s.ms < 0) continue;
    char buf[512];
    std::snprintf(buf, sizeof buf, "Runtime:\"%s\"=>duration:%.1f(ms)=%.2f(s)", s.name.c_str(), s.ms, s.ms / 1000.0);
    lines.emplace_back(buf);
  }
  return lines;
}

void RunTimeMeter::Report() const {
  if (!enabled_) return;
  for (const std::string& line : Lines()) platform::DebugOutput(line);
}

}  // namespace upgrade
