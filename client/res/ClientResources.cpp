#include "ClientResources.h"

#include <gio/gio.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "kit/core/ResourceLoader.h"

// Made by glib-compile-resources from the staged bundle.
extern "C" GResource* lumora_client_get_resource(void);

namespace lumora {
namespace {

constexpr const char* kRoot = "/lumora/client/";

size_t RegisterType(GResource* bundle, const char* type, const wchar_t* kitType) {
  std::string folder = std::string(kRoot) + type + "/";
  char** names = g_resource_enumerate_children(bundle, folder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!names) return 0;
  size_t count = 0;
  for (char** name = names; *name; ++name) {
    char* end = nullptr;
    long id = std::strtol(*name, &end, 10);
    if (end == *name || *end != '\0') continue;
    // The bytes point into the library's read-only data; the reference is kept for the process.
    GBytes* bytes = g_resource_lookup_data(bundle, (folder + *name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) continue;
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes, &size);
    kit::RegisterResource(static_cast<int>(id), kitType, data, size);
    ++count;
  }
  g_strfreev(names);
  return count;
}

}  // namespace

size_t RegisterClientResources() {
  static std::once_flag once;
  static size_t count = 0;
  std::call_once(once, [] {
    GResource* bundle = lumora_client_get_resource();
    if (!bundle) return;
    // "PNG@2x": the same pictures drawn at twice their size, for windows at scale 2.
    count = RegisterType(bundle, "XML", L"XML") + RegisterType(bundle, "PNG", L"PNG") +
            RegisterType(bundle, "PNG@2x", L"PNG@2x") + RegisterType(bundle, "GIF", L"GIF");
  });
  return count;
}

namespace {
// The kit finds the client's layouts as soon as the library is loaded.
const size_t g_registered = RegisterClientResources();
}  // namespace

}  // namespace lumora
