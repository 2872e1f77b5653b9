// The core operations the automatic and quick change use. CCoreChangeHost
// forwards to the modules; the windows drive the algorithms through it.
#pragma once
#include <set>
#include <string>

#include "core/Records.h"

namespace lumora {

// Declares the set of core operations that CAutoChange calls through its IChangeHost pointer, plus
// CCoreChangeHost, which holds a CCoreModule pointer; any other implementation of the interface
// can stand in for the core.
class CCoreModule;

// Every member is pure virtual, so a host must implement all eighteen operations.
class IChangeHost {
 public:
  // Virtual, so a host can be deleted through an IChangeHost pointer.
  virtual ~IChangeHost() = default;
  virtual std::set<int> FlClasses() = 0;
  virtual int AutoChangeTime() = 0;
  // Takes a slider position from 0 to 9, not milliseconds; CAutoChange::IntervalMs turns positions
  // into times.
  virtual void SetAutoChangeTime(int position) = 0;
  virtual void SetAutoChange(bool on) = 0;
  virtual int PickRandomClass() = 0;
  virtual bool IsSubClass(int id) = 0;
  virtual lumora_subclass_struct GetSubClass(int id) = 0;
  // Same parameters as CHttpModule::RequestWallpapers; subClassId -1 asks for no sub-category, as
  // the bench's call does.
  virtual void RequestWallpapers(int classId, const std::wstring& word, int requestCode, int subClassId, int start,
                                 int count) = 0;
  // Same parameters as CDownloaderModule::Download.
  virtual void Download(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName, int id,
                        int requestCode) = 0;
  virtual void PickRandomFile(const std::wstring& folder, int requestCode) = 0;
  virtual bool SetWallpaper(const std::wstring& path) = 0;
  virtual void SetWallpaperAsync(const std::wstring& path) = 0;
  virtual std::wstring SelectPictureUrl(const lumora_bizhi_struct& record) = 0;
  // Takes the interval in milliseconds, unlike SetAutoChangeTime's position.
  virtual void ReportAutoChange(int intervalMs, int classId) = 0;
  virtual std::wstring StoredPath() = 0;
  virtual std::wstring LocalPath() = 0;
  virtual std::wstring ChangePath() = 0;
  virtual std::wstring AutoChangePath() = 0;
};

class CCoreChangeHost : public IChangeHost {
 public:
  // The raw pointer does not keep the core alive, so the core must outlive this host.
  explicit CCoreChangeHost(CCoreModule* core) : core_(core) {}
  std::set<int> FlClasses() override;
  int AutoChangeTime() override;
  void SetAutoChangeTime(int position) override;
  void SetAutoChange(bool on) override;
  int PickRandomClass() override;
  bool IsSubClass(int id) override;
  lumora_subclass_struct GetSubClass(int id) override;
  void RequestWallpapers(int classId, const std::wstring& word, int requestCode, int subClassId, int start,
                         int count) override;
  void Download(const std::wstring& url, const std::wstring& folder, const std::wstring& fileName, int id,
                int requestCode) override;
  void PickRandomFile(const std::wstring& folder, int requestCode) override;
  bool SetWallpaper(const std::wstring& path) override;
  void SetWallpaperAsync(const std::wstring& path) override;
  std::wstring SelectPictureUrl(const lumora_bizhi_struct& record) override;
  void ReportAutoChange(int intervalMs, int classId) override;
  std::wstring StoredPath() override;
  std::wstring LocalPath() override;
  std::wstring ChangePath() override;
  std::wstring AutoChangePath() override;

 protected:
  // Protected so that derived hosts can reach the modules too.
  CCoreModule* core_;
};

}  // namespace lumora
