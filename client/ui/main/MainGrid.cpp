/*
 * Keeps the wallpaper grid as one ClassPages entry per list id, holding its tab positions, list
 * control, page total, and maps from page start to planned holder, built page and arrival. Pages
 * arrive through an HTTP signal posted back to the window. The first reply fixes the total and
 * adds a fixed-height holder per page, and each page is built from a layout on demand. Pages are
 * filled with thumbnails from disk or by download. Scrolling requests missing pages using
 * m_selection, which the class bar also writes. The tips and the set and keep buttons act on the
 * record id stored in each control's user data.
 */
#include "main/MainGrid.h"

#include <chrono>

#include "base/DownloadRequests.h"
#include "controls/AnimationPicUI.h"
#include "controls/ListExUI.h"
#include "controls/TabLayoutExUI.h"
#include "core/Companion.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/FileUtil.h"
#include "core/HttpModule.h"
#include "core/KernelModule.h"
#include "core/PictureUrl.h"
#include "main/MainUI.h"
#include "tips/ScrollTipUI.h"
#include "platform/i18n.h"

namespace lumora {

using kit::CControlUI;

namespace {

CCoreModule* Core() { return CCoreModule::Instance().get(); }

constexpr const wchar_t* kKeptLook = L"res='152' restype='png' source='32,0,48,13'";

// Milliseconds on the process clock.
DWORD ProcessClockMs() {
  // The start time is fixed by the first call, so times count from then. Unsigned subtraction in
  // OnPageChanged still gives the right gap when the DWORD wraps once.
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

CMainGrid::CMainGrid(CMainUI& window, DownloadRequests& downloads, WindowLife::Poster poster)
    : m_window(window), m_downloads(downloads) {
  CCoreModule* core = Core();
  if (!core) return;
  m_connections.emplace_back(core->GetHttp()->ConnectWallpaperPage(
      [this, poster = std::move(poster)](std::vector<lumora_bizhi_struct> records, int total, int start, int classId,
                                         int subClassId, int code) {
        // Only grid pages are handled here, and replies with any other code are dropped.
        if (code != kReqGridPage) return;
        poster.Post([this, records = std::move(records), total, start, classId, subClassId] {
          OnWallpaperPage(records, total, start, classId, subClassId, false);
        });
      }));
}

CMainGrid::~CMainGrid() { DestroyPageTip(); }

void CMainGrid::Bind() {
  for (const wchar_t* name : {L"stored", L"stored1"}) {
    m_window.BindNotify(name, L"mouseenter", [this](kit::TNotifyUI msg) { ShowHoverTip(msg.pSender, true); });
    m_window.BindNotify(name, L"mouseleave", [this](kit::TNotifyUI) { CloseHoverTip(); });
  }
  for (const wchar_t* name : {L"setbz", L"setbz1"}) {
    m_window.BindNotify(name, L"mouseenter", [this](kit::TNotifyUI msg) { ShowHoverTip(msg.pSender, false); });
    m_window.BindNotify(name, L"mouseleave", [this](kit::TNotifyUI) { CloseHoverTip(); });
  }
  m_window.BindNotify(L"setbz", L"click", [this](kit::TNotifyUI msg) { SetWallpaper(msg.pSender); });
  m_window.BindNotify(L"stored", L"click", [this](kit::TNotifyUI msg) { Keep(msg.pSender); });
  m_window.BindNotify(L"pic", L"click",
                      [this](kit::TNotifyUI msg) { OpenPreview(CMainUI::IdOf(msg.pSender->GetUserData())); });
  m_window.BindNotify(L"bzlist", L"pagechanged", [this](kit::TNotifyUI msg) { OnPageChanged(msg, false); });
  m_window.BindNotify(L"searchlist", L"pagechanged", [this](kit::TNotifyUI msg) { OnPageChanged(msg, true); });
  for (const wchar_t* name : {L"bzlist", L"searchlist"}) {
    m_window.BindNotify(name, L"scrollenter", [this](kit::TNotifyUI msg) {
      auto* list = dynamic_cast<CListExUI*>(msg.pSender);
      const ClassPages* pages = list ? FindPages(CMainUI::IdOf(list->GetUserData())) : nullptr;
      // The page count rounds up, so a partial last page still counts: with a page size of 20, 45
      // records give 3 pages.
      if (pages) ShowPageTip(list, list->GetCurrentPage(), (pages->total + kPageSize - 1) / kPageSize);
    });
  }
}

void CMainGrid::CreatePageTip() {
  m_pageTip = new CScrollTipUI(CScrollTipUI::kPageTipImage);
  m_pageTip->CreateTip(m_window.m_hWnd);
}

void CMainGrid::DestroyPageTip() {
  // The tip's window is destroyed before its object is deleted. Unlike the hover tips, the page
  // tip is not set to delete itself.
  if (m_pageTip && kit::IsWindow(m_pageTip->GetHWND())) kit::DestroyWindow(m_pageTip->GetHWND());
  delete m_pageTip;
  m_pageTip = nullptr;
}

ClassPages& CMainGrid::AddList(int id) {
  ClassPages& entry = m_pages[id];
  // Re-adding an id resets its entry, which drops its total and all of its page maps.
  entry = ClassPages();
  return entry;
}

const ClassPages* CMainGrid::FindPages(int id) const {
  auto it = m_pages.find(id);
  return it == m_pages.end() ? nullptr : &it->second;
}

ClassPages* CMainGrid::FindPages(int id) {
  auto it = m_pages.find(id);
  return it == m_pages.end() ? nullptr : &it->second;
}

void CMainGrid::ClearLists() {
  m_pages.clear();
  m_gridPictures.clear();
  m_pendingFavourites.clear();
}

ClassPages* CMainGrid::ResetSearchList(const std::wstring& keyword) {
  m_searchKeyword = keyword;
  // Search shares m_selection, so the class id becomes the search id with no sub-class.
  m_selection.classId = kSearchClassId;
  m_selection.subClassId = -1;
  auto* list = m_window.FindControlAs<CListExUI>(L"searchlist");
  if (!list) return nullptr;
  list->RemoveAll();
  list->SetUserData(std::to_wstring(kSearchClassId).c_str());
  ClassPages& pages = AddList(kSearchClassId);
  pages.outerTab = m_window.FindControlAs<CTabLayoutExUI>(L"searchtab");
  // The search list sits directly in searchtab, so both tab pointers refer to that one control.
  pages.innerTab = pages.outerTab;
  pages.list = list;
  m_searchPictures.clear();
  return &pages;
}

void CMainGrid::SlideTo(ClassPages& pages) {
  // This slides the class page into view and then the list within it, so both tab pointers must be
  // set.
  pages.outerTab->SelectItemAnimated(pages.outerIndex, 1, false);
  pages.innerTab->SelectItemAnimated(pages.innerIndex, 1, false);
}

void CMainGrid::RequestFirstPage() {
  if (Core())
    Core()->GetHttp()->RequestWallpapers(m_selection.classId, m_selection.filterWord, kReqGridPage,
                                         m_selection.subClassId, 0, kPageSize);
}

void CMainGrid::ShowCurrentPage(ClassPages& pages) {
  pages.list->GetBodyEx()->LayoutPages(pages.list->GetCurrentPage());
}

void CMainGrid::OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int total, int start, int classId,
                                int subClassId, bool search) {
  if (total < 1 || records.empty()) return;
  // Pages are filed under the sub-class when one was requested and under the class otherwise.
  // Replies for lists that no longer exist are dropped.
  auto it = m_pages.find(subClassId == -1 ? classId : subClassId);
  if (it == m_pages.end()) return;
  ClassPages& pages = it->second;
  if (Core()) Core()->GetData()->StoreWallpapers(records);
  // Marking the start as arrived stops OnPageChanged from requesting it again.
  pages.arrived[start] = true;
  // The first reply for a list sets its total and reserves room for every page at once, so the
  // scroll range covers the whole result.
  if (pages.total < 1) {
    pages.total = total;
    const int pageHeight = pages.list->GetBodyEx()->PageHeight();
    const int listHeight = pageHeight > 0 ? pageHeight : kDefaultPageHeight;
    const int pageCount = (total + kPageSize - 1) / kPageSize;
    for (int i = 0; i < pageCount; ++i) {
      auto* holder = new kit::CVerticalLayoutUI();
      holder->SetFixedHeight(listHeight);
      pages.list->Add(holder);
      // Pages cycle through three layouts, and each plan is keyed by its first record's index.
      // With a page size of 20, the plans sit at 0, 20, 40 and so on.
      pages.plan[i * kPageSize] = {kPageLayouts[i % 3], holder};
    }
    // Page 0 is built and laid out immediately, even when this reply is for a later start.
    BuildPage(pages, 0);
    pages.list->GetBodyEx()->LayoutPages(0);
  }
  auto built = pages.built.find(start);
  // A later start is built only if it was planned. A start without a plan is never built, so
  // FillPage finds nothing for it and returns.
  if (built == pages.built.end() && pages.plan.count(start)) BuildPage(pages, start);
  FillPage(pages, start, records, search);
  // New pages are placed outside the layout pass: repaint the grid.
  pages.list->NeedUpdate();
  kit::InvalidateRect(m_window.m_hWnd, nullptr);
}

// The layout is created into the planned holder. The method returns the built page, or null when
// there is no plan or the build fails.
CControlUI* CMainGrid::BuildPage(ClassPages& pages, int start) {
  auto plan = pages.plan.find(start);
  if (plan == pages.plan.end()) return nullptr;
  kit::CDialogBuilder builder;
  CControlUI* page =
      builder.Create(plan->second.first, L"XML", &m_window, &m_window.m_PaintManager, plan->second.second);
  if (page) pages.built[start] = page;
  return page;
}

void CMainGrid::FillPage(ClassPages& pages, int start, const std::vector<lumora_bizhi_struct>& records, bool search) {
  auto built = pages.built.find(start);
  if (built == pages.built.end() || !Core()) return;
  kit::CPaintManagerUI& pm = m_window.m_PaintManager;
  CControlUI* page = built->second;
  CConfigModule* config = Core()->GetConfig();
  const std::wstring smallPath = config->GetSmallPath();
  const std::wstring storedPath = config->GetStoredPath();
  // At most one page of records is used, and they go into the layout's slots "container1",
  // "container2" and so on.
  const size_t count = std::min<size_t>(records.size(), kPageSize);
  for (size_t j = 0; j < count; ++j) {
    const lumora_bizhi_struct& record = records[j];
    CControlUI* container = pm.FindSubControlByName(page, (L"container" + std::to_wstring(j + 1)).c_str());
    if (!container) continue;
    auto* pic = dynamic_cast<CAnimationPicUI*>(pm.FindSubControlByName(container, L"pic"));
    CControlUI* setbz = pm.FindSubControlByName(container, L"setbz");
    CControlUI* strip = pm.FindSubControlByName(container, L"horizontal");
    CControlUI* stored = pm.FindSubControlByName(container, L"stored");
    const std::wstring id = std::to_wstring(record.id);
    // Every control in the cell carries the record id, which the click and hover handlers read
    // back.
    for (CControlUI* c : {static_cast<CControlUI*>(pic), setbz, strip, stored})
      if (c) c->SetUserData(id.c_str());
    if (!pic) continue;
    (search ? m_searchPictures : m_gridPictures)[record.id] = pic;
    const std::wstring favourite = CMainUI::FileNameOf(SelectPictureUrl(record));
    // The keep button shows its kept look when the full picture is already in the collection
    // folder.
    if (stored && !favourite.empty() && FileExists(storedPath + L"/" + favourite)) ShowKeptLook(stored);
    // Decoded for the window's device pixels: the larger picture at scale 2.
    const std::wstring thumbUrl = SelectGridPictureUrl(record, kit::GetWindowScaleFactor(m_window.m_hWnd));
    const std::wstring thumb = CMainUI::FileNameOf(thumbUrl);
    if (thumb.empty()) continue;
    if (FileExists(smallPath + L"/" + thumb)) {
      pic->StartGrow((smallPath + L"/" + thumb).c_str());
      pic->SetEnabled(true);
    } else {
      const int recordId = record.id;
      // The callback captures the record id rather than the control, so OnThumbnail can first
      // check that the picture is still listed.
      m_downloads.Download(thumbUrl, smallPath, thumb, recordId, search ? kReqSearchPicture : kReqGridPicture,
                           [this, recordId, search](bool failed, const std::wstring& localPath) {
                             OnThumbnail(recordId, search, failed, localPath);
                           });
    }
  }
}

void CMainGrid::OnThumbnail(int id, bool search, bool failed, const std::wstring& localPath) {
  if (failed) return;
  // A new class list or search may have replaced the picture meanwhile.
  auto& pictures = search ? m_searchPictures : m_gridPictures;
  auto it = pictures.find(id);
  if (it == pictures.end()) return;
  it->second->StartGrow(localPath.c_str());
  it->second->SetEnabled(true);
}

void CMainGrid::OnPageChanged(kit::TNotifyUI& msg, bool search) {
  auto* list = dynamic_cast<CListExUI*>(msg.pSender);
  if (!list || !Core()) return;
  const int id = search ? kSearchClassId : CMainUI::IdOf(list->GetUserData());
  auto it = m_pages.find(id);
  if (it == m_pages.end()) return;
  ClassPages& pages = it->second;
  const int height = list->GetBodyEx()->PageHeight();
  // The page index is the scroll offset divided by one page's height: at 600 px per page, an
  // offset of 1300 gives page 2.
  const int page = height > 0 ? list->GetScrollPos().cy / height : 0;
  const int start = page * kPageSize;
  ShowPageTip(list, page, (pages.total + kPageSize - 1) / kPageSize);
  if (!list->IsUserPaged()) {
    // Dragging the thumb asks for at most one page per 400 ms.
    const DWORD now = ProcessClockMs();
    // The time is stored even when the request is skipped. A steady drag therefore keeps pushing
    // the window back, and only a pause of kDragPageGapMs lets a request through.
    const DWORD previous = m_lastDragPageMs;
    m_lastDragPageMs = now;
    if (now - previous < static_cast<DWORD>(kDragPageGapMs)) return;
  }
  // Pages already loaded need no request, and a page that cannot be built is not requested either.
  if (pages.arrived.count(start)) return;
  if (!pages.built.count(start) && !BuildPage(pages, start)) return;
  list->GetBodyEx()->LayoutPages(page);
  if (search) {
    Core()->GetHttp()->RequestWallpapers(kSearchClassId, m_searchKeyword, kReqSearchPage, -1, start, kPageSize);
  } else {
    // Only grid requests record their start; OpenPreview passes it on.
    m_selection.start = start;
    Core()->GetHttp()->RequestWallpapers(m_selection.classId, m_selection.filterWord, kReqGridPage,
                                         m_selection.subClassId, start, kPageSize);
  }
}

void CMainGrid::ShowPageTip(CListExUI* list, int page, int pageCount) {
  // The text is kept even when the tip window is missing, and it is 1-based: page 0 of 3 reads
  // "1/3".
  m_lastPageTip = std::to_wstring(page + 1) + L"/" + std::to_wstring(pageCount);
  if (!m_pageTip || !kit::IsWindow(m_pageTip->GetHWND()) || !list) return;
  m_pageTip->SetTip(m_lastPageTip.c_str());
  // Left of the scroll bar's thumb.
  kit::CScrollBarUI* bar = list->GetList() ? list->GetList()->GetVerticalScrollBar() : nullptr;
  RECT thumb = bar ? bar->GetThumbRect() : list->GetPos();
  POINT pt{thumb.left, thumb.top};
  kit::ClientToScreen(m_window.m_hWnd, &pt);
  RECT tip{0, 0, 0, 0};
  kit::GetWindowRect(m_pageTip->GetHWND(), &tip);
  // The tip's right edge is placed 10 px left of the thumb, level with the thumb's top.
  m_pageTip->ShowAt(pt.x - (tip.right - tip.left) - 10, pt.y);
  m_pageTip->StartHideCountdown();
}

void CMainGrid::ShowHoverTip(CControlUI* button, bool favourite) {
  if (!button) return;
  // Any open hover tip is closed first, so at most one hover tip shows at a time.
  CloseHoverTip();
  auto* tip = new CScrollTipUI(favourite ? CScrollTipUI::kFavouriteTipImage : CScrollTipUI::kSetWallpaperTipImage);
  tip->SetDeleteOnFinalMessage(true);
  // The tip normally deletes itself on its final message, but a failed create produces none, so it
  // is deleted here.
  if (!tip->CreateTip(m_window.m_hWnd)) {
    delete tip;
    return;
  }
  RECT rc = button->GetPos();
  POINT topLeft{rc.left, rc.top}, bottomRight{rc.right, rc.bottom};
  kit::ClientToScreen(m_window.m_hWnd, &topLeft);
  kit::ClientToScreen(m_window.m_hWnd, &bottomRight);
  RECT size{0, 0, 0, 0};
  kit::GetWindowRect(tip->GetHWND(), &size);
  const int width = size.right - size.left;
  // Keep tips sit 6 px right of the button and set-wallpaper tips 6 px left of it. Each tip's top
  // is 10 px above the button's vertical middle.
  const int x = favourite ? bottomRight.x + 6 : topLeft.x - width - 6;
  tip->ShowAt(x, (topLeft.y + bottomRight.y) / 2 - 10);
}

void CMainGrid::CloseHoverTip() {
  WindowImplBaseEx* tip = WindowImplBaseEx::FindWindowByClass(L"ScrollTipUI");
  // Tips are found by window class, and the page tip, which shares that class, is skipped so it
  // stays open.
  if (tip && tip != m_pageTip && kit::IsWindow(tip->GetHWND())) tip->Close();
}

void CMainGrid::ShowKeptLook(CControlUI* button) {
  auto* b = dynamic_cast<kit::CButtonUI*>(button);
  if (!b) return;
  b->SetNormalImage(kKeptLook);
  b->SetHotImage(kKeptLook);
  b->SetPushedImage(kKeptLook);
}

void CMainGrid::SetWallpaper(CControlUI* sender) {
  if (!Core()) return;
  const int id = CMainUI::IdOf(sender->GetUserData());
  const lumora_bizhi_struct record = Core()->GetData()->GetWallpaper(id);
  const std::wstring url = SelectPictureUrl(record);
  const std::wstring name = CMainUI::FileNameOf(url);
  if (name.empty()) return;
  const std::wstring bizhi = Core()->GetConfig()->GetBizhiPath();
  // A picture already in the wallpaper folder is set at once; otherwise it is downloaded and set
  // from the callback.
  if (FileExists(bizhi + L"/" + name)) {
    SetWallpaperWithRetry(bizhi + L"/" + name, Core()->GetConfig()->GetChangePath());
  } else {
    m_downloads.Download(url, bizhi, name, id, kReqGridSet, [this](bool failed, const std::wstring& localPath) {
      if (failed) {
        m_window.ShowMessage(_(L"壁纸下载信息出错啦!您可以重试一下"));
        return;
      }
      SetWallpaperWithRetry(localPath, Core() ? Core()->GetConfig()->GetChangePath() : L"");
    });
  }
  // Reported when asked, before a download has brought the picture.
  ReportWallpaperSet(id);
}

void CMainGrid::Keep(CControlUI* sender) {
  if (!Core()) return;
  const int id = CMainUI::IdOf(sender->GetUserData());
  const std::wstring url = SelectPictureUrl(Core()->GetData()->GetWallpaper(id));
  const std::wstring name = CMainUI::FileNameOf(url);
  if (name.empty()) return;
  const std::wstring bizhi = Core()->GetConfig()->GetBizhiPath();
  if (FileExists(bizhi + L"/" + name)) {
    if (CKernelModule::CopyToCollection(bizhi + L"/" + name, Core()->GetConfig()->GetStoredPath(), true))
      ShowKeptLook(sender);
    else m_window.ShowMessage(_(L"收藏壁纸错误啦!"));
    return;
  }
  // The button waits here during the download, and OnKept finds it again by record id.
  m_pendingFavourites[id] = sender;
  m_downloads.Download(url, bizhi, name, id, kReqGridKeep,
                       [this, id](bool failed, const std::wstring& localPath) { OnKept(id, failed, localPath); });
}

void CMainGrid::OnKept(int id, bool failed, const std::wstring& localPath) {
  // The button is gone when a new class list replaced the grid meanwhile.
  auto pending = m_pendingFavourites.find(id);
  CControlUI* button = pending == m_pendingFavourites.end() ? nullptr : pending->second;
  // The entry is erased before any check, so each download's button is used at most once.
  if (pending != m_pendingFavourites.end()) m_pendingFavourites.erase(pending);
  if (failed || !Core() || !CKernelModule::CopyToCollection(localPath, Core()->GetConfig()->GetStoredPath(), true)) {
    m_window.ShowMessage(_(L"收藏壁纸出错啦!"));
    return;
  }
  if (button) ShowKeptLook(button);
  else m_window.ShowMessage(_(L"收藏壁纸错误啦!"));
}

void CMainGrid::SetWallpaperWithRetry(const std::wstring& file, const std::wstring& copyFolder) {
  if (!Core()) return;
  for (;;) {
    if (Core()->GetKernel()->SetWallpaper(file)) {
      // After a successful set, a copy also goes to the change folder when one is given.
      if (!copyFolder.empty()) CKernelModule::CopyToCollection(file, copyFolder, true);
      return;
    }
    // The link (or Enter) tries again; closing the box gives up.
    if (m_window.ShowMessage(_(L"设置壁纸出错啦!"), _(L"请点击这里再试一次")) != 2) return;
  }
}

void CMainGrid::OpenPreview(int recordId) {
  // This uses the same key rule as OnWallpaperPage: the sub-class list when one is set, and the
  // class list otherwise.
  const int key = m_selection.subClassId == -1 ? m_selection.classId : m_selection.subClassId;
  auto it = m_pages.find(key);
  if (it == m_pages.end()) return;
  PreviewRequest request;
  request.recordId = recordId;
  request.total = it->second.total;
  request.start = m_selection.start;
  request.classId = m_selection.classId;
  request.subClassId = m_selection.subClassId;
  // Without an openPreview hook, clicking a picture does nothing.
  if (GetMainWindowHooks().openPreview) GetMainWindowHooks().openPreview(m_window, request);
}

}  // namespace lumora
