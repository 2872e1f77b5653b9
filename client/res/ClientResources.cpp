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
  // The bundle exists once its constructor has run; a call before that (static
  // initialisation in a program that links the bundle in) registers nothing and
  // leaves the work to the next call.
  static std::mutex mutex;
  static size_t count = 0;
  static bool done = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (done) return count;
  GResource* bundle = lumora_client_get_resource();
  if (!bundle) return 0;
  done = true;
  // "PNG@2x": the same pictures drawn at twice their size, for windows at scale 2;
  // "PNG@en", "PNG@en@2x": pictures with their own label, with English texts.
  count = RegisterType(bundle, "XML", L"XML") + RegisterType(bundle, "PNG", L"PNG") +
          RegisterType(bundle, "PNG@2x", L"PNG@2x") + RegisterType(bundle, "GIF", L"GIF") +
          RegisterType(bundle, "PNG@en", L"PNG@en") + RegisterType(bundle, "PNG@en@2x", L"PNG@en@2x");
  return count;
}

namespace {
// The kit finds the client's layouts as soon as the library is loaded.
const size_t g_registered = RegisterClientResources();
}  // namespace

}  // namespace lumora
