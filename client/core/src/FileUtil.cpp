/*
 * Helpers for the picture cache: listing the pictures of one folder, recognising picture names by
 * the extensions the enabled gdk-pixbuf loaders read, checking server-given file names, and
 * naming, recognising and removing the numbered part files that downloads write before renaming
 * them into place.
 */
#include "core/FileUtil.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <strings.h>

#include <algorithm>
#include <cctype>

#include <filesystem>
#include <system_error>

#include "core/WorkerGroup.h"
#include "platform/encoding.h"

namespace lumora {

namespace fs = std::filesystem;

// The listing is not recursive and returns true only when at least one picture was found, so an
// unreadable folder and an empty one both give false. A stop request or an iteration error ends it
// early with what was found so far.
bool ListPictures(const std::string& folder, std::vector<std::string>* files, const StopSignal* stop) {
  files->clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec || (stop && stop->Raised())) break;
    std::error_code fec;
    // The name test comes first so non-pictures never need a status lookup; an entry whose type
    // cannot be read is skipped.
    if (IsPictureName(it->path().filename().string()) && it->is_regular_file(fec))
      files->push_back(it->path().string());
  }
  return !files->empty();
}

namespace {

// Extensions feed IsPictureName; mimeTypes is one semicolon-separated list for PictureMimeTypes.
struct PictureKinds {
  std::vector<std::string> extensions;  // lower case, without the dot
  std::wstring mimeTypes;
};

// What the gdk-pixbuf loaders of this machine read; asked once.
const PictureKinds& Kinds() {
  // A function-local static is initialised once, even when several threads ask first.
  static const PictureKinds kinds = [] {
    PictureKinds k;
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f; f = f->next) {
      auto* format = static_cast<GdkPixbufFormat*>(f->data);
      // Disabled loaders are left out, so their extensions do not count as pictures.
      if (gdk_pixbuf_format_is_disabled(format)) continue;
      gchar** extensions = gdk_pixbuf_format_get_extensions(format);
      for (gchar** e = extensions; e && *e; ++e) {
        std::string ext = *e;
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        k.extensions.push_back(ext);
      }
      g_strfreev(extensions);
      gchar** types = gdk_pixbuf_format_get_mime_types(format);
      for (gchar** t = types; t && *t; ++t) {
        if (!k.mimeTypes.empty()) k.mimeTypes += L';';
        k.mimeTypes += platform::Utf8ToWide(*t);
      }
      g_strfreev(types);
    }
    g_slist_free(formats);
    // The kinds a wallpaper comes in, also where a loader's list leaves one out.
    for (const char* ext : {"jpg", "jpeg", "png"})
      if (std::find(k.extensions.begin(), k.extensions.end(), ext) == k.extensions.end()) k.extensions.push_back(ext);
    return k;
  }();
  return kinds;
}

}  // namespace

bool IsPictureName(const std::string& name) {
  const size_t dot = name.rfind('.');
  // A name with no dot, only a leading dot (.jpg) or a trailing dot is no picture; the comparison
  // ignores case, so Photo.JPG matches jpg.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
  for (const std::string& ext : Kinds().extensions)
    if (strcasecmp(name.c_str() + dot + 1, ext.c_str()) == 0) return true;
  return false;
}

std::wstring PictureMimeTypes() { return Kinds().mimeTypes; }

// Returns the whole text when there is no slash, and an empty string when the url ends in one.
std::wstring LastSegment(const std::wstring& url) {
  size_t slash = url.rfind(L'/');
  return slash == std::wstring::npos ? url : url.substr(slash + 1);
}

// Rejects names that could leave the folder or be cut short: empty, . and .., any slash, and an
// embedded NUL.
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

// Matches the names of PartialDownloadPath: in photo.jpg.part12 the last .part is found and both
// following characters are digits. photo.jpg.part, photo.partial and a bare .part1 do not match.
bool IsPartialDownload(const std::string& fileName) {
  size_t dot = fileName.rfind(".part");
  if (dot == std::string::npos || dot == 0 || dot + 5 == fileName.size()) return false;
  for (size_t i = dot + 5; i < fileName.size(); ++i)
    if (fileName[i] < '0' || fileName[i] > '9') return false;
  return true;
}

// Errors are ignored: an unreadable folder ends the loop, and a file that cannot be removed stays.
void RemovePartialDownloads(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (IsPartialDownload(it->path().filename().string()) && it->is_regular_file(fec)) fs::remove(it->path(), fec);
  }
}

}  // namespace lumora
