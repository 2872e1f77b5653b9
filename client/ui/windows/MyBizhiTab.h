// CMyBizhiTab: the main window's "my wallpapers" page: favourites, pictures
// set by hand, pictures of the automatic change and the user's own pictures,
// each a folder shown as rows of four thumbnails (layout 136) with delete,
// keep and set. Every list is rebuilt from a fresh folder scan.
#pragma once
#include <string>
#include <vector>

#include "main/MainUI.h"

namespace lumora {

class CMyBizhiTab : public IMyBizhiTab, private kit::IDialogBuilderCallback {
 public:
  static constexpr int kRowLayout = 136;
  static constexpr int kSlotsPerRow = 4;
  // The open-file dialog's buffer: folder and names together must fit in it.
  static constexpr size_t kSelectionLimit = 260;

  explicit CMyBizhiTab(CMainUI& main);

  void OnOpen() override;
  void Notify(kit::TNotifyUI& msg) override;
  void OnFileFound(const std::wstring& path, int requestCode) override;
  void OnFolderEmpty(const std::wstring& folder, int requestCode) override;

  // Shows collection page 0..3 (favourites, by hand, automatic, local).
  void ShowCollection(int page);
  int CurrentPage() const;
  // The list of a page ("mslist", "sclist", "aclist", "llist").
  kit::CListUI* List(int page);
  // Whether the files a dialog returned fit its 260-character buffer (folder, NUL, names each with NUL, NUL).
  static bool SelectionFits(const std::vector<std::wstring>& files);
  // Whether the file starts like a JPEG, PNG or BMP picture whose header reads
  // and whose size the windows can show (not over the kit's limit).
  static bool LooksLikePicture(const std::wstring& path);

 private:
  struct Collection {
    const wchar_t* option;
    const wchar_t* list;
    int scanCode;
    const wchar_t* question;
    const wchar_t* failure;
  };
  static const Collection kCollections[4];

  kit::CControlUI* CreateControl(kit::LPCTSTR pstrClass) override;
  std::wstring Folder(int page) const;
  void Rescan(int page);
  void AddFound(int page, const std::wstring& path);
  void DeleteOne(kit::CControlUI* button);
  void SetOne(kit::CControlUI* button);
  void KeepOne(kit::CControlUI* button);
  void DeleteAll();
  void AddLocal();
  static void ShowKeptLook(kit::CControlUI* button);
  int Message(const std::wstring& text, const std::wstring& link = L"");

  CMainUI& m_main;
};

}  // namespace lumora
