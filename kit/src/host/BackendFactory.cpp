// Which backend the first window gets when the program installed none.
#include <cstdlib>

#include "kit/host/HeadlessHost.h"
#include "kit/native/Backend.h"

namespace kit {
namespace {
std::unique_ptr<IWindowBackend> (*g_displayFactory)() = nullptr;
}  // namespace

void SetDefaultBackendFactory(std::unique_ptr<IWindowBackend> (*factory)()) { g_displayFactory = factory; }

std::unique_ptr<IWindowBackend> MakeDefaultBackend() {
  const char* headless = getenv("LUMORA_KIT_HEADLESS");
  if (g_displayFactory && getenv("DISPLAY") && !(headless && *headless == '1')) {
    if (auto backend = g_displayFactory()) return backend;
  }
  return MakeHeadlessBackend();
}

}  // namespace kit
