// Fuzzes the layout builder: any bytes as a layout must build something or
// nothing, log, and never crash. Runs headless (no GTK in this build).
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/core/Log.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/controls/ControlUI.h"
#include "kit/layout/DialogBuilder.h"
#include "kit/core/ResourceLoader.h"

// Font names from the input make fontconfig and pango cache new patterns for
// the life of the process; that is their design, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    kit::SetLogSink(nullptr);
    setenv("LUMORA_DEBUG_LOG", "/dev/null", 1);
    return true;
  }();
  (void)quiet;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  kit::RegisterResource(L"fuzz", L"XML", bytes.data(), bytes.size());
  kit::CPaintManagerUI manager;
  kit::CDialogBuilder builder;
  kit::CControlUI* root = builder.Create(L"fuzz", L"XML", nullptr, &manager);
  if (root) {
    manager.AttachDialog(root);  // the manager owns and frees it
    manager.SetClientSize(320, 240);
    manager.UpdateLayout();
  }
  kit::RegisterResource(L"fuzz", L"XML", "", 0);
  return 0;
}
