// Main window: the paged grid (pages, thumbnails, set and keep), search,
// the page-number and hover tips, automatic change and local pictures.
#include <chrono>
#include <filesystem>

#include "core/Companion.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/FileUtil.h"
#include "core/HttpModule.h"
#include "core/KernelModule.h"
#include "core/PictureUrl.h"
#include "controls/AnimationPicUI.h"
#include "controls/ListExUI.h"
#include "controls/TabLayoutExUI.h"
#include "main/MainUI.h"
#include "platform/encoding.h"
#include "tips/ScrollTipUI.h"

namespace lumora {

using kit::CControlUI;
using kit::CDuiString;

namespace {

CCoreModule* Core() { return CCoreModule::Instance().get(); }

int ParseId(const CDuiString& text) { return std::wcstol(text.GetData(), nullptr, 10); }

constexpr const wchar_t* kKeptLook = L"res='152' restype='png' source='32,0,48,13'";
constexpr const wchar_t* kAutoStopLook = L"res='169' restype='png' source='138,0,207,14'";
const int kPageLayouts[3] = {132, 201, 202};

// Milliseconds on the process clock.
DWORD ProcessClockMs() {
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

void CMainUI::OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int total, int start, int classId,
                              int subClassId, int requestCode) {
  if (requestCode == kReqAutoPage) {
    m_autoChange.OnWallpaperPage(records, requestCode);
    return;
  }
  if (requestCode != kReqGridPage && requestCode != kReqSearchPage) return;
  const bool search = requestCode == kReqSearchPage;
  if (search) {
    if (CControlUI* button = FindControl(L"search")) button->SetEnabled(true);
    if (auto* tab = FindControlAs<CTabLayoutExUI>(L"searchtab"))
      tab->SelectItemAnimated(records.empty() ? 1 : 0, 1, false);
  }
  if (total < 1 || records.empty()) return;
  auto it = m_pages.find(subClassId == -1 ? classId : subClassId);
  if (it == m_pages.end()) return;
  ClassPages& pages = it->second;
  if (Core()) Core()->GetData()->StoreWallpapers(records);
  pages.arrived[start] = true;
  if (pages.total < 1) {
    pages.total = total;
    const int listHeight = pages.list->GetBodyEx()->PageHeight() > 0 ? pages.list->GetBodyEx()->PageHeight() : 531;
    const int pageCount = (total + kPageSize - 1) / kPageSize;
    for (int i = 0; i < pageCount; ++i) {
      auto* holder = new kit::CVerticalLayoutUI();
      holder->SetFixedHeight(listHeight);
      pages.list->Add(holder);
      pages.plan[i * kPageSize] = {kPageLayouts[i % 3], holder};
    }
    BuildPage(pages, 0);
    pages.list->GetBodyEx()->LayoutPages(0);
  }
  auto built = pages.built.find(start);
  if (built == pages.built.end() && pages.plan.count(start)) BuildPage(pages, start);
  FillPage(pages, start, records, search);
  // New pages are placed outside the layout pass: repaint the grid.
  pages.list->NeedUpdate();
  kit::InvalidateRect(m_hWnd, nullptr);
}

CControlUI* CMainUI::BuildPage(ClassPages& pages, int start) {
  auto plan = pages.plan.find(start);
  if (plan == pages.plan.end()) return nullptr;
  kit::CDialogBuilder builder;
  CControlUI* page = builder.Create(plan->second.first, L"XML", this, &m_PaintManager, plan->second.second);
  if (page) pages.built[start] = page;
  return page;
}

void CMainUI::FillPage(ClassPages& pages, int start, const std::vector<lumora_bizhi_struct>& records, bool search) {
  auto built = pages.built.find(start);
  if (built == pages.built.end() || !Core()) return;
  CControlUI* page = built->second;
  CConfigModule* config = Core()->GetConfig();
  const std::wstring smallPath = config->GetSmallPath();
  const std::wstring storedPath = config->GetStoredPath();
  const size_t count = std::min<size_t>(records.size(), kPageSize);
  for (size_t j = 0; j < count; ++j) {
    const lumora_bizhi_struct& record = records[j];
    CControlUI* container = m_PaintManager.FindSubControlByName(page, (L"container" + std::to_wstring(j + 1)).c_str());
    if (!container) continue;
    auto* pic = dynamic_cast<CAnimationPicUI*>(m_PaintManager.FindSubControlByName(container, L"pic"));
    CControlUI* setbz = m_PaintManager.FindSubControlByName(container, L"setbz");
    CControlUI* strip = m_PaintManager.FindSubControlByName(container, L"horizontal");
    CControlUI* stored = m_PaintManager.FindSubControlByName(container, L"stored");
    const std::wstring id = std::to_wstring(record.id);
    for (CControlUI* c : {static_cast<CControlUI*>(pic), setbz, strip, stored})
      if (c) c->SetUserData(id.c_str());
    if (!pic) continue;
    (search ? m_searchPictures : m_gridPictures)[record.id] = pic;
    const std::wstring favourite = FileNameOf(SelectPictureUrl(record));
    if (stored && !favourite.empty() && FileExists(storedPath + L"/" + favourite)) ShowKeptLook(stored);
    // Decoded for the window's device pixels: the larger picture at scale 2.
    const std::wstring thumbUrl = SelectGridPictureUrl(record, kit::GetWindowScaleFactor(m_hWnd));
    const std::wstring thumb = FileNameOf(thumbUrl);
    if (thumb.empty()) continue;
    if (FileExists(smallPath + L"/" + thumb)) {
      pic->StartGrow((smallPath + L"/" + thumb).c_str());
      pic->SetEnabled(true);
    } else {
      Core()->GetDownloader()->Download(thumbUrl, smallPath, thumb, record.id,
                                        search ? kReqSearchPicture : kReqGridPicture);
    }
  }
}

void CMainUI::OnDownloaded(int id, int failed, const std::wstring& localPath, int requestCode) {
  switch (requestCode) {
    case kReqGridPicture:
    case kReqSearchPicture: {
      if (failed) return;
      auto& pictures = requestCode == kReqGridPicture ? m_gridPictures : m_searchPictures;
      auto it = pictures.find(id);
      if (it == pictures.end()) return;
      it->second->StartGrow(localPath.c_str());
      it->second->SetEnabled(true);
      return;
    }
    case kReqGridSet:
      if (failed) {
        ShowMessage(L"壁纸下载信息出错啦!您可以重试一下");
        return;
      }
      SetWallpaperWithRetry(localPath, Core() ? Core()->GetConfig()->GetChangePath() : L"");
      return;
    case kReqGridKeep: {
      auto pending = m_pendingFavourites.find(id);
      CControlUI* button = pending == m_pendingFavourites.end() ? nullptr : pending->second;
      if (pending != m_pendingFavourites.end()) m_pendingFavourites.erase(pending);
      if (failed || !Core() ||
          !CKernelModule::CopyToCollection(localPath, Core()->GetConfig()->GetStoredPath(), true)) {
        ShowMessage(L"收藏壁纸出错啦!");
        return;
      }
      if (button) ShowKeptLook(button);
      else ShowMessage(L"收藏壁纸错误啦!");
      return;
    }
    case kReqAutoPicture: m_autoChange.OnDownloaded(failed, localPath, requestCode); return;
    default: return;
  }
}

void CMainUI::OnPageChanged(kit::TNotifyUI& msg, bool search) {
  auto* list = dynamic_cast<CListExUI*>(msg.pSender);
  if (!list || !Core()) return;
  const int id = search ? kSearchClassId : ParseId(list->GetUserData());
  auto it = m_pages.find(id);
  if (it == m_pages.end()) return;
  ClassPages& pages = it->second;
  const int height = list->GetBodyEx()->PageHeight();
  const int page = height > 0 ? list->GetScrollPos().cy / height : 0;
  const int start = page * kPageSize;
  ShowPageTip(list, page, (pages.total + kPageSize - 1) / kPageSize);
  if (!list->IsUserPaged()) {
    // Dragging the thumb asks for at most one page per 400 ms.
    const DWORD now = ProcessClockMs();
    const DWORD previous = m_lastDragPageMs;
    m_lastDragPageMs = now;
    if (now - previous < static_cast<DWORD>(kDragPageGapMs)) return;
  }
  if (pages.arrived.count(start)) return;
  if (!pages.built.count(start) && !BuildPage(pages, start)) return;
  list->GetBodyEx()->LayoutPages(page);
  if (search) {
    Core()->GetHttp()->RequestWallpapers(kSearchClassId, m_searchKeyword, kReqSearchPage, -1, start, kPageSize);
  } else {
    m_currentStart = start;
    Core()->GetHttp()->RequestWallpapers(m_currentClass, m_filterWord, kReqGridPage, m_currentSubClass, start,
                                         kPageSize);
  }
}

void CMainUI::ShowPageTip(CListExUI* list, int page, int pageCount) {
  m_lastPageTip = std::to_wstring(page + 1) + L"/" + std::to_wstring(pageCount);
  if (!m_pageTip || !kit::IsWindow(m_pageTip->GetHWND()) || !list) return;
  m_pageTip->SetTip(m_lastPageTip.c_str());
  // Left of the scroll bar's thumb.
  kit::CScrollBarUI* bar = list->GetList() ? list->GetList()->GetVerticalScrollBar() : nullptr;
  RECT thumb = bar ? bar->GetThumbRect() : list->GetPos();
  POINT pt{thumb.left, thumb.top};
  kit::ClientToScreen(m_hWnd, &pt);
  RECT tip{0, 0, 0, 0};
  kit::GetWindowRect(m_pageTip->GetHWND(), &tip);
  m_pageTip->ShowAt(pt.x - (tip.right - tip.left) - 10, pt.y);
  m_pageTip->StartHideCountdown();
}

void CMainUI::ShowHoverTip(CControlUI* button, bool favourite) {
  if (!button) return;
  CloseHoverTip();
  auto* tip = new CScrollTipUI(favourite ? CScrollTipUI::kFavouriteTipImage : CScrollTipUI::kSetWallpaperTipImage);
  tip->SetDeleteOnFinalMessage(true);
  if (!tip->CreateTip(m_hWnd)) {
    delete tip;
    return;
  }
  RECT rc = button->GetPos();
  POINT topLeft{rc.left, rc.top}, bottomRight{rc.right, rc.bottom};
  kit::ClientToScreen(m_hWnd, &topLeft);
  kit::ClientToScreen(m_hWnd, &bottomRight);
  RECT size{0, 0, 0, 0};
  kit::GetWindowRect(tip->GetHWND(), &size);
  const int width = size.right - size.left;
  const int x = favourite ? bottomRight.x + 6 : topLeft.x - width - 6;
  tip->ShowAt(x, (topLeft.y + bottomRight.y) / 2 - 10);
}

void CMainUI::CloseHoverTip() {
  WindowImplBaseEx* tip = FindWindowByClass(L"ScrollTipUI");
  if (tip && tip != m_pageTip && kit::IsWindow(tip->GetHWND())) tip->Close();
}

void CMainUI::ShowKeptLook(CControlUI* button) {
  auto* b = dynamic_cast<kit::CButtonUI*>(button);
  if (!b) return;
  b->SetNormalImage(kKeptLook);
  b->SetHotImage(kKeptLook);
  b->SetPushedImage(kKeptLook);
}

void CMainUI::SetGridWallpaper(CControlUI* sender) {
  if (!Core()) return;
  const int id = ParseId(sender->GetUserData());
  const lumora_bizhi_struct record = Core()->GetData()->GetWallpaper(id);
  const std::wstring url = SelectPictureUrl(record);
  const std::wstring name = FileNameOf(url);
  if (name.empty()) return;
  const std::wstring bizhi = Core()->GetConfig()->GetBizhiPath();
  if (FileExists(bizhi + L"/" + name)) {
    SetWallpaperWithRetry(bizhi + L"/" + name, Core()->GetConfig()->GetChangePath());
  } else {
    Core()->GetDownloader()->Download(url, bizhi, name, id, kReqGridSet);
  }
  ReportWallpaperSet(id);
}

void CMainUI::KeepGridWallpaper(CControlUI* sender) {
  if (!Core()) return;
  const int id = ParseId(sender->GetUserData());
  const std::wstring url = SelectPictureUrl(Core()->GetData()->GetWallpaper(id));
  const std::wstring name = FileNameOf(url);
  if (name.empty()) return;
  const std::wstring bizhi = Core()->GetConfig()->GetBizhiPath();
  if (FileExists(bizhi + L"/" + name)) {
    if (CKernelModule::CopyToCollection(bizhi + L"/" + name, Core()->GetConfig()->GetStoredPath(), true))
      ShowKeptLook(sender);
    else ShowMessage(L"收藏壁纸错误啦!");
    return;
  }
  m_pendingFavourites[id] = sender;
  Core()->GetDownloader()->Download(url, bizhi, name, id, kReqGridKeep);
}

void CMainUI::SetWallpaperWithRetry(const std::wstring& file, const std::wstring& copyFolder) {
  if (!Core()) return;
  for (;;) {
    if (Core()->GetKernel()->SetWallpaper(file)) {
      if (!copyFolder.empty()) CKernelModule::CopyToCollection(file, copyFolder, true);
      return;
    }
    // The link (or Enter) tries again; closing the box gives up.
    if (ShowMessage(L"设置壁纸出错啦!", L"请点击这里再试一次") != 2) return;
  }
}

void CMainUI::OpenPreview(int recordId) {
  const int key = m_currentSubClass == -1 ? m_currentClass : m_currentSubClass;
  auto it = m_pages.find(key);
  if (it == m_pages.end()) return;
  if (GetMainWindowHooks().openPreview)
    GetMainWindowHooks().openPreview(*this, recordId, it->second.total, m_currentStart, m_currentClass,
                                     m_currentSubClass);
}

void CMainUI::Search() {
  CControlUI* edit = FindControl(L"edit");
  if (!edit || !Core()) return;
  m_searchKeyword = edit->GetText().GetData();
  if (m_searchKeyword.empty()) {
    ShowMessage(L"搜索关键词不能为空!");
    return;
  }
  if (CControlUI* button = FindControl(L"search")) button->SetEnabled(false);
  if (CControlUI* text = FindControl(L"searchtext")) {
    const std::wstring label = L"搜索: " + m_searchKeyword;
    text->SetText(label.c_str());
    SIZE size = kit::CRenderEngine::GetTextSize(&m_PaintManager, label.c_str(), 1, kit::DT_SINGLELINE);
    text->SetFixedWidth(size.cx + 4);
  }
  m_currentClass = kSearchClassId;
  m_currentSubClass = -1;
  auto* list = FindControlAs<CListExUI>(L"searchlist");
  if (!list) return;
  list->RemoveAll();
  list->SetUserData(std::to_wstring(kSearchClassId).c_str());
  ClassPages& pages = m_pages[kSearchClassId];
  pages = ClassPages();
  pages.outerTab = FindControlAs<CTabLayoutExUI>(L"searchtab");
  pages.innerTab = pages.outerTab;
  pages.list = list;
  m_searchPictures.clear();
  if (pages.outerTab) pages.outerTab->SelectItemAnimated(0, 1, false);
  if (auto* ttab = FindControlAs<CTabLayoutExUI>(L"ttab")) ttab->SelectItemAnimated(2, 1, false);
  Core()->GetHttp()->RequestWallpapers(kSearchClassId, m_searchKeyword, kReqSearchPage, -1, 0, kPageSize);
}

void CMainUI::ToggleAutoChange() {
  auto* button = dynamic_cast<kit::CButtonUI*>(FindControl(L"auto"));
  auto* slider = dynamic_cast<kit::CSliderUI*>(FindControl(L"slider"));
  if (!button || !Core()) return;
  const int position = m_autoChange.StoredPosition();
  if (slider) slider->SetValue(position);
  CControlUI* autoclass = FindControl(L"autoclass");
  if (button->GetUserData() == L"start") {
    ApplyInterval(position, true);
    button->SetUserData(L"stop");
    button->SetNormalImage(kAutoStopLook);
    button->SetHotImage(kAutoStopLook);
    button->SetPushedImage(kAutoStopLook);
    if (autoclass) autoclass->SetVisible(true);
    Core()->GetConfig()->SetAutoChange(true);
  } else {
    kit::KillTimer(m_hWnd, CAutoChange::kTimerId);
    button->SetUserData(L"start");
    button->SetNormalImage(L"res='169' restype='png' source='0,0,69,14'");
    button->SetHotImage(L"res='169' restype='png' source='69,0,138,14'");
    button->SetPushedImage(L"res='169' restype='png' source='138,0,207,14'");
    if (autoclass) autoclass->SetVisible(false);
    Core()->GetConfig()->SetAutoChange(false);
  }
}

void CMainUI::ApplyInterval(int position, bool store) {
  if (CControlUI* label = FindControl(L"seconds")) label->SetText(IntervalLabel(position).c_str());
  kit::SetTimer(m_hWnd, CAutoChange::kTimerId, CAutoChange::IntervalMs(position));
  if (store && Core()) Core()->GetConfig()->SetAutoChangeTime(position);
}

void CMainUI::SetLocalPicture() {
  std::vector<std::wstring> files;
  if (!kit::Desktop().FileDialogs().OpenFiles(m_hWnd, L"", {{L"图像文件", PictureMimeTypes()}}, false, &files) ||
      files.empty())
    return;
  SetWallpaperWithRetry(files.front(), Core() ? Core()->GetConfig()->GetLocalPath() : L"");
}

}  // namespace lumora
