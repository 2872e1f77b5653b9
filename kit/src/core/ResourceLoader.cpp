/*
 * Keeps a mutex-guarded registry of compiled-in resources keyed by upper-cased type and name, and
 * reads bytes from plain files or zip entries. The registry stores only the caller's pointer and
 * size, so registered data must stay alive; bytes are copied out only at lookup.
 */
#include "kit/core/ResourceLoader.h"

#include <minizip/unzip.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "kit/core/Log.h"

namespace kit {
namespace {

struct Blob {
  const void* data;
  size_t size;
};

std::mutex g_lock;
// (upper-case type, name) -> bytes
std::map<std::pair<std::wstring, std::wstring>, Blob>& Registry() {
  static std::map<std::pair<std::wstring, std::wstring>, Blob> registry;
  return registry;
}

constexpr size_t kMaxEntrySize = 64u << 20;  // no skin part is this large; a bigger one is a broken archive

}  // namespace

void RegisterResource(LPCTSTR name, LPCTSTR type, const void* data, size_t size) {
  CDuiString t(type ? type : L"");
  t.MakeUpper();
  std::lock_guard<std::mutex> lock(g_lock);
  // Registering the same type and name again replaces the earlier entry; a null name or type
  // becomes empty.
  Registry()[{t.str(), name ? name : L""}] = Blob{data, size};
}

void RegisterResource(int id, LPCTSTR type, const void* data, size_t size) {
  // The id becomes its decimal text, so 101 registers under the name "101".
  RegisterResource(std::to_wstring(id).c_str(), type, data, size);
}

bool FindCompiledResource(const CDuiString& name, const CDuiString& type, std::string& bytes) {
  CDuiString t(type);
  t.MakeUpper();
  std::lock_guard<std::mutex> lock(g_lock);
  auto& registry = Registry();
  if (!t.IsEmpty()) {
    auto it = registry.find({t.str(), name.str()});
    if (it == registry.end()) return false;
    bytes.assign(static_cast<const char*>(it->second.data), it->second.size);
    return true;
  }
  // With no type, the first entry of that name in key order wins, which is the alphabetically
  // first type.
  for (const auto& [key, blob] : registry) {
    if (key.second == name.str()) {
      bytes.assign(static_cast<const char*>(blob.data), blob.size);
      return true;
    }
  }
  return false;
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return false;
  bytes = out.str();
  return true;
}

bool ReadZipEntry(const std::string& zipPath, const std::string& entry, std::string& bytes) {
  unzFile zip = unzOpen(zipPath.c_str());
  if (!zip) return false;
  bool ok = false;
  // Entries are located case-insensitively; a zero-size entry skips the read and succeeds with
  // empty bytes.
  if (unzLocateFile(zip, entry.c_str(), 2 /* case-insensitive */) == UNZ_OK) {
    unz_file_info info;
    if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
        info.uncompressed_size <= kMaxEntrySize && unzOpenCurrentFile(zip) == UNZ_OK) {
      bytes.resize(info.uncompressed_size);
      int n = info.uncompressed_size ? unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size())) : 0;
      // The read must return the full size and the close, which also checks the CRC, must succeed;
      // otherwise the entry counts as damaged.
      ok = n == static_cast<int>(bytes.size()) && unzCloseCurrentFile(zip) == UNZ_OK;
      if (!ok) KitLog("zip entry %s in %s is damaged", entry.c_str(), zipPath.c_str());
    }
  }
  unzClose(zip);
  return ok;
}

}  // namespace kit
