// CWindowResources: what one window draws with — where its layouts and
// pictures come from (skin folder, zip, compiled resources), its fonts and
// colours, and its picture cache. The renderer takes one; the paint manager is one.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "kit/core/DuiString.h"
#include "kit/render/Image.h"
#include "kit/render/ImageString.h"

namespace kit {

class TFontInfo;

class CWindowResources {
 public:
  CWindowResources();
  ~CWindowResources();
  CWindowResources(const CWindowResources&) = delete;
  CWindowResources& operator=(const CWindowResources&) = delete;

  // The process's module handle and the program directory (with a trailing '/').
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  static CDuiString GetInstancePath();
  // The variant of pictures this process prefers (for example pictures with
  // their texts in the reader's language, tagged by the program); empty: the
  // plain pictures. Set once, before windows are built.
  static void SetImageVariant(const CDuiString& variant);
  static const CDuiString& GetImageVariant();

  // Where layouts and images come from.
  void SetResourcePath(LPCTSTR path);  // relative paths are taken from the program directory
  const CDuiString& GetResourcePath() const { return m_sResourcePath; }
  void SetResourceZip(LPCTSTR zipName);
  const CDuiString& GetResourceZip() const { return m_sResourceZip; }
  void SetResourceType(UILIB_RESOURCETYPE type) { m_resourceType = type; }
  UILIB_RESOURCETYPE GetResourceType() const { return m_resourceType; }
  // Reads a layout or picture by name and resource type (empty type = a file).
  bool LoadResource(const CDuiString& name, const CDuiString& type, std::string& bytes) const;

  // Fonts. Id -1 is the default font.
  void AddFont(int id, LPCTSTR name, int size, bool bold, bool underline, bool italic, bool isDefault = false);
  void SetDefaultFont(LPCTSTR name, int size, bool bold, bool underline, bool italic);
  const TFontInfo* GetFont(int id) const;
  DWORD GetDefaultFontColor() const { return m_dwDefaultFontColor; }
  void SetDefaultFontColor(DWORD color) { m_dwDefaultFontColor = color; }
  DWORD GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
  void SetDefaultDisabledColor(DWORD color) { m_dwDefaultDisabledColor = color; }

  // Images, decoded once per window and kept within a byte budget, the least
  // recently used going first. A picture file is decoded again once it changes
  // on disk (time or size); a failed one is tried again when its file appears or changes.
  ImagePtr GetImageEx(const CDuiString& file, const CDuiString& restype = CDuiString(), DWORD mask = 0);
  // The picture for a window drawn at `scale` device pixels per layout pixel:
  // a compiled picture registered also as "<restype>@2x" (drawn at twice its
  // size) comes in that form at scale 2 and more, with the layout size of the
  // plain one; everything else as GetImageEx gives it. With an image variant
  // set (SetImageVariant), a compiled picture registered also as
  // "<restype>@<variant>" (and "<restype>@<variant>@2x") and a picture file
  // "<variant>/<file>" beside the plain one come first.
  ImagePtr GetImageForScale(const CDuiString& file, const CDuiString& restype, DWORD mask, int scale);
  const TDrawInfo& GetDrawInfo(const wchar_t* imageString);
  void RemoveAllImages();
  // Drops one picture (every mask of it); the next paint reads it again.
  void RemoveImage(const CDuiString& file, const CDuiString& restype = CDuiString());
  static constexpr size_t kDefaultImageBudget = 64u << 20;
  void SetImageCacheBudget(size_t bytes);
  size_t GetImageCacheBudget() const { return m_imageBudget; }
  size_t GetImageCacheBytes() const { return m_imageBytes; }
  size_t GetImageCacheCount() const { return m_images.size(); }

 private:
  // What identifies the current content of a picture: time and size of its file.
  std::string ImageStamp(const CDuiString& file, const CDuiString& restype) const;
  void EvictImages();
  // Whether `file` exists as a compiled picture of `restype` (empty: a picture file); remembered.
  bool HasImage(const CDuiString& file, const CDuiString& restype);

  CDuiString m_sResourcePath;
  CDuiString m_sResourceZip;
  UILIB_RESOURCETYPE m_resourceType = UILIB_FILE;

  std::map<int, std::unique_ptr<TFontInfo>> m_fonts;
  std::unique_ptr<TFontInfo> m_defaultFont;
  DWORD m_dwDefaultFontColor = 0xFF000000;
  DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
  struct CachedImage {
    ImagePtr image;  // null remembers a failure (logged once per content)
    std::string stamp;
    size_t bytes = 0;
    std::list<std::wstring>::iterator lru;
  };
  std::unordered_map<std::wstring, CachedImage> m_images;
  std::unordered_map<std::wstring, bool> m_hasImage;  // "<restype>|<file>": that picture exists
  std::list<std::wstring> m_imageLru;                 // most recently used first
  size_t m_imageBytes = 0;
  size_t m_imageBudget = kDefaultImageBudget;
  std::unordered_map<std::wstring, TDrawInfo> m_drawInfos;
};

}  // namespace kit
