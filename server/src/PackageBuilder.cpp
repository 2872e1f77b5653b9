/*
 * Collects a folder's files in a fixed order, compresses them with minizip into a temporary
 * archive beside the target, and publishes it under the final name before hashing it. ListFiles
 * produces sorted relative paths, and ZipWriter owns the open archive and stamps each entry with
 * one fixed time. Both builders share one pattern: write to the temporary name, delete it on any
 * failure, then call PublishFile and FileMd5.
 */
#include "PackageBuilder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "FileUtil.h"
#include "HttpUtil.h"
#include "StatsCrypto.h"

namespace lumora::server {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

// Recurses depth first with names sorted per directory, so "a", "b/c", "d" come out in that order
// on every run; stat follows symbolic links, entries it cannot read are skipped, and anything
// neither a regular file nor a directory is left out.
void ListFiles(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
  const std::string dir = relative.empty() ? root : root + "/" + relative;
  DIR* d = ::opendir(dir.c_str());
  if (!d) throw std::runtime_error("cannot list " + dir);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat st {};
    if (::stat((root + "/" + rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ListFiles(root, rel, out);
    } else if (S_ISREG(st.st_mode)) {
      out.push_back(rel);
    }
  }
}

class ZipWriter {
 public:
  // Owns the minizip handle; the destructor closes it if Close was never reached, for example when
  // an Add throws.
  explicit ZipWriter(const std::string& path) : zip_(zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {
    if (!zip_) throw std::runtime_error("cannot create " + path);
  }
  ~ZipWriter() {
    if (zip_) zipClose(zip_, nullptr);
  }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void Add(const std::string& name, const std::string& data) {
    zip_fileinfo info{};
    // Every entry gets the same time stamp, so the archive bytes depend only on names and
    // contents.
    info.tmz_date.tm_year = 2024;
    info.tmz_date.tm_mon = 0;
    info.tmz_date.tm_mday = 1;
    // Deflate at level 6; a failure in opening, writing or closing the entry throws naming the
    // entry.
    if (zipOpenNewFileInZip64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1) != ZIP_OK ||
        zipWriteInFileInZip(zip_, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip_) != ZIP_OK)
      throw std::runtime_error("cannot add " + name + " to the archive");
  }
  void Close() {
    int rc = zipClose(zip_, nullptr);
    // Cleared before the result is checked so the destructor never closes the handle a second
    // time.
    zip_ = nullptr;
    if (rc != ZIP_OK) throw std::runtime_error("cannot finish the archive");
  }

 private:
  zipFile zip_;
};

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FileMd5(const std::string& path) { return Md5Hex(ReadFile(path)); }

std::string BuildUpdatePackage(const std::string& folder, const Json::Value& manifestData,
                               const std::string& namePrefix, const std::string& outZip) {
  std::vector<std::string> files;
  ListFiles(folder, "", files);
  Json::Value manifest(Json::objectValue);
  Json::Value data = manifestData.isObject() ? manifestData : Json::Value(Json::objectValue);
  Json::Value separate(Json::arrayValue);
  const std::string temp = TempNameFor(outZip);
  try {
    ZipWriter zip(temp);
    for (const std::string& rel : files) {
      // A top-level "updatejson.txt" in the folder is skipped because the generated manifest takes
      // that name.
      if (rel == "updatejson.txt") continue;
      std::string content = ReadFile(folder + "/" + rel);
      Json::Value entry(Json::objectValue);
      // For prefix "v2/" and file "sub/a.dll", name is "v2/sub/a.dll" while files_to_replace stays
      // "sub/a.dll".
      entry["name"] = namePrefix + rel;
      entry["files_to_replace"] = rel;
      entry["md5"] = Md5Hex(content);
      entry["update_or_add"] = true;
      separate.append(entry);
      zip.Add(rel, content);
    }
    // Any "separate" member already present in manifestData is replaced.
    data["separate"] = separate;
    manifest["data"] = data;
    zip.Add("updatejson.txt", ToJson(manifest));
    zip.Close();
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  PublishFile(temp, outZip);
  // The MD5 comes from reading the published file back.
  return FileMd5(outZip);
}

std::string BuildDataArchive(const std::string& sourceFile, const std::string& outZip) {
  const std::string temp = TempNameFor(outZip);
  try {
    ZipWriter zip(temp);
    zip.Add(BaseName(sourceFile), ReadFile(sourceFile));
    zip.Close();
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  PublishFile(temp, outZip);
  return FileMd5(outZip);
}

}  // namespace lumora::server
