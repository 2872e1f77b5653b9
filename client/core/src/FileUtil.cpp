#include "core/FileUtil.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

#include "core/WorkerGroup.h"
#include "platform/encoding.h"

namespace lumora {

namespace fs = std::filesystem;

bool ListPictures(const std::string& folder, std::vector<std::string>* files, const StopSignal* stop) {
  files->clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec || (stop && stop->Raised())) break;
    std::string name = it->path().filename().string();
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".jpg") == 0)
      files->push_back(it->path().string());
  }
  return !files->empty();
}

std::wstring LastSegment(const std::wstring& url) {
  size_t slash = url.rfind(L'/');
  return slash == std::wstring::npos ? url : url.substr(slash + 1);
}

bool IsSafeFileName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find(L'/') == std::wstring::npos &&
         name.find(L'\0') == std::wstring::npos;
}

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  return fs::is_regular_file(platform::WideToUtf8(path), ec);
}

std::string PartialDownloadPath(const std::string& finalPath, unsigned number) {
  return finalPath + ".part" + std::to_string(number);
}

bool IsPartialDownload(const std::string& fileName) {
  size_t dot = fileName.rfind(".part");
  if (dot == std::string::npos || dot == 0 || dot + 5 == fileName.size()) return false;
  for (size_t i = dot + 5; i < fileName.size(); ++i)
    if (fileName[i] < '0' || fileName[i] > '9') return false;
  return true;
}

void RemovePartialDownloads(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (IsPartialDownload(it->path().filename().string()) && it->is_regular_file(fec)) fs::remove(it->path(), fec);
  }
}

}  // namespace lumora
