/*
 * Runs the modal settings dialog. It has one scrolling list split into three sections, each with a
 * navigation option: basic, auto and version. InitWindow loads the options from the core and
 * config first, then binds handlers, so loading fires no changes. A 50 ms timer waits for the
 * list's first layout before selecting or scrolling to the opening section. Two groups of class
 * buttons are rebuilt on demand: the classes in the config's list, and every known class offered
 * for adding, with a chosen class disabled. Cache clearing is asynchronous: the config's
 * cache-state signal is posted back to the UI thread and turns the clear button into an
 * open-folder button.
 */
#include "windows/SetUI.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cwchar>

#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/KernelModule.h"
#include "core/Records.h"
#include "platform/encoding.h"
#include "windows/ClientWindows.h"
#include "windows/PendantUI.h"
#include "platform/i18n.h"

namespace lumora {

using kit::CControlUI;
using kit::TNotifyUI;

namespace {

CCoreModule* Core() { return CCoreModule::Instance().get(); }

// Indexed like the sections: the option names that SelectSection and JumpTo use for section 0, 1
// and 2.
const wchar_t* const kSectionNames[] = {L"basic", L"auto", L"version"};

// Text that is not a number yields 0.
int ParseId(const kit::CDuiString& text) { return static_cast<int>(std::wcstol(text.GetData(), nullptr, 10)); }

// Fills rows of class buttons six to a row; false once the rows ran full.
class ClassRows {
 public:
  // Looks up rows "horizontal<firstRow>" onward and empties each one found, so every build starts
  // from blank rows.
  ClassRows(kit::CPaintManagerUI& pm, int firstRow) {
    for (int i = 0; i < CSetUI::kRows; ++i) {
      m_rows[i] =
          dynamic_cast<kit::CContainerUI*>(pm.FindControl((L"horizontal" + std::to_wstring(firstRow + i)).c_str()));
      if (m_rows[i]) m_rows[i]->RemoveAll();
    }
  }
  // Moves to the next row when the current one is full; false when none is left.
  bool Advance() {
    while (m_row < CSetUI::kRows && m_rows[m_row] && m_rows[m_row]->GetCount() >= 2 * CSetUI::kButtonsPerRow) ++m_row;
    return m_row < CSetUI::kRows && m_rows[m_row];
  }
  bool Full() const { return m_row >= CSetUI::kRows; }
  void Add(CControlUI* button) {
    // With no row left the button is deleted here, since no container took ownership of it.
    if (m_row >= CSetUI::kRows || !m_rows[m_row]) {
      delete button;
      return;
    }
    m_rows[m_row]->Add(button);
    auto* spacer = new CControlUI();
    spacer->SetFixedWidth(4);
    m_rows[m_row]->Add(spacer);
  }

 private:
  kit::CContainerUI* m_rows[CSetUI::kRows] = {};
  int m_row = 0;
};

// Unknown ids or a missing core give an empty text, which BuildSelectedClasses skips.
std::wstring ClassText(int id) {
  if (id == kFavouritesClassId) return _(L"收藏");
  if (id == kLocalClassId) return _(L"本地");
  return Core() ? Core()->GetData()->GetClass(id).name : std::wstring();
}

}  // namespace

CSetUI::CSetUI(int firstSection) : WindowImplBaseEx(kLayoutId, kClassName), m_firstSection(firstSection) {
  SetControlTags(WindowTags::kSettings);
  SetCaptionTitle(_(L"设置"));
  SwallowCaptionMaximise(true);
  if (Core()) {
    // The config signal may fire off the UI thread; the poster runs OnCacheState on the UI thread
    // instead.
    m_cacheConnection =
        Core()->GetConfig()->ConnectCacheState([this, poster = m_life.GetPoster()](int code, int state) {
          poster.Post([this, code, state] { OnCacheState(code, state); });
        });
  }
}

CSetUI::~CSetUI() {
  m_life.End();
  m_cacheConnection.disconnect();
}

UINT CSetUI::ShowSettings(HWND parent) { return ShowModalCentered(parent); }

// The ranges leave gaps. For example, 350 gives 1 and 450 gives 2, while 0, 290 and exactly 400
// give -1, and the current section stays selected.
int CSetUI::SectionForScroll(int pos) {
  if (pos > 0 && pos < 280) return 0;
  if (pos > 300 && pos < 400) return 1;
  if (pos > 400) return 2;
  return -1;
}

std::wstring CSetUI::SpaceText(const std::wstring& folder) {
  std::int64_t free = 0;
  struct statvfs st;
  if (::statvfs(platform::WideToUtf8(folder).c_str(), &st) == 0)
    free = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
  return platform::FillText(_(L"壁纸所在磁盘剩余空间:%s"), {CKernelModule::FormatSize(free)});
}

// Requires write and search permission, so files can be created inside; an empty path is refused
// without a call.
bool CSetUI::IsWritableFolder(const std::wstring& folder) {
  return !folder.empty() && ::access(platform::WideToUtf8(folder).c_str(), W_OK | X_OK) == 0;
}

void CSetUI::InitWindow() {
  CCoreModule* core = Core();
  // The options are set before any handler is bound, so setting them triggers nothing.
  auto select = [this](const wchar_t* name, bool on) {
    if (auto* option = FindControlAs<kit::COptionUI>(name)) option->Selected(on, false);
  };
  WindowImplBaseEx* pendant = FindWindowByClass(CPendantUI::kClassName);
  // The display option mirrors whether the pendant window currently exists and is visible.
  select(L"display", pendant && kit::IsWindow(pendant->GetHWND()) && kit::IsWindowVisible(pendant->GetHWND()));
  if (core) {
    select(L"run", core->GetKernel()->IsAutoRunEnabled());
    select(L"update", core->GetConfig()->GetAutoUpdate());
    select(L"xuanti", core->GetConfig()->GetXuanti());
    if (CControlUI* c = FindControl(L"savepath")) c->SetText(core->GetConfig()->GetSavePath().c_str());
    if (CControlUI* c = FindControl(L"cachepath")) c->SetText(core->GetConfig()->GetSmallPath().c_str());
    if (CControlUI* c = FindControl(L"space")) c->SetText(SpaceText(core->GetConfig()->GetSmallPath()).c_str());
    BuildSelectedClasses();
    BuildCandidateClasses();
  }
  // The list has no size yet at this point; OnTimer finishes the positioning once it does.
  kit::SetTimer(m_hWnd, kFirstSectionTimer, 50);
  if (CControlUI* c = FindControl(L"versionInfo")) c->SetText(CKernelModule::GetVersionText().c_str());
  BindHandlers();
}

void CSetUI::BindHandlers() {
  BindNotify(L"closebtn", L"click", [this](TNotifyUI) { Close(1); });
  BindNotify(L"list", L"scrollchanged", [this](TNotifyUI msg) {
    auto* list = dynamic_cast<kit::CListUI*>(msg.pSender);
    const int section = list ? SectionForScroll(list->GetScrollPos().cy) : -1;
    if (section >= 0) SelectSection(section);
  });
  for (int i = 0; i < 3; ++i) BindNotify(kSectionNames[i], L"click", [this, i](TNotifyUI) { JumpTo(i); });
  BindNotify(L"run", L"selectchanged", [this](TNotifyUI msg) {
    if (!Core()) return;
    CKernelModule* kernel = Core()->GetKernel();
    if (static_cast<kit::COptionUI*>(msg.pSender)->IsSelected()) {
      if (!kernel->EnableAutoRun()) ShowClientMessage(m_hWnd, _(L"设置开机启动失败啦!"));
    } else {
      kernel->DisableAutoRun();
    }
  });
  BindNotify(L"update", L"selectchanged", [](TNotifyUI msg) {
    if (Core()) Core()->GetConfig()->SetAutoUpdate(static_cast<kit::COptionUI*>(msg.pSender)->IsSelected());
  });
  BindNotify(L"xuanti", L"selectchanged", [](TNotifyUI msg) {
    if (Core()) Core()->GetConfig()->SetXuanti(static_cast<kit::COptionUI*>(msg.pSender)->IsSelected());
  });
  BindNotify(L"display", L"selectchanged",
             [this](TNotifyUI msg) { OnDisplayChanged(static_cast<kit::COptionUI*>(msg.pSender)->IsSelected()); });
  BindNotify(L"browse", L"click", [this](TNotifyUI) { ChooseSaveFolder(); });
  BindNotify(L"web", L"click", [](TNotifyUI) { OpenWebSite(); });
  BindNotify(L"wclass", L"click", [this](TNotifyUI msg) {
    if (!Core()) return;
    Core()->GetConfig()->AddFlClass(ParseId(msg.pSender->GetUserData()));
    BuildSelectedClasses();
    // Only the selected group is rebuilt, so the clicked candidate survives and is simply
    // disabled.
    msg.pSender->SetEnabled(false);
  });
  BindNotify(L"class", L"click", [this](TNotifyUI msg) {
    if (!Core()) return;
    Core()->GetConfig()->RemoveFlClass(ParseId(msg.pSender->GetUserData()));
    // The clicked button goes with its row: rebuild once its notification is over.
    PostTask([this] {
      BuildSelectedClasses();
      BuildCandidateClasses();
    });
  });
  BindNotify(L"clear", L"click", [this](TNotifyUI) { OnClear(); });
}

void CSetUI::OnTimer(kit::UINT_PTR id) {
  if (id != kFirstSectionTimer) return;
  auto* list = FindControlAs<kit::CListUI>(L"list");
  if (!list) {
    kit::KillTimer(m_hWnd, kFirstSectionTimer);
    return;
  }
  const RECT rc = list->GetPos();
  // A zero height means the layout has not run; the timer stays alive and retries every 50 ms.
  if (rc.bottom - rc.top <= 0) {
    m_PaintManager.UpdateLayout();  // not laid out yet: try again on the next tick
    return;
  }
  kit::KillTimer(m_hWnd, kFirstSectionTimer);
  if (m_firstSection == 1) {
    SelectSection(1);
    SIZE pos = list->GetScrollPos();
    // Section 1 is reached by adding its offset to the current scroll position; every other value
    // of m_firstSection opens at section 0.
    pos.cy += kSectionPos[1];
    list->SetScrollPos(pos);
  } else {
    SelectSection(0);
  }
}

void CSetUI::SelectSection(int section) {
  if (auto* option = FindControlAs<kit::COptionUI>(kSectionNames[section])) option->Selected(true, false);
}

void CSetUI::JumpTo(int section) {
  if (auto* list = FindControlAs<kit::CListUI>(L"list")) {
    SIZE pos = list->GetScrollPos();
    pos.cy = kSectionPos[section];
    list->SetScrollPos(pos);
  }
}

void CSetUI::OnDisplayChanged(bool show) { ShowPendant(show); }

void CSetUI::ChooseSaveFolder() {
  CCoreModule* core = Core();
  if (!core) return;
  std::wstring folder;
  if (!kit::Desktop().FileDialogs().ChooseFolder(m_hWnd, _(L"选择路径"), core->GetConfig()->GetSavePath(), &folder))
    return;
  while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  if (folder.empty()) return;
  // Pictures must land somewhere: a folder that cannot be written keeps the old one.
  if (!IsWritableFolder(folder)) {
    ShowClientMessage(m_hWnd, _(L"该文件夹无法写入,请另选一个!"));
    return;
  }
  if (CControlUI* c = FindControl(L"savepath")) c->SetText(folder.c_str());
  core->GetConfig()->SetSavePath(folder);
  if (CControlUI* c = FindControl(L"space")) c->SetText(SpaceText(folder).c_str());
  // The cache path is read back from the config after the save path changed.
  if (CControlUI* c = FindControl(L"cachepath")) c->SetText(core->GetConfig()->GetSmallPath().c_str());
}

void CSetUI::OnClear() {
  CControlUI* clear = FindControl(L"clear");
  if (!clear || !Core()) return;
  // After a finished clean-up, the marker in the user data makes a second click open the cache
  // folder instead of clearing again.
  if (clear->GetUserData() == kFinished) {
    OpenFolder(Core()->GetConfig()->GetSmallPath());
    return;
  }
  clear->SetEnabled(false);
  if (CControlUI* gif = FindControl(L"gif")) gif->SetVisible(true);
  Core()->GetConfig()->ClearCache(kReqSettingsClearCache);
}

void CSetUI::OnCacheState(int code, int state) {
  // Only the cleared state for this window's own request changes the button.
  if (code != kReqSettingsClearCache || state != CConfigModule::kCacheCleared) return;
  if (CControlUI* gif = FindControl(L"gif")) gif->SetVisible(false);
  if (CControlUI* clear = FindControl(L"clear")) {
    clear->SetFixedWidth(120);
    clear->SetText(_(L"清理完成,点击查看"));
    clear->SetUserData(kFinished);
    clear->SetEnabled(true);
  }
}

kit::CButtonUI* CSetUI::MakeClassButton(int id, const std::wstring& text, const wchar_t* name) {
  auto* button = new kit::CButtonUI();
  button->SetFixedWidth(60);
  button->SetFixedHeight(26);
  button->SetAttribute(L"font", L"0");
  button->SetAttribute(L"textcolor", L"#ff0097e2");
  button->SetNormalImage(L"res='205' restype='png' source='0,0,80,26'");
  button->SetHotImage(L"res='205' restype='png' source='80,0,160,26'");
  button->SetPushedImage(L"res='205' restype='png' source='160,0,240,26'");
  // The name decides which bound handler a click reaches: "class" removes, "wclass" adds. The id
  // travels as text in the user data for ParseId.
  button->SetName(name);
  button->SetUserData(std::to_wstring(id).c_str());
  button->SetText(text.c_str());
  return button;
}

void CSetUI::BuildSelectedClasses() {
  if (!Core()) return;
  ClassRows rows(m_PaintManager, 1);
  for (int id : Core()->GetConfig()->GetFlClasses()) {
    const std::wstring text = ClassText(id);
    if (text.empty()) continue;
    // Selected classes stop once every row is full; the rest are not shown.
    if (!rows.Advance()) break;
    kit::CButtonUI* button = MakeClassButton(id, text, L"class");
    button->SetToolTip(_(L"点击移除该分类"));
    rows.Add(button);
  }
}

void CSetUI::BuildCandidateClasses() {
  if (!Core()) return;
  const std::set<int> selected = Core()->GetConfig()->GetFlClasses();
  ClassRows rows(m_PaintManager, 4);
  auto add = [&](int id, const std::wstring& text) {
    kit::CButtonUI* button = MakeClassButton(id, text, L"wclass");
    button->SetDisabledImage(L"res='205' restype='png' source='160,0,240,26'");
    // Already selected classes stay visible but disabled, drawn with the pushed look.
    button->SetEnabled(selected.count(id) == 0);
    rows.Add(button);
  };
  for (const auto& [id, c] : Core()->GetData()->GetClassMap()) {
    // A full set of rows stops the build before the two fixed entries.
    if (!rows.Advance()) return;  // the rows ran full: neither the rest nor "收藏" and "本地"
    add(id, c.name);
  }
  add(kFavouritesClassId, _(L"收藏"));
  add(kLocalClassId, _(L"本地"));
}

}  // namespace lumora
