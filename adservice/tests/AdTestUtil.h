// Helpers of the ad service tests: pumping the kit's posted messages while
// real threads work, a stand-in browser and a settable clock.
#pragma once
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "adservice/ADService.h"
#include "kit/native/Backend.h"
#include "kit/native/Window.h"

namespace adtest {

// Delivers posted messages until done() or the time is up.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    kit::DispatchPosted();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// "xdg-open" first on PATH: records the address it was given in a file.
class StandInBrowser {
 public:
  StandInBrowser() {
    char dir[] = "/tmp/ad-browser-XXXXXX";
    m_dir = mkdtemp(dir);
    m_log = m_dir + "/opened.txt";
    const std::string script = m_dir + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_log << "'\n";
    chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    m_oldPath = path ? path : "";
    setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
  }
  ~StandInBrowser() {
    setenv("PATH", m_oldPath.c_str(), 1);
    std::system(("rm -rf '" + m_dir + "'").c_str());
  }
  // What was opened so far, one address a line.
  std::string Opened() const {
    std::ifstream in(m_log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool WaitFor(const std::string& text, int ms = 10000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Opened().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::string m_dir, m_log, m_oldPath;
};

class FakeClock : public orinad::IADClock {
 public:
  FakeClock() { Set(2026, 3, 14, 10, 0, 0); }
  void Set(int year, int month, int day, int hour, int minute, int second) {
    local = std::tm{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
  }
  std::tm LocalNow() override { return local; }
  std::int64_t NowMs() override { return ms; }
  std::tm local{};
  std::int64_t ms = 1000000;
};

}  // namespace adtest
