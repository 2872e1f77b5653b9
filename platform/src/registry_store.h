// Loading and rewriting the registry files: a parse cache keyed by the file's
// identity, an flock around every read-modify-write, atomic replacement.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/registry.h"
#include "registry_format.h"

namespace platform {
namespace detail {

std::string RegistryFilePath(RegRoot root);

// The parsed file of `root` (empty data when there is no file yet).
// ERROR_INVALID_DATA when the file cannot be parsed, ERROR_ACCESS_DENIED when
// it cannot be read.
LONG LoadRegistry(RegRoot root, std::shared_ptr<const RegistryData>* data);

// Runs `change` on a private copy under the registry lock; when it returns
// ERROR_SUCCESS and sets *changed, the copy replaces the file. A file that
// cannot be parsed is moved aside first ("<file>.corrupt-<timestamp>").
using RegistryChange = std::function<LONG(RegistryData* data, bool* changed)>;
LONG ModifyRegistry(RegRoot root, const RegistryChange& change);

}  // namespace detail
}  // namespace platform
