// Child process for the platform tests. Each mode prints what it saw on
// standard output, one line per fact, so the test can follow it.
//
//   mutex NAME                 take the named mutex, print "owned" or "exists", then wait for stdin to close / a kill
//   listen NAME                create event + 256-byte mapping, print "ready", wait, print "value N"
//   hold NAME                  create event + mapping, print "ready", then sleep until killed
//   wait NAME                  open the event, print "waiting", wait without end (to be killed)
//   steal NAME                 create (or open) the manual-reset event and mapping, print "ready", then take
//                              every signal at once (wait, reset) until killed, as a running client's listener does
//   notify NAME VALUE          open both, write VALUE, set the event; exit 0, or 3 when they cannot be opened
//   regwrite PREFIX COUNT      write COUNT values "PREFIX-i" = i under HKCU\Software\lumora\test; print "done"
//   regloop                    rewrite values with growing texts until killed
//   sleep SECONDS              sleep
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/named_objects.h"
#include "platform/registry.h"

namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void SleepForever() {
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string mode = argv[1];
  if (mode == "mutex" && argc >= 3) {
    auto m = platform::NamedMutex::Create(argv[2]);
    if (!m) {
      Say("error");
      return 1;
    }
    Say(m->Owned() ? "owned" : "exists");
    SleepForever();
  }
  if ((mode == "listen" || mode == "hold") && argc >= 3) {
    std::string name = argv[2];
    auto ev = platform::NamedEvent::Create(name, true, false);
    auto map = platform::SharedMapping::Create(name, 256);
    if (!ev || !map) {
      Say("error");
      return 1;
    }
    Say("ready");
    if (mode == "hold") SleepForever();
    if (!ev->Wait(30000)) {
      Say("timeout");
      return 1;
    }
    ev->Reset();
    std::uint32_t value;
    std::memcpy(&value, map->Data(), sizeof value);
    Say("value " + std::to_string(value));
    return 0;
  }
  if (mode == "steal" && argc >= 3) {
    auto ev = platform::NamedEvent::Create(argv[2], true, false);
    auto map = platform::SharedMapping::Create(argv[2], 256);
    if (!ev || !map) {
      Say("error");
      return 1;
    }
    Say("ready");
    for (;;) {
      if (ev->Wait(-1)) ev->Reset();
    }
  }
  if (mode == "wait" && argc >= 3) {
    auto ev = platform::NamedEvent::Open(argv[2]);
    if (!ev) return 3;
    Say("waiting");
    ev->Wait(-1);
    Say("woke");
    return 0;
  }
  if (mode == "notify" && argc >= 4) {
    auto ev = platform::NamedEvent::Open(argv[2]);
    if (!ev) return 3;
    auto map = platform::SharedMapping::Open(argv[2], 256);
    if (!map) return 3;
    std::uint32_t value = std::uint32_t(std::strtoul(argv[3], nullptr, 10));
    std::memcpy(map->Data(), &value, sizeof value);
    return ev->Set() ? 0 : 4;
  }
  if (mode == "regwrite" && argc >= 4) {
    int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
      std::string name = std::string(argv[2]) + "-" + std::to_string(i);
      if (platform::RegSetDword(platform::RegRoot::CurrentUser, "Software\\lumora\\test", name, DWORD(i)) != 0) {
        Say("failed " + name);
        return 1;
      }
    }
    Say("done");
    return 0;
  }
  if (mode == "regloop") {
    Say("started");
    for (unsigned i = 0;; ++i) {
      std::string text = std::string(2000 + (i % 500) * 10, 'x') + std::to_string(i);
      platform::RegSetString(platform::RegRoot::CurrentUser, "Software\\lumora\\loop", "v" + std::to_string(i % 50),
                             text);
      platform::RegSetDword(platform::RegRoot::CurrentUser, "Software\\lumora\\loop", "counter", i);
    }
  }
  if (mode == "sleep" && argc >= 3) {
    ::sleep(unsigned(std::atoi(argv[2])));
    return 0;
  }
  return 2;
}
