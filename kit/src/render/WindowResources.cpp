/*
 * Finds the bytes of a window's resources and caches what is built from them: fonts by id, decoded
 * pictures and parsed draw strings. LoadResource is the single byte source, reading a direct path,
 * a zip, compiled-in resources or the disk. GetImageEx decodes through it and keys each picture by
 * type, file and mask, with a stamp of the file's modification time and size so that a changed
 * file is loaded again. Cached pictures sit on a most-recent-first list, and EvictImages keeps
 * their byte total under a budget. The instance handle and the image variant are statics shared by
 * every CWindowResources.
 */
#include "kit/render/WindowResources.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "kit/core/Log.h"
#include "kit/core/ResourceLoader.h"
#include "kit/render/Font.h"

namespace kit {
namespace {
HINSTANCE g_instance = nullptr;
// When empty, GetImageForScale tries no variant names at all.
CDuiString g_imageVariant;

// True only for a type longer than three characters that ends in "@2x": "PNG@2x" matches, while
// "@2x" alone does not.
bool EndsWithTwice(const CDuiString& restype) {
  const std::wstring& t = restype.str();
  return t.size() > 3 && t.compare(t.size() - 3, 3, L"@2x") == 0;
}
}  // namespace

CWindowResources::CWindowResources() : m_sResourcePath(GetInstancePath()) {}

CWindowResources::~CWindowResources() = default;

void CWindowResources::SetInstance(HINSTANCE instance) { g_instance = instance; }
HINSTANCE CWindowResources::GetInstance() { return g_instance; }
void CWindowResources::SetImageVariant(const CDuiString& variant) { g_imageVariant = variant; }
const CDuiString& CWindowResources::GetImageVariant() { return g_imageVariant; }

// readlink does not end the path with a null, so n gives the length. The result is the
// executable's path up to and including its last slash, for example "/opt/app/bin/viewer" gives
// "/opt/app/bin/". If the link cannot be read, "./" is returned.
CDuiString CWindowResources::GetInstancePath() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return CDuiString(L"./");
  std::string exe(path, static_cast<size_t>(n));
  return CDuiString::FromUtf8(exe.substr(0, exe.rfind('/') + 1));
}

// Backslashes become slashes, a relative path is placed under the executable's folder, and a
// trailing slash is added. For example "skin\dark" becomes "<exe dir>skin/dark/". A null path
// gives the executable's folder itself.
void CWindowResources::SetResourcePath(LPCTSTR path) {
  CDuiString p(path ? path : L"");
  p.Replace(L"\\", L"/");
  if (p.IsEmpty() || p[0] != L'/') p = GetInstancePath() + p;
  if (p.GetAt(p.GetLength() - 1) != L'/') p += L'/';
  m_sResourcePath = p;
}

void CWindowResources::SetResourceZip(LPCTSTR zipName) {
  m_sResourceZip = zipName ? zipName : L"";
  // Naming a zip also switches loading to zip mode. The zip name is joined to m_sResourcePath only
  // at load time, so it may be set before or after the path.
  m_resourceType = UILIB_ZIP;
}

// A non-empty type searches only the compiled-in resources, with no disk fallback. An absolute
// name is read directly. Any other name first tries the source for the current resource type, then
// falls back to the file under the resource path.
bool CWindowResources::LoadResource(const CDuiString& name, const CDuiString& type, std::string& bytes) const {
  if (name.IsEmpty()) return false;
  if (!type.IsEmpty()) return FindCompiledResource(name, type, bytes);
  CDuiString file(name);
  file.Replace(L"\\", L"/");
  if (file[0] == L'/') return ReadFileBytes(file.ToUtf8(), bytes);
  // This is computed before the switch because every branch can still end in the disk read below.
  const std::string onDisk = (m_sResourcePath + file).ToUtf8();
  switch (m_resourceType) {
    case UILIB_ZIP:
      if (ReadZipEntry((m_sResourcePath + m_sResourceZip).ToUtf8(), file.ToUtf8(), bytes)) return true;
      break;
    case UILIB_RESOURCE:
    case UILIB_ZIPRESOURCE:
      if (FindCompiledResource(file, CDuiString(), bytes)) return true;
      break;
    case UILIB_FILE: break;
  }
  return ReadFileBytes(onDisk, bytes);
}

void CWindowResources::AddFont(int id, LPCTSTR name, int size, bool bold, bool underline, bool italic, bool isDefault) {
  m_fonts[id] = std::make_unique<TFontInfo>(name, size, bold, underline, italic);
  if (isDefault) SetDefaultFont(name, size, bold, underline, italic);
}

void CWindowResources::SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  m_defaultFont = std::make_unique<TFontInfo>(name, size, bold, underline, italic);
}

// An unknown id gets the default font. The default is filled on first need from this const method,
// which is why const_cast is used.
const TFontInfo* CWindowResources::GetFont(int id) const {
  auto it = m_fonts.find(id);
  if (it != m_fonts.end()) return it->second.get();
  if (!m_defaultFont) {
    // The desktop's usual dialog font, 12 px.
    const_cast<CWindowResources*>(this)->m_defaultFont =
        std::make_unique<TFontInfo>(L"微软雅黑", 12, false, false, false);
  }
  return m_defaultFont.get();
}

// Compiled-in or empty names stamp "resource", and files that cannot be stat'ed stamp "missing".
// Both stamps are the same on every call, so those entries are never reloaded. An existing file
// stamps, for example, "12.5:4096" (seconds.nanoseconds:size).
std::string CWindowResources::ImageStamp(const CDuiString& file, const CDuiString& restype) const {
  if (!restype.IsEmpty() || file.IsEmpty()) return "resource";  // compiled in: never changes
  CDuiString path(file);
  path.Replace(L"\\", L"/");
  if (path[0] != L'/') path = m_sResourcePath + path;
  struct stat st {};
  if (stat(path.ToUtf8().c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         std::to_string(st.st_size);
}

ImagePtr CWindowResources::GetImageEx(const CDuiString& file, const CDuiString& restype, DWORD mask) {
  // Example key: "PNG|a.png|0".
  std::wstring key = restype.str() + L"|" + file.str() + L"|" + std::to_wstring(mask);
  std::string stamp = ImageStamp(file, restype);
  auto it = m_images.find(key);
  if (it != m_images.end()) {
    // A failed load is cached too, with a null image. With an unchanged stamp it returns null
    // without trying again.
    if (it->second.stamp == stamp) {
      m_imageLru.splice(m_imageLru.begin(), m_imageLru, it->second.lru);
      return it->second.image;
    }
    // A stale entry is removed before the reload so that m_imageBytes and the LRU list stay in
    // step with m_images.
    m_imageBytes -= it->second.bytes;
    m_imageLru.erase(it->second.lru);
    m_images.erase(it);
  }
  std::string bytes;
  ImagePtr image;
  if (LoadResource(file, restype, bytes)) {
    image = DecodeImage(bytes, mask, file.ToUtf8());
    if (image && image->surface && EndsWithTwice(restype)) {
      // Drawn at twice its size: the layout sees the plain picture's size.
      cairo_surface_set_device_scale(image->surface, 2, 2);
      // For example, a 64x64 file reports 32x32.
      image->nX /= 2;
      image->nY /= 2;
    }
  } else {
    KitLog("image '%s'%s%s not found", file.ToUtf8().c_str(), restype.IsEmpty() ? "" : " of type ",
           restype.ToUtf8().c_str());
  }
  CachedImage entry;
  entry.image = image;
  entry.stamp = std::move(stamp);
  // Size is counted as stride times height. For example, a 100x50 ARGB32 surface has a stride of
  // 400, giving 20000 bytes.
  if (image && image->surface)
    entry.bytes = static_cast<size_t>(cairo_image_surface_get_stride(image->surface)) *
                  static_cast<size_t>(cairo_image_surface_get_height(image->surface));
  // The list takes its copy of key before the emplace below moves key away.
  m_imageLru.push_front(key);
  entry.lru = m_imageLru.begin();
  m_imageBytes += entry.bytes;
  m_images.emplace(std::move(key), std::move(entry));
  // The new entry is at the front, and eviction never removes the last entry left, so the image
  // just returned stays cached.
  EvictImages();
  return image;
}

// The result is memoised per type and file, with no mask and no stamp, until RemoveAllImages. The
// bytes read are thrown away.
bool CWindowResources::HasImage(const CDuiString& file, const CDuiString& restype) {
  const std::wstring key = restype.str() + L"|" + file.str();
  auto known = m_hasImage.find(key);
  if (known == m_hasImage.end()) {
    std::string bytes;
    const bool found =
        restype.IsEmpty() ? LoadResource(file, restype, bytes) : FindCompiledResource(file, restype, bytes);
    known = m_hasImage.emplace(key, found).first;
  }
  return known->second;
}

// With variant "dark", scale 2 and type "PNG", the order tried is "PNG@dark@2x", "PNG@dark",
// "PNG@2x", then plain "PNG". A typed candidate that exists but decodes to null is skipped.
ImagePtr CWindowResources::GetImageForScale(const CDuiString& file, const CDuiString& restype, DWORD mask, int scale) {
  if (file.IsEmpty()) return GetImageEx(file, restype, mask);
  const CDuiString& variant = g_imageVariant;
  if (restype.IsEmpty()) {
    // A picture file: "<variant>/<file>" beside it when there is one.
    if (!variant.IsEmpty() && file[0] != L'/') {
      // For example "dark" plus "icons/a.png" gives "dark/icons/a.png". Absolute files never get a
      // variant.
      const CDuiString tagged = variant + L"/" + file;
      if (HasImage(tagged, restype)) {
        if (ImagePtr image = GetImageEx(tagged, restype, mask)) return image;
      }
    }
    return GetImageEx(file, restype, mask);
  }
  // Best first: the variant at twice the size, the variant, the plain picture at twice the size.
  CDuiString tagged[3];
  int count = 0;
  if (!variant.IsEmpty()) {
    if (scale >= 2) tagged[count++] = restype + L"@" + variant + L"@2x";
    tagged[count++] = restype + L"@" + variant;
  }
  if (scale >= 2) tagged[count++] = restype + L"@2x";
  for (int i = 0; i < count; ++i) {
    if (!HasImage(file, tagged[i])) continue;
    if (ImagePtr image = GetImageEx(file, tagged[i], mask)) return image;
  }
  return GetImageEx(file, restype, mask);
}

void CWindowResources::EvictImages() {
  // The picture used last stays even when it alone is over the budget.
  while (m_imageBytes > m_imageBudget && m_imageLru.size() > 1) {
    // The back of the list is the least recently used entry.
    auto it = m_images.find(m_imageLru.back());
    m_imageLru.pop_back();
    if (it == m_images.end()) continue;
    m_imageBytes -= it->second.bytes;
    m_images.erase(it);
  }
}

// Lowering the budget evicts at once.
void CWindowResources::SetImageCacheBudget(size_t bytes) {
  m_imageBudget = bytes;
  EvictImages();
}

void CWindowResources::RemoveImage(const CDuiString& file, const CDuiString& restype) {
  // The trailing bar makes this match every mask of exactly this type and file, so "a.png" does
  // not match "a.png2". The HasImage memo is left as it is.
  const std::wstring prefix = restype.str() + L"|" + file.str() + L"|";
  for (auto it = m_images.begin(); it != m_images.end();) {
    if (it->first.compare(0, prefix.size(), prefix) == 0) {
      m_imageBytes -= it->second.bytes;
      m_imageLru.erase(it->second.lru);
      it = m_images.erase(it);
    } else {
      ++it;
    }
  }
}

const TDrawInfo& CWindowResources::GetDrawInfo(const wchar_t* imageString) {
  // A null string is treated as empty. Each distinct string is parsed once and kept until
  // RemoveAllImages.
  std::wstring key(imageString ? imageString : L"");
  auto it = m_drawInfos.find(key);
  if (it == m_drawInfos.end()) it = m_drawInfos.emplace(key, TDrawInfo::Parse(key.c_str())).first;
  return it->second;
}

// Fonts are kept. Every picture, presence answer and parsed draw string is dropped.
void CWindowResources::RemoveAllImages() {
  m_images.clear();
  m_hasImage.clear();
  m_imageLru.clear();
  m_imageBytes = 0;
  m_drawInfos.clear();
}

}  // namespace kit
