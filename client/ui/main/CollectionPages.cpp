/*
 * Wires the main window's library and collections pages together. The library button and the back
 * button slide "ttab" to page 0, and the collections button selects page 1 and tells the tab it
 * was opened. The collections tab's own options and buttons are forwarded to it. The tab exists
 * only after Create finds a hook; until then, every forwarded call does nothing.
 */
#include "main/CollectionPages.h"

#include "controls/TabLayoutExUI.h"
#include "main/MainUI.h"

namespace lumora {

namespace {

// The pages of "ttab".
constexpr int kLibraryPage = 0;
constexpr int kCollectionsPage = 1;

}  // namespace

CCollectionPages::CCollectionPages(CMainUI& window) : m_window(window) {}

CCollectionPages::~CCollectionPages() = default;

void CCollectionPages::Bind() {
  auto selectLibrary = [this](kit::TNotifyUI) {
    if (auto* ttab = m_window.FindControlAs<CTabLayoutExUI>(L"ttab")) ttab->SelectItemAnimated(kLibraryPage, 1, false);
  };
  m_window.BindNotify(L"bizhiku", L"selectchanged", selectLibrary);
  m_window.BindNotify(L"backbtn", L"click", selectLibrary);
  m_window.BindNotify(L"mybizhi", L"selectchanged", [this](kit::TNotifyUI) {
    // Unlike the return to the library, this page is selected without animation.
    if (auto* ttab = m_window.FindControlAs<kit::CTabLayoutUI>(L"ttab")) ttab->SelectItem(kCollectionsPage);
    if (m_tab) m_tab->OnOpen();
  });
  // The collections tab handles its own controls.
  auto toTab = [this](kit::TNotifyUI msg) {
    // The message is passed on unchanged, so the tab tells its controls apart itself.
    if (m_tab) m_tab->Notify(msg);
  };
  for (const wchar_t* name : {L"mystored", L"selfchange", L"autochange", L"local"})
    m_window.BindNotify(name, L"selectchanged", toTab);
  for (const wchar_t* name : {L"addlocal", L"clearbz", L"delete", L"setbz1", L"stored1"})
    m_window.BindNotify(name, L"click", toTab);
}

void CCollectionPages::Create() {
  // The hook is called only when it is set; without one, m_tab stays empty.
  if (GetMainWindowHooks().createMyBizhiTab) m_tab = GetMainWindowHooks().createMyBizhiTab(m_window);
}

void CCollectionPages::OnFileFound(const std::wstring& path, int requestCode) {
  if (m_tab) m_tab->OnFileFound(path, requestCode);
}

void CCollectionPages::OnFolderEmpty(const std::wstring& folder, int requestCode) {
  if (m_tab) m_tab->OnFolderEmpty(folder, requestCode);
}

}  // namespace lumora
