// A host that ends while another of its threads is inside an export:
//   operation_exit_host LIBRARY URL
// It loads libOperation.so at run time (after registering its own exit
// handler, so the library's static objects are destroyed before that handler
// runs), starts a thread that posts a suggestion, and returns from main while
// the post is in flight (the test makes the server answer late). The exit
// handler waits for the thread and prints "suggest=R after=A": the post's
// result and what an export called after the library's shutdown returned.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "operation/operation.h"

namespace {

std::thread* gCaller = nullptr;
std::atomic<int> gSuggest{-100};
std::atomic<int> gAfter{-100};

void WaitForCaller() {
  if (gCaller && gCaller->joinable()) gCaller->join();
  delete gCaller;
  gCaller = nullptr;
  std::printf("suggest=%d after=%d\n", gSuggest.load(), gAfter.load());
  std::fflush(stdout);
}

template <typename Function>
Function Bind(void* library, const char* name) {
  return reinterpret_cast<Function>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::atexit(WaitForCaller);
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  auto init = Bind<std::int32_t (*)(OperationInitInfo)>(library, "DllInit");
  auto suggest = Bind<std::int32_t (*)(const char16_t*, const char16_t*)>(library, "DllSubmitSuggest");
  auto computerCode = Bind<std::int32_t (*)(char*)>(library, "DllGetComputerCode");
  if (!init || !suggest || !computerCode) return 4;

  OperationInitInfo info{};
  info.softType = 4;
  std::string url = argv[2];
  for (size_t i = 0; i < url.size() && i < 255; ++i) info.host[i] = static_cast<char16_t>(url[i]);
  init(info);

  gCaller = new std::thread([suggest, computerCode] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // synchronised by then: the post is signed
    gSuggest = suggest(u"user", u"suggestion sent while the host exits");
    char code[64] = {};
    gAfter = computerCode(code);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  return 0;  // the library is shut down while the post is still waiting for its answer
}
