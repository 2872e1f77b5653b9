// Named shared-memory objects whose presence is tied to live processes.
//
// Every holder (the creator and each opener) keeps a shared flock on a
// "live" file beside the object; an object whose holders have all ended (a
// killed creator included) is stale: Open does not find it and Create
// replaces it. A guard file serialises attaching and detaching, and the last
// holder to leave removes the object.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "platform/named_objects.h"

namespace platform {
namespace detail {

// A file-name-safe form of an object name ("Global\\x y" -> "Global%5Cx%20y").
std::string EncodeObjectName(const std::string& name);

struct SharedObjectPaths {
  std::string shm;    // shm_open name
  std::string live;   // file every holder keeps a shared lock on
  std::string guard;  // file locked while attaching or detaching
};
SharedObjectPaths SharedPathsFor(const char* kind, const std::string& name);

struct AttachedObject {
  void* data = nullptr;
  size_t size = 0;
  int liveFd = -1;
  bool created = false;
};

// create=false only opens an object some live process holds. `init` runs on a
// newly created (zero-filled) object before anyone else can attach.
bool AttachShared(const SharedObjectPaths& paths, size_t size, bool create, const std::function<void(void*)>& init,
                  AttachedObject* out);
void DetachShared(const SharedObjectPaths& paths, const AttachedObject& object);

}  // namespace detail
}  // namespace platform
