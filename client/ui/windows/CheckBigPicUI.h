// CCheckBigPicUI: the preview (layout 215, class "CHECKBIGPICUI"): one
// wallpaper of a library list at full size over the work area, a strip of ten
// thumbnails of its page, arrows that step through the list page by page
// (request code 5006), a loading bar for big pictures still downloading, and
// keep, save and set. Run modally by the main window.
#pragma once
#include <boost/signals2.hpp>
#include <string>
#include <vector>

#include "core/Records.h"
#include "base/WindowImplBaseEx.h"
#include "base/DownloadRequests.h"
#include "base/WindowLife.h"

namespace lumora {

class CProgress;

class CCheckBigPicUI : public WindowImplBaseEx {
 public:
  static constexpr const wchar_t* kClassName = L"CHECKBIGPICUI";
  static constexpr int kLayoutId = 215;
  static constexpr kit::UINT_PTR kLoadingTimer = 1;
  static constexpr int kLoadingTickMs = 500;
  static constexpr int kPageSize = 10;
  static constexpr int kSetSuccessSeconds = 3;

  CCheckBigPicUI(int recordId, int total, int start, int classId, int subClassId);
  ~CCheckBigPicUI() override;

  // Runs the preview modally over parent; returns the close result.
  UINT ShowPreview(HWND parent);
  // True while no preview exists (results still queued for a closed one are dropped).
  static bool PreviewClosed();

  void Next();
  void Previous();
  int CurrentId() const { return m_currentId; }
  int Start() const { return m_start; }
  bool LoadingShown() const;
  kit::CPaintManagerUI& PaintManager() { return m_PaintManager; }

  void Notify(kit::TNotifyUI& msg) override;

 protected:
  void InitWindow() override;
  void OnTimer(kit::UINT_PTR id) override;

 private:
  // Thumbnail i (0..9) of set 0 ("small1".."small10") or set 1 ("small11".."small20").
  kit::COptionUI* Thumb(int set, int i);
  kit::CControlUI* Big(int i);
  int ShownSet();
  void FillStrip(const std::vector<lumora_bizhi_struct>& records, int keyId);
  void ShowRecord(int id);
  // The big picture's address: the offered "full" picture on a window drawn
  // at scale 1; at scale 2 and more the one chosen for the monitor's device
  // pixels, so the preview is not a smaller picture scaled up.
  std::wstring BigPictureUrl(const lumora_bizhi_struct& record) const;
  void Step(int delta);
  void RequestPage();
  void EnableArrows(bool enable);

  void ShowLoading();
  void HideLoading();
  void PlaceLoading();
  void OnLoadingTick();

  void OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int code);
  // Download results, each for the request that asked.
  void OnThumbnail(int id, const std::wstring& path);
  void OnBigPicture(int id, bool failed, const std::wstring& path);
  void OnKept(int id);
  void OnRequestError(int code);

  // The picture of a record that fits the screen, and whether the wallpaper folder has it.
  struct ActionPicture {
    std::wstring url, name, folder, file;
    bool cached = false;
  };
  static bool FindActionPicture(int id, ActionPicture* picture);
  void SetAsWallpaper(int id);
  void ApplyWallpaper(const std::wstring& file);
  void SaveLocal(int id);
  void CopyToLocal(const std::wstring& file);
  void Keep(int id);
  void ShowKeptLook(bool kept);
  int Message(const std::wstring& text, const std::wstring& link = L"", int countdown = 0);

  int m_recordId;
  int m_total;
  int m_start;
  int m_classId;
  int m_subClassId;
  int m_currentId = 0;
  int m_pageDirection = 0;  // +1 / -1 while a page request runs
  kit::CLabelUI* m_loadingLabel = nullptr;
  CProgress* m_loadingBar = nullptr;
  WindowLife m_life{this};
  DownloadRequests m_downloads;
  std::vector<boost::signals2::scoped_connection> m_connections;
};

}  // namespace lumora
