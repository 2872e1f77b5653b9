// A small host program linked against libOperation.so, driven by its
// arguments, for the tests of the real shared library in its own process:
//   operation_host URL step...   steps: queue:N  flush  close  sleep:MS  count
// Prints "count=N" for "count"; exits 0.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "operation/operation.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  OperationInitInfo info{};
  info.softType = 4;
  std::string url = argv[1];
  for (size_t i = 0; i < url.size() && i < 255; ++i) info.host[i] = static_cast<char16_t>(url[i]);
  const char16_t reg[] = u"lumora";
  std::copy(reg, reg + 7, info.regName);
  DllInit(info);
  for (int i = 2; i < argc; ++i) {
    std::string step = argv[i];
    if (step.rfind("queue:", 0) == 0) {
      int n = std::stoi(step.substr(6));
      for (std::int32_t v = 0; v < n; ++v) DllStatisticsSoftInstall(&v);
    } else if (step == "flush") {
      DllSetImmediatelySend();
    } else if (step == "close") {
      DllCloseSend();
    } else if (step.rfind("sleep:", 0) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(6))));
    } else if (step == "count") {
      std::printf("count=%d\n", DllTermOperationWaitSendCount());
      std::fflush(stdout);
    }
  }
  return 0;  // the library's threads are stopped when it is unloaded
}
