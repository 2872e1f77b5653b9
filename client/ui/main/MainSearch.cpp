/*
 * Runs the main window's search. Bind wires the "search" button, Enter in "edit" and the edit's
 * focus changes. Search reads the word, disables the button, labels "searchtext", asks the grid
 * for an emptied search list, slides the tabs to it and requests the first page with
 * kReqSearchPage. The constructor's connection keeps only pages with that code and posts them to
 * the UI thread. There OnWallpaperPage re-enables the button through ShowOutcome, picks the
 * results or nothing-found page, and hands the records to the grid as a search page. OnFailed
 * handles the window's failed search requests.
 */
#include "main/MainSearch.h"

#include "controls/TabLayoutExUI.h"
#include "core/CatalogueParser.h"
#include "core/CoreModule.h"
#include "core/HttpModule.h"
#include "main/MainGrid.h"
#include "main/MainUI.h"
#include "platform/i18n.h"

namespace lumora {

using kit::CControlUI;

namespace {

CCoreModule* Core() { return CCoreModule::Instance().get(); }

// The pages of "searchtab" and "ttab".
constexpr int kResultsPage = 0;
constexpr int kNothingFoundPage = 1;
constexpr int kSearchTabPage = 2;

}  // namespace

// The slot runs on the HTTP module's signalling thread, so only the code check happens there and
// the records move to the UI thread through the poster. Without a core no connection is made and
// search pages never arrive.
CMainSearch::CMainSearch(CMainUI& window, CMainGrid& grid, WindowLife::Poster poster) : m_window(window), m_grid(grid) {
  CCoreModule* core = Core();
  if (!core) return;
  m_connections.emplace_back(core->GetHttp()->ConnectWallpaperPage(
      [this, poster = std::move(poster)](std::vector<lumora_bizhi_struct> records, int total, int start, int classId,
                                         int subClassId, int code) {
        // Grid and automatic-change pages share this signal; their own connections take them.
        if (code != kReqSearchPage) return;
        poster.Post([this, records = std::move(records), total, start, classId, subClassId] {
          OnWallpaperPage(records, total, start, classId, subClassId);
        });
      }));
}

CMainSearch::~CMainSearch() = default;

void CMainSearch::Bind() {
  m_window.BindNotify(L"search", L"click", [this](kit::TNotifyUI) { Search(); });
  m_window.BindNotify(L"edit", L"return", [this](kit::TNotifyUI) { Search(); });
  m_window.BindNotify(L"edit", L"setfocus", [this](kit::TNotifyUI) {
    if (CControlUI* tip = m_window.FindControl(L"edittip")) tip->SetVisible(false);
  });
  m_window.BindNotify(L"edit", L"killfocus", [this](kit::TNotifyUI msg) {
    // The hint returns only when focus leaves an edit that is still empty.
    if (CControlUI* tip = m_window.FindControl(L"edittip")) tip->SetVisible(msg.pSender->GetText().IsEmpty());
  });
}

void CMainSearch::Search() {
  CControlUI* edit = m_window.FindControl(L"edit");
  if (!edit || !Core()) return;
  const std::wstring keyword = edit->GetText().GetData();
  if (keyword.empty()) {
    m_window.ShowMessage(_(L"搜索关键词不能为空!"));
    return;
  }
  // The button stays disabled until ShowOutcome or the error path of OnFailed enables it, so a
  // second search cannot start while one is pending.
  if (CControlUI* button = m_window.FindControl(L"search")) button->SetEnabled(false);
  if (CControlUI* text = m_window.FindControl(L"searchtext")) {
    const std::wstring label = platform::FillText(_(L"搜索: %s"), {keyword});
    text->SetText(label.c_str());
    // The label is as wide as its rendered text in font 1, plus 4 pixels.
    SIZE size = kit::CRenderEngine::GetTextSize(&m_window.m_PaintManager, label.c_str(), 1, kit::DT_SINGLELINE);
    text->SetFixedWidth(size.cx + 4);
  }
  // The old results are emptied first, so the new word's pages never mix with earlier thumbnails.
  ClassPages* pages = m_grid.ResetSearchList(keyword);
  if (!pages) return;
  if (pages->outerTab) pages->outerTab->SelectItemAnimated(kResultsPage, 1, false);
  if (auto* ttab = m_window.FindControlAs<CTabLayoutExUI>(L"ttab")) ttab->SelectItemAnimated(kSearchTabPage, 1, false);
  // First page of the word: no sub-class (-1), start 0, kPageSize records.
  Core()->GetHttp()->RequestWallpapers(kSearchClassId, keyword, kReqSearchPage, -1, 0, CMainGrid::kPageSize);
}

void CMainSearch::ShowOutcome(int page) {
  if (CControlUI* button = m_window.FindControl(L"search")) button->SetEnabled(true);
  if (auto* tab = m_window.FindControlAs<CTabLayoutExUI>(L"searchtab")) tab->SelectItemAnimated(page, 1, false);
}

void CMainSearch::OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int total, int start, int classId,
                                  int subClassId) {
  // An empty page shows the nothing-found page, yet the grid still receives it.
  ShowOutcome(records.empty() ? kNothingFoundPage : kResultsPage);
  m_grid.OnWallpaperPage(records, total, start, classId, subClassId, true);
}

void CMainSearch::OnFailed(const std::wstring& text) {
  // A word nothing matches is an answer, not a failure: the nothing-found page.
  if (text == kEmptyClassText) {
    ShowOutcome(kNothingFoundPage);
    return;
  }
  if (CControlUI* search = m_window.FindControl(L"search")) search->SetEnabled(true);
  m_window.ShowMessage(_(L"搜索壁纸信息出错啦!您可以重试一下"));
}

}  // namespace lumora
