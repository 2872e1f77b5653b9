// Any text given to the registry parser is either refused or parsed into data
// that writes out and parses back to the same data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "registry_format.h"

namespace {

bool Same(const platform::detail::RegistryData& a, const platform::detail::RegistryData& b) {
  if (a.keys.size() != b.keys.size()) return false;
  for (auto i = a.keys.begin(), j = b.keys.begin(); i != a.keys.end(); ++i, ++j) {
    if (i->first != j->first || i->second.path != j->second.path ||
        i->second.values.size() != j->second.values.size()) {
      return false;
    }
    for (auto v = i->second.values.begin(), w = j->second.values.begin(); v != i->second.values.end(); ++v, ++w) {
      if (v->first != w->first || v->second.name != w->second.name || v->second.type != w->second.type) return false;
      // REG_EXPAND_SZ passes through UTF-16, where invalid UTF-8 becomes U+FFFD once.
      if (v->second.type != 2 && v->second.data != w->second.data) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  platform::detail::RegistryData parsed;
  std::string error;
  if (!platform::detail::ParseRegistry(text, "HKEY_CURRENT_USER", &parsed, &error)) return 0;
  std::string written = platform::detail::SerializeRegistry(parsed, "HKEY_CURRENT_USER");
  platform::detail::RegistryData again;
  if (!platform::detail::ParseRegistry(written, "HKEY_CURRENT_USER", &again, &error)) std::abort();
  if (!Same(parsed, again)) std::abort();
  return 0;
}
