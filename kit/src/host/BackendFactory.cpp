// Which backend the first window gets when the program installed none.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/host/HeadlessHost.h"
#include "kit/native/Backend.h"
#include "platform/product_files.h"

namespace kit {
namespace {
std::unique_ptr<IWindowBackend> (*g_displayFactory)() = nullptr;
}  // namespace

void SetDefaultBackendFactory(std::unique_ptr<IWindowBackend> (*factory)()) { g_displayFactory = factory; }

std::unique_ptr<IWindowBackend> MakeDefaultBackend() {
  const char* headless = getenv("LUMORA_KIT_HEADLESS");
  // The headless host stands in for a display only when a test asks for it
  // (or in programs built without the GTK host): its virtual clock fires
  // timers back to back, which a real program must never do.
  if (!g_displayFactory || (headless && std::strcmp(headless, "1") == 0)) return MakeHeadlessBackend();
  if (auto backend = g_displayFactory()) return backend;
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, platform::kNoDisplayMessage);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace kit
