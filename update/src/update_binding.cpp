/*
 * Loads a shared library with dlopen and resolves a fixed list of Tarn exports into exports_,
 * recording in failure_, failureText_ and missing_ why a load failed. Load always begins with
 * Unload, so a binding holds at most one library. Exports the library lacks stay null unless they
 * are named in `required`, in which case the library is released again and the load fails.
 */
#include "update/update_binding.h"

#include <dlfcn.h>

#include <cstring>
#include <utility>

namespace update {

namespace {

// Writes the address of `name` into `slot`; false when the library lacks it.
template <typename Fn>
bool Bind(void* module, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(::dlsym(module, name));
  return *slot != nullptr;
}

}  // namespace

// Each export bound under its own name.
#define LUMORA_BIND(fn) \
  { #fn, Bind(module_, #fn, &exports_.fn) }

bool CUpdateBinding::Load(const std::string& path, std::initializer_list<const char*> required) {
  Unload();
  failure_ = Failure::None;
  failureText_.clear();
  missing_.clear();
  if (path.empty()) {
    failure_ = Failure::EmptyPath;
    return false;
  }
  module_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module_) {
    const char* text = ::dlerror();
    failure_ = Failure::NotLoaded;
    failureText_ = text ? text : "cannot load the library";
    return false;
  }
  // Every export in the table is looked up, required or not; each pair keeps the export's name and
  // whether dlsym found it.
  const std::pair<const char*, bool> bound[] = {
      LUMORA_BIND(TarnQueryUpdate),
      LUMORA_BIND(TarnDownloadUpdate),
      LUMORA_BIND(TarnUpdateCancel),
      LUMORA_BIND(TarnApplyUpdate),
      LUMORA_BIND(TarnGetTasksState),
      LUMORA_BIND(TarnGetIsNeedTarnQuit),
      LUMORA_BIND(TarnGetTargetVersion),
      LUMORA_BIND(TarnGetErrorCode),
      LUMORA_BIND(TarnDestroyUpdater),
      LUMORA_BIND(TarnGetIsNeedReboot),
      LUMORA_BIND(TarnGetIsSupportSilence),
      LUMORA_BIND(TarnGetNewVersionInformation),
      LUMORA_BIND(TarnGetNewVersionUpdateTime),
  };
  for (const char* name : required) {
    for (const auto& [export_name, ok] : bound) {
      // Only a required export that failed to bind stops the load; a required name that is not in
      // the table is passed over.
      if (ok || std::strcmp(export_name, name) != 0) continue;
      // Asked again for the loader's own words about the missing one.
      ::dlerror();
      ::dlsym(module_, name);
      const char* text = ::dlerror();
      const std::string why = text ? text : "missing export";
      // The loader's text is copied into `why` first, because later dl calls may overwrite the
      // string dlerror returned.
      Unload();
      failure_ = Failure::MissingExport;
      failureText_ = why;
      missing_ = name;
      return false;
    }
  }
  return true;
}

#undef LUMORA_BIND

// With no module loaded, only the exports table is reset to its defaults.
void CUpdateBinding::Unload() {
  if (module_) ::dlclose(module_);
  module_ = nullptr;
  exports_ = Exports();
}

}  // namespace update
