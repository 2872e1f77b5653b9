// Named stopwatch sections, reported to the debugger output when enabled:
//   Runtime:"Program::Run"=>duration:12.3(ms)=0.01(s)
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace upgrade {

class RunTimeMeter {
 public:
  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }
  void Begin(const std::string& name);
  void End(const std::string& name);
  // The report line of every ended section, in the order they were begun.
  std::vector<std::string> Lines() const;
  // Writes the lines to the debugger output (nothing while disabled).
  void Report() const;

 private:
  struct Section {
    std::string name;
    std::chrono::steady_clock::time_point begin;
    double ms = -1;
  };
  bool enabled_ = false;
  std::vector<Section> sections_;
};

}  // namespace upgrade
