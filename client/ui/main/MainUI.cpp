// Main window: construction, start-up, the notification table, the category
// bar and its popups, core slots, window messages, tray and exit.
#include "main/MainUI.h"

#include <cstdlib>

#include "core/CatalogueParser.h"
#include "core/Companion.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/HttpModule.h"
#include "core/KernelModule.h"
#include "core/UpdateCheck.h"
#include "core/ClientExit.h"
#include "controls/ListExUI.h"
#include "controls/TabLayoutExUI.h"
#include "main/ChildUI.h"
#include "tips/MsgBoxUI.h"
#include "tips/ScrollTipUI.h"
#include "tips/SmalTipWin.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "platform/process.h"
#include "platform/product_files.h"
#include "platform/services.h"

namespace lumora {

using kit::CControlUI;
using kit::CDuiString;
using kit::TNotifyUI;

namespace {

CCoreModule* Core() { return CCoreModule::Instance().get(); }

const wchar_t* const kColourNames[] = {L"红色", L"橘色", L"黄色", L"绿色", L"蓝色",
                                       L"紫色", L"粉色", L"棕色", L"黑色", L"白色"};

// -3 .. -12 -> "红色" .. "白色"
std::wstring ColourName(int id) {
  int index = -3 - id;
  return index >= 0 && index < 10 ? kColourNames[index] : std::wstring();
}

int ParseId(const CDuiString& text) { return std::wcstol(text.GetData(), nullptr, 10); }

}  // namespace

MainWindowHooks& GetMainWindowHooks() {
  static MainWindowHooks hooks;
  return hooks;
}

CMainUI::CMainUI(bool startHidden)
    : WindowImplBaseEx(kLayoutId, kClassName),
      m_startHidden(startHidden),
      m_changeHost(Core()),
      m_autoChange(&m_changeHost),
      m_life(std::make_shared<Life>()) {
  m_life->window = this;
  SetControlTags(WindowTags::kMainWindow);
  SwallowCaptionMaximise(true);
  ConnectCore();
}

CMainUI::~CMainUI() {
  {
    std::lock_guard<std::mutex> lock(m_life->lock);
    m_life->window = nullptr;
  }
  m_connections.clear();
  m_activation.Close();
  RemoveTrayIcon();
  if (m_pageTip && kit::IsWindow(m_pageTip->GetHWND())) kit::DestroyWindow(m_pageTip->GetHWND());
  delete m_pageTip;
  m_pageTip = nullptr;
  if (kit::IsWindow(m_hWnd)) kit::DestroyWindow(m_hWnd);
}

HWND CMainUI::CreateMainWindow() {
  const DWORD style = m_startHidden ? 0x00CF0000 : 0x10CF0000;
  return Create(nullptr, L"Lumora", style, WS_EX_STATICEDGE, 0, 0, 0, 0);
}

void CMainUI::PostFromWorker(const std::shared_ptr<Life>& life, std::function<void()> task) {
  std::lock_guard<std::mutex> lock(life->lock);
  if (life->window) life->window->PostTask(std::move(task));
}

void CMainUI::ConnectCore() {
  CCoreModule* core = Core();
  if (!core) return;
  m_connections.emplace_back(
      core->GetHttp()->ConnectClassList([this, life = m_life](std::vector<lumora_class_struct>* classes) {
        std::shared_ptr<std::vector<lumora_class_struct>> owned(classes);
        PostFromWorker(
            life, [this, owned]() mutable { OnClassList(new std::vector<lumora_class_struct>(std::move(*owned))); });
      }));
  m_connections.emplace_back(core->GetHttp()->ConnectRequestError([this, life = m_life](std::wstring text, int code) {
    PostFromWorker(life, [this, text, code] { OnRequestError(text, code); });
  }));
  m_connections.emplace_back(
      core->GetHttp()->ConnectWallpaperPage([this, life = m_life](std::vector<lumora_bizhi_struct> records, int total,
                                                                  int start, int classId, int subClassId, int code) {
        PostFromWorker(life, [this, records = std::move(records), total, start, classId, subClassId, code] {
          OnWallpaperPage(records, total, start, classId, subClassId, code);
        });
      }));
  m_connections.emplace_back(core->GetDownloader()->ConnectDownloaded(
      [this, life = m_life](int id, std::wstring, int failed, std::wstring, std::wstring localPath, int code) {
        PostFromWorker(life, [this, id, failed, localPath, code] { OnDownloaded(id, failed, localPath, code); });
      }));
  m_connections.emplace_back(core->GetKernel()->ConnectFileFound([this, life = m_life](std::wstring path, int code) {
    PostFromWorker(life, [this, path, code] { OnFileFound(path, code); });
  }));
  m_connections.emplace_back(
      core->GetKernel()->ConnectFolderEmpty([this, life = m_life](std::wstring folder, int code) {
        PostFromWorker(life, [this, folder, code] { OnFolderEmpty(folder, code); });
      }));
  m_connections.emplace_back(core->GetConfig()->ConnectCacheState([this, life = m_life](int code, int state) {
    PostFromWorker(life, [this, code, state] { OnCacheState(code, state); });
  }));
}

void CMainUI::InitWindow() {
  m_classBar = dynamic_cast<kit::CContainerUI*>(FindControl(L"class"));
  BindNotifications();
  MainWindowHooks& hooks = GetMainWindowHooks();
  if (hooks.createPendant) hooks.createPendant(*this);
  SetIcon(kIconId);
  kit::SetTimer(m_hWnd, kTimerCache, kCacheCheckMs);
  kit::SetTimer(m_hWnd, kTimerStateCheck, CStateWatch::kPeriodMs);
  if (Core() && Core()->GetConfig()->GetAutoChange()) ToggleAutoChange();
  m_activation.CreateListener(m_hWnd, [](HWND target, std::int32_t value) {
    // Listener thread: the window belongs to the UI thread, so post.
    if (value == ActivationChannel::kShowMainWindow) kit::PostMessage(target, kMsgTrayCallback, 0, 0x0203);
  });
  CenterWindow();
  if (Core()) Core()->GetHttp()->RequestAllClass();
  if (hooks.createMyBizhiTab) m_myBizhi = hooks.createMyBizhiTab(*this);
  m_pageTip = new CScrollTipUI(CScrollTipUI::kPageTipImage);
  m_pageTip->CreateTip(m_hWnd);
  // Without the pendant the icon is the way back to a hidden window.
  if (!hooks.createPendant) AddTrayIcon();
}

void CMainUI::OnFinalMessage(HWND hWnd) {
  m_activation.Close();
  WindowImplBaseEx::OnFinalMessage(hWnd);
}

void CMainUI::BindNotifications() {
  auto selectLibrary = [this](TNotifyUI) {
    if (auto* ttab = FindControlAs<CTabLayoutExUI>(L"ttab")) ttab->SelectItemAnimated(0, 1, false);
  };
  BindNotify(L"bizhiku", L"selectchanged", selectLibrary);
  BindNotify(L"backbtn", L"click", selectLibrary);
  BindNotify(L"mybizhi", L"selectchanged", [this](TNotifyUI) {
    if (auto* ttab = FindControlAs<kit::CTabLayoutUI>(L"ttab")) ttab->SelectItem(1);
    if (m_myBizhi) m_myBizhi->OnOpen();
  });
  BindNotify(L"closebtn", L"click", [this](TNotifyUI) { kit::ShowWindow(m_hWnd, SW_HIDE); });
  BindNotify(L"minbtn", L"click", [this](TNotifyUI) { kit::ShowWindow(m_hWnd, SW_MINIMIZE); });
  BindNotify(L"setbtn", L"click", [this](TNotifyUI) {
    if (GetMainWindowHooks().openSettings) GetMainWindowHooks().openSettings(*this, 0);
  });
  BindNotify(L"selectclass", L"click", [this](TNotifyUI) {
    if (GetMainWindowHooks().openSettings) GetMainWindowHooks().openSettings(*this, 1);
  });
  BindNotify(L"class", L"click", [this](TNotifyUI msg) { SelectClass(ParseId(msg.pSender->GetUserData())); });
  BindNotify(L"class", L"mouseenter", [this](TNotifyUI msg) { OpenSubClassPopup(msg.pSender); });
  for (const wchar_t* name : {L"stored", L"stored1"}) {
    BindNotify(name, L"mouseenter", [this](TNotifyUI msg) { ShowHoverTip(msg.pSender, true); });
    BindNotify(name, L"mouseleave", [this](TNotifyUI) { CloseHoverTip(); });
  }
  for (const wchar_t* name : {L"setbz", L"setbz1"}) {
    BindNotify(name, L"mouseenter", [this](TNotifyUI msg) { ShowHoverTip(msg.pSender, false); });
    BindNotify(name, L"mouseleave", [this](TNotifyUI) { CloseHoverTip(); });
  }
  BindNotify(L"setbz", L"click", [this](TNotifyUI msg) { SetGridWallpaper(msg.pSender); });
  BindNotify(L"stored", L"click", [this](TNotifyUI msg) { KeepGridWallpaper(msg.pSender); });
  BindNotify(L"pic", L"click", [this](TNotifyUI msg) { OpenPreview(ParseId(msg.pSender->GetUserData())); });
  BindNotify(L"bzlist", L"pagechanged", [this](TNotifyUI msg) { OnPageChanged(msg, false); });
  BindNotify(L"searchlist", L"pagechanged", [this](TNotifyUI msg) { OnPageChanged(msg, true); });
  for (const wchar_t* name : {L"bzlist", L"searchlist"}) {
    BindNotify(name, L"scrollenter", [this](TNotifyUI msg) {
      auto* list = dynamic_cast<CListExUI*>(msg.pSender);
      const ClassPages* pages = list ? FindPages(ParseId(list->GetUserData())) : nullptr;
      if (pages) ShowPageTip(list, list->GetCurrentPage(), (pages->total + kPageSize - 1) / kPageSize);
    });
  }
  BindNotify(L"search", L"click", [this](TNotifyUI) { Search(); });
  BindNotify(L"edit", L"return", [this](TNotifyUI) { Search(); });
  BindNotify(L"edit", L"setfocus", [this](TNotifyUI) {
    if (CControlUI* tip = FindControl(L"edittip")) tip->SetVisible(false);
  });
  BindNotify(L"edit", L"killfocus", [this](TNotifyUI msg) {
    if (CControlUI* tip = FindControl(L"edittip")) tip->SetVisible(msg.pSender->GetText().IsEmpty());
  });
  BindNotify(L"auto", L"click", [this](TNotifyUI) { ToggleAutoChange(); });
  BindNotify(L"slider", L"valuechanging", [this](TNotifyUI msg) {
    auto* slider = static_cast<kit::CSliderUI*>(msg.pSender);
    if (CControlUI* label = FindControl(L"seconds")) label->SetText(IntervalLabel(slider->GetValue()).c_str());
  });
  BindNotify(L"slider", L"valuechanged",
             [this](TNotifyUI msg) { ApplyInterval(static_cast<kit::CSliderUI*>(msg.pSender)->GetValue(), true); });
  BindNotify(L"localbz", L"click", [this](TNotifyUI) { SetLocalPicture(); });
  // The collections tab handles its own controls.
  auto toTab = [this](TNotifyUI msg) {
    if (m_myBizhi) m_myBizhi->Notify(msg);
  };
  for (const wchar_t* name : {L"mystored", L"selfchange", L"autochange", L"local"})
    BindNotify(name, L"selectchanged", toTab);
  for (const wchar_t* name : {L"addlocal", L"clearbz", L"delete", L"setbz1", L"stored1"})
    BindNotify(name, L"click", toTab);
}

// ---- core slots ----

void CMainUI::OnClassList(std::vector<lumora_class_struct>* classes) {
  m_pendingClasses.reset(classes);
  if (Core()) Core()->GetData()->StoreClasses(*classes);
  if (kit::IsWindowVisible(m_hWnd)) kit::SetTimer(m_hWnd, kTimerClassBar, kClassBarDelayMs);
}

void CMainUI::OnRequestError(const std::wstring& text, int requestCode) {
  platform::DebugOutputF("Lumora:request %d failed: %s", requestCode, platform::WideToUtf8(text).c_str());
  switch (requestCode) {
    case kReqClassList:
      if (ShowMessage(L"获取分类信息出错啦!", L"点击这里重试再试一下") == 2 && Core())
        Core()->GetHttp()->RequestAllClass();
      break;
    case kReqGridPage: ShowMessage(L"获取壁纸信息错误啦!"); break;
    case kReqGridSet: ShowMessage(L"壁纸下载信息出错啦!您可以重试一下"); break;
    case kReqSearchPage:
      if (CControlUI* search = FindControl(L"search")) search->SetEnabled(true);
      // A word nothing matches is an answer, not a failure: the nothing-found page.
      if (text == kEmptyClassText) {
        if (auto* tab = FindControlAs<CTabLayoutExUI>(L"searchtab")) tab->SelectItemAnimated(1, 1, false);
        break;
      }
      ShowMessage(L"搜索壁纸信息出错啦!您可以重试一下");
      break;
    default: break;
  }
}

void CMainUI::OnFileFound(const std::wstring& path, int requestCode) {
  if (requestCode == kReqAutoRandomFavourite || requestCode == kReqAutoRandomLocal) {
    m_autoChange.OnFileFound(path, requestCode);
  } else if (m_myBizhi) {
    m_myBizhi->OnFileFound(path, requestCode);
  }
}

void CMainUI::OnFolderEmpty(const std::wstring& folder, int requestCode) {
  if (m_myBizhi) m_myBizhi->OnFolderEmpty(folder, requestCode);
  OnRequestError(folder, requestCode);
}

void CMainUI::OnCacheState(int requestCode, int state) {
  kit::KillTimer(m_hWnd, kTimerCache);
  if (requestCode != kReqCacheCheck) return;
  std::wstring text;
  if (state == CConfigModule::kCacheDiskLow) text = L"硬盘空间不足，是否清除Lumora的缓存？";
  else if (state == CConfigModule::kCacheTooBig) text = L"Lumora缓存已达到512M，是否清除缓存？";
  else return;
  if (GetMainWindowHooks().openClearPrompt) GetMainWindowHooks().openClearPrompt(*this, text);
}

// ---- class bar ----

void CMainUI::BuildClassBar() {
  if (!m_pendingClasses) return;
  std::unique_ptr<std::vector<lumora_class_struct>> classes = std::move(m_pendingClasses);
  auto* tab = FindControlAs<CTabLayoutExUI>(L"tab");
  if (!tab || !m_classBar) return;
  if (m_classBarBuilt) {  // a second list replaces the first
    m_classBar->RemoveAll();
    tab->RemoveAll();
    m_pages.clear();
    m_classOptions.clear();
    m_gridPictures.clear();
    m_pendingFavourites.clear();
  }
  m_classBarBuilt = true;
  for (const lumora_class_struct& c : *classes) {
    AddClassOption(c.id, c.name);
    std::vector<int> ids{c.id};
    for (const lumora_subclass_struct& s : c.children) ids.push_back(s.id);
    AddClassPage(ids, tab->GetCount(), L"8,0,0,0");
  }
  AddClassOption(kColourClassId, L"主题色系");
  std::vector<int> colourIds;
  for (int id = -2; id >= -12; --id) colourIds.push_back(id);
  AddClassPage(colourIds, tab->GetCount(), L"0,0,0,0");
  tab->SelectItem(0);
  m_classBar->NeedUpdate();
  kit::InvalidateRect(m_hWnd, nullptr);
  if (classes->empty()) return;
  if (auto* first = dynamic_cast<kit::COptionUI*>(m_classOptions[classes->front().id])) first->Selected(true, false);
  m_currentClass = classes->front().id;
  m_currentSubClass = -1;
  m_currentStart = 0;
  m_filterWord.clear();
  if (Core()) Core()->GetHttp()->RequestWallpapers(m_currentClass, L"", kReqGridPage, -1, 0, kPageSize);
}

CControlUI* CMainUI::AddClassOption(int id, const std::wstring& text) {
  kit::CContainerUI* bar = m_classBar;
  CControlUI* option = CreateClientControl(L"OptionEx", kTagOptionEx);
  if (!bar || !option) {
    delete option;
    return nullptr;
  }
  SIZE size = kit::CRenderEngine::GetTextSize(&m_PaintManager, text.c_str(), 0, kit::DT_SINGLELINE);
  option->ApplyAttributeList(
      L"group=\"bizhi\" font=\"0\" height=\"35\" textcolor=\"#ffababab\" hottextcolor=\"#ff0097e2\" "
      L"selectedtextcolor=\"#ff0097e2\" selectedimage=\"res='190' restype='png'\" style=\"child\" name=\"class\"");
  option->SetText(text.c_str());
  option->SetFixedWidth(size.cx);
  option->SetUserData(std::to_wstring(id).c_str());
  bar->Add(option);
  bar->Add(new CControlUI());  // spreads the options evenly
  m_classOptions[id] = option;
  return option;
}

ClassPages* CMainUI::AddClassPage(const std::vector<int>& listIds, int outerIndex, const wchar_t* inset) {
  auto* tab = FindControlAs<CTabLayoutExUI>(L"tab");
  auto* page = new kit::CVerticalLayoutUI();
  auto* inner = static_cast<CTabLayoutExUI*>(CreateClientControl(L"TabLayoutEx", kTagTabLayoutEx));
  page->Add(inner);
  tab->Add(page);
  ClassPages* last = nullptr;
  int innerIndex = 0;
  for (int id : listIds) {
    auto* holder = new kit::CVerticalLayoutUI();
    auto* list = static_cast<CListExUI*>(CreateClientControl(L"ListEx", kTagListEx));
    inner->Add(holder);
    holder->Add(list);
    list->ApplyAttributeList(
        L"name=\"bzlist\" header=\"hidden\" itemhotbkcolor=\"#ffffffff\" itemselectedbkcolor=\"#ffffffff\" "
        L"vscrollbar=\"true\"");
    list->SetAttribute(L"inset", inset);
    list->SetUserData(std::to_wstring(id).c_str());
    ClassPages& entry = m_pages[id];
    entry = ClassPages();
    entry.outerTab = tab;
    entry.outerIndex = outerIndex;
    entry.innerTab = inner;
    entry.innerIndex = innerIndex++;
    entry.list = list;
    last = &entry;
  }
  inner->SelectItem(0);
  return last;
}

const ClassPages* CMainUI::FindPages(int id) const {
  auto it = m_pages.find(id);
  return it == m_pages.end() ? nullptr : &it->second;
}

void CMainUI::SlideTo(ClassPages& pages) {
  pages.outerTab->SelectItemAnimated(pages.outerIndex, 1, false);
  pages.innerTab->SelectItemAnimated(pages.innerIndex, 1, false);
}

void CMainUI::SelectClass(int id) {
  int listId = id;
  if (id == kColourClassId) {
    m_currentClass = kColourClassId;
    m_currentSubClass = -3;
    m_filterWord = ColourName(-3);
    listId = -3;
  } else {
    m_selectedSubClasses.clear();
    m_currentClass = id;
    m_currentSubClass = -1;
    m_filterWord.clear();
  }
  auto it = m_pages.find(listId);
  if (it == m_pages.end()) return;
  ClassPages& pages = it->second;
  m_currentStart = 0;
  SlideTo(pages);
  if (pages.total < 1) {
    if (Core())
      Core()->GetHttp()->RequestWallpapers(m_currentClass, m_filterWord, kReqGridPage, m_currentSubClass, 0, kPageSize);
  } else {
    pages.list->GetBodyEx()->LayoutPages(pages.list->GetCurrentPage());
  }
}

void CMainUI::SelectSubClass(int id, bool deferred) {
  if (deferred) {
    PostTask([this, id] { SelectSubClass(id, false); });
    return;
  }
  auto it = m_pages.find(id);
  if (id < -1) {
    m_currentClass = kColourClassId;
    m_currentSubClass = id;
    m_filterWord = ColourName(id);
    // "doSXBZ" in this debug text is an older name of this function; the text
    // stays as it is for those who read it.
    platform::DebugOutputF("Lumora:CMainUI::doSXBZ:classId=%d,chilid=%d,color=%s\n", m_currentClass, id,
                           platform::WideToUtf8(m_filterWord).c_str());
    if (auto* option = dynamic_cast<kit::COptionUI*>(m_classOptions[kColourClassId])) option->Selected(true, false);
    m_currentStart = 0;
    if (it == m_pages.end()) return;
    SlideTo(it->second);
    if (it->second.total < 1 && Core())
      Core()->GetHttp()->RequestWallpapers(kColourClassId, m_filterWord, kReqGridPage, id, 0, kPageSize);
    return;
  }
  if (it == m_pages.end() || !Core()) return;
  SlideTo(it->second);
  lumora_subclass_struct sub = Core()->GetData()->GetSubClass(id);
  m_currentClass = sub.parentId;
  m_currentSubClass = id;
  m_currentStart = 0;
  m_filterWord = sub.name;
  m_selectedSubClasses[sub.parentId] = {id};
  if (auto* option = dynamic_cast<kit::COptionUI*>(m_classOptions[sub.parentId])) option->Selected(true, false);
  if (it->second.total > 0) {
    it->second.list->GetBodyEx()->LayoutPages(it->second.list->GetCurrentPage());
  } else if (!sub.name.empty()) {
    Core()->GetHttp()->RequestWallpapers(sub.parentId, sub.name, kReqGridPage, id, 0, kPageSize);
  }
}

void CMainUI::OpenSubClassPopup(CControlUI* option) {
  if (!option) return;
  const int id = ParseId(option->GetUserData());
  RECT rc = option->GetPos();
  POINT topLeft{rc.left, rc.top};
  kit::ClientToScreen(m_hWnd, &topLeft);
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  auto* popup = new CChildUI();
  if (id == kColourClassId) {
    popup->AddColourRows();
    popup->Show(m_hWnd, topLeft.x - 150, topLeft.y + height - 2, 200, 180);
    return;
  }
  std::vector<lumora_subclass_struct> subs =
      Core() ? Core()->GetData()->GetSubClasses(id) : std::vector<lumora_subclass_struct>();
  if (subs.empty()) {
    delete popup;
    return;
  }
  const std::set<int>& selected = m_selectedSubClasses[id];
  popup->AddSubClassRows(subs, selected);
  popup->Show(m_hWnd, topLeft.x + width / 2 - 38, topLeft.y + height - 2, CChildUI::kDefaultWidth,
              CChildUI::kDefaultPointer);
}

// ---- messages ----

void CMainUI::OnTimer(kit::UINT_PTR id) {
  if (id == kTimerClassBar) {
    kit::KillTimer(m_hWnd, kTimerClassBar);
    BuildClassBar();
  } else if (id == CAutoChange::kTimerId) {
    m_autoChange.Tick();
  } else if (id == kTimerCache) {
    if (Core()) Core()->GetConfig()->CheckCache(kReqCacheCheck);
  } else if (id == kTimerStateCheck) {
    m_stateWatch.Check();
  }
}

LRESULT CMainUI::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_SHOWWINDOW && wParam == 1 && m_pendingClasses) {
    kit::SetTimer(m_hWnd, kTimerClassBar, kClassBarDelayMs);
  } else if (uMsg == kMsgTrayCallback) {
    if (lParam == 0x0203 /* WM_LBUTTONDBLCLK */) ShowMainWindow();
    else if (lParam == 0x0204 /* WM_RBUTTONDOWN */) {
      POINT pt{0, 0};
      kit::GetCursorPos(&pt);
      OnTrayRightClick(pt);
    }
    return 0;
  } else if (uMsg == kMsgShowUpdateTip) {
    // wParam 1: the check at start, which the option "autoupdate" may have switched off since.
    if (wParam == 1 && Core() && !Core()->GetConfig()->GetAutoUpdate()) return 0;
    if (GetMainWindowHooks().showUpdateTip) {
      GetMainWindowHooks().showUpdateTip(*this);
    } else {
      const bool packaged = Core() && platform::IsPackageManaged(Core()->Options().programDir);
      SmalTipWin tip;
      if (tip.ShowUpdateTip(packaged) == SmalTipWin::kUpgrade && Core())
        LaunchUpgrade(true, Core()->Options().programDir);
    }
    return 0;
  }
  return WindowImplBaseEx::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CMainUI::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (wParam == kit::VK_ESCAPE) {
    kit::ShowWindow(m_hWnd, SW_HIDE);
    return TRUE;
  }
  return FALSE;
}

LRESULT CMainUI::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Closing only hides: the client stays in the notification area.
  kit::ShowWindow(m_hWnd, SW_HIDE);
  bHandled = TRUE;
  return 0;
}

// ---- tray and exit ----

void CMainUI::AddTrayIcon(const std::wstring& tip, const std::wstring& balloonTitle, const std::wstring& balloonText) {
  if (!m_tray) {
    m_tray = kit::Desktop().CreateTrayIcon();
    if (!m_tray) return;
    m_tray->SetIcon(std::to_wstring(kIconId), L"PNG");
    HWND hWnd = m_hWnd;
    m_tray->onDoubleClick = [hWnd](POINT) { kit::PostMessage(hWnd, kMsgTrayCallback, 0, 0x0203); };
    m_tray->onClick = m_tray->onDoubleClick;
    if (GetMainWindowHooks().showTrayMenu) m_tray->onRightClick = [this](POINT pt) { OnTrayRightClick(pt); };
    // The desktop's own menu, where the icon cannot open ours (an AppIndicator shows no other).
    if (GetMainWindowHooks().trayMenuItems) {
      m_tray->SetMenu(GetMainWindowHooks().trayMenuItems(*this));
    } else {
      // Each command runs later on the UI thread.
      auto later = [this](void (CMainUI::*command)()) {
        return [this, command] { PostTask([this, command] { (this->*command)(); }); };
      };
      m_tray->SetMenu({{L"显示主界面", later(&CMainUI::ShowMainWindow)},
                       {L"切换壁纸", later(&CMainUI::ChangeWallpaperNow)},
                       {L"进入官网", later(&CMainUI::OpenWebSite)},
                       {L"软件更新", later(&CMainUI::LaunchUpdate)},
                       {L"退出", later(&CMainUI::ExitNow)}});
    }
  }
  m_tray->SetTooltip(tip);
  m_tray->SetVisible(true);
  if (!balloonTitle.empty() || !balloonText.empty()) m_tray->ShowBalloon(balloonTitle, balloonText, 3000);
}

void CMainUI::RemoveTrayIcon() {
  if (m_tray) m_tray->SetVisible(false);
  m_tray.reset();
}

void CMainUI::OnTrayRightClick(POINT pt) {
  if (GetMainWindowHooks().showTrayMenu && GetMainWindowHooks().showTrayMenu(*this, pt)) return;
  ShowMainWindow();  // without a menu the icon at least brings the window back
}

void CMainUI::ShowMainWindow() {
  kit::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  kit::ShowWindow(m_hWnd, SW_RESTORE);
  kit::SetForegroundWindow(m_hWnd);
  kit::SetFocus(m_hWnd);
}

void CMainUI::ChangeWallpaperNow() {
  if (!Core()) return;
  CDataModule* data = Core()->GetData();
  int id = data->PickRandomClass();
  if (id == -1) return;
  if (data->IsSubClass(id)) {
    lumora_subclass_struct sub = data->GetSubClass(id);
    if (!sub.name.empty()) Core()->GetHttp()->RequestWallpapers(sub.parentId, sub.name, kReqAutoPage, id, 0, kPageSize);
  } else {
    Core()->GetHttp()->RequestWallpapers(id, L"", kReqAutoPage, -1, 0, kPageSize);
  }
}

void CMainUI::OpenWebSite() { platform::ShellOpen(platform::ServiceBaseUrl(platform::Service::WebSite)); }

void CMainUI::LaunchUpdate() {
  if (!Core()) return;
  const CoreOptions& options = Core()->Options();
  if (!platform::IsPackageManaged(options.programDir)) {
    LaunchUpgrade(false, options.programDir);
    return;
  }
  // The package manager updates this copy: the check runs and the tip says where to go.
  HWND hWnd = m_hWnd;
  Core()->GetKernel()->StartUpdateCheck(options.programDir, options.updateUrl,
                                        [hWnd] { kit::PostMessage(hWnd, kMsgShowUpdateTip, 0, 0); });
}

void CMainUI::ExitNow() {
  RemoveTrayIcon();
  m_activation.Close();
  ExitClientNow(0);
}

int CMainUI::ShowMessage(const std::wstring& text, const std::wstring& link) {
  platform::DebugOutputF("Lumora:%s", platform::WideToUtf8(text).c_str());
  if (GetMainWindowHooks().messageBox) return GetMainWindowHooks().messageBox(m_hWnd, text, link);
  return static_cast<int>(CMsgBoxUI::Show(m_hWnd, text.c_str(), link.c_str()));
}

std::wstring CMainUI::IntervalLabel(int position) { return CAutoChange::IntervalLabel(position); }

std::wstring CMainUI::FileNameOf(const std::wstring& url) {
  size_t cut = url.find_last_of(L"/\\");
  std::wstring name = cut == std::wstring::npos ? url : url.substr(cut + 1);
  size_t query = name.find_first_of(L"?#");
  if (query != std::wstring::npos) name.erase(query);
  return name;
}

}  // namespace lumora
