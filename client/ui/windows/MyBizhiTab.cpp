/*
 * Runs the "my wallpapers" tab of the main window. Each of four pages pairs an option, a list, a
 * folder and a scan request code, all indexed by kCollections. Opening a page clears its list and
 * asks the kernel to scan the folder. Each file found comes back through OnFileFound by request
 * code and is placed in the first free thumbnail slot, with new four-slot rows built from layout
 * 136 as needed. Each slot's buttons carry the file path in their user data, and the delete, set
 * and keep handlers read the path from there. Deleting, clearing and adding files all end with a
 * rescan of the page.
 */
#include "windows/MyBizhiTab.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/FileUtil.h"
#include "core/KernelModule.h"
#include "core/Records.h"
#include "base/ControlFactory.h"
#include "kit/render/Image.h"
#include "platform/encoding.h"
#include "windows/ClientWindows.h"
#include "platform/i18n.h"

namespace lumora {

using kit::CControlUI;

namespace {

CCoreModule* Core() { return CCoreModule::Instance().get(); }

constexpr const wchar_t* kKeptLook = L"res='152' restype='png' source='32,0,48,13'";

}  // namespace

// The order is the page index: the tab index in "mtab", the case in Folder and the argument of
// ShowCollection. Page 3 is also the only page with the "addlocal" button.
const CMyBizhiTab::Collection CMyBizhiTab::kCollections[4] = {
    {L"mystored", L"mslist", kReqScanStored, N_(L"确定删除我的收藏壁纸?"), N_(L"删除我的收藏壁纸出错啦!")},
    {L"selfchange", L"sclist", kReqScanChange, N_(L"确定删除手动更换的壁纸?"), N_(L"删除手动更换的壁纸出错啦!")},
    {L"autochange", L"aclist", kReqScanAutoChange, N_(L"确定删除自动更换的壁纸?"), N_(L"删除自动更换的壁纸出错啦!")},
    {L"local", L"llist", kReqScanLocal, N_(L"确定删除本地壁纸?"), N_(L"删除本地壁纸出错啦!")},
};

CMyBizhiTab::CMyBizhiTab(CMainUI& main) : m_main(main) {}

CControlUI* CMyBizhiTab::CreateControl(kit::LPCTSTR pstrClass) {
  return CreateClientControl(pstrClass, WindowTags::kMainWindow);
}

// Any page outside 0..2 falls to the local folder. Without a core the folder is empty.
std::wstring CMyBizhiTab::Folder(int page) const {
  CCoreModule* core = Core();
  if (!core) return std::wstring();
  CConfigModule* config = core->GetConfig();
  switch (page) {
    case 0: return config->GetStoredPath();
    case 1: return config->GetChangePath();
    case 2: return config->GetAutoChangePath();
    default: return config->GetLocalPath();
  }
}

// The page is not range-checked; callers pass 0..3.
kit::CListUI* CMyBizhiTab::List(int page) {
  return dynamic_cast<kit::CListUI*>(m_main.PaintManager().FindControl(kCollections[page].list));
}

// Keeps the result inside 0..3 so it can index kCollections; a missing tab or a selection of -1
// gives page 0.
int CMyBizhiTab::CurrentPage() const {
  auto* tab = dynamic_cast<kit::CTabLayoutUI*>(m_main.PaintManager().FindControl(L"mtab"));
  const int page = tab ? tab->GetCurSel() : 0;
  return page >= 0 && page < 4 ? page : 0;
}

void CMyBizhiTab::OnOpen() {
  auto* option = dynamic_cast<kit::COptionUI*>(m_main.PaintManager().FindControl(kCollections[0].option));
  if (option) option->Selected(true, false);
  ShowCollection(0);
}

// The list is emptied before the scan starts, because scan results are appended to whatever rows
// are there.
void CMyBizhiTab::ShowCollection(int page) {
  if (kit::CListUI* list = List(page)) list->RemoveAll();
  if (auto* tab = dynamic_cast<kit::CTabLayoutUI*>(m_main.PaintManager().FindControl(L"mtab"))) tab->SelectItem(page);
  if (CControlUI* add = m_main.PaintManager().FindControl(L"addlocal")) add->SetVisible(page == 3);
  if (Core()) Core()->GetKernel()->ScanFolder(Folder(page), kCollections[page].scanCode);
}

void CMyBizhiTab::Rescan(int page) {
  if (kit::CListUI* list = List(page)) list->RemoveAll();
  if (Core()) Core()->GetKernel()->ScanFolder(Folder(page), kCollections[page].scanCode);
}

void CMyBizhiTab::Notify(kit::TNotifyUI& msg) {
  const kit::CDuiString& name = msg.pSender->GetName();
  if (msg.sType == L"selectchanged") {
    for (int page = 0; page < 4; ++page) {
      // Only the option that became selected starts a scan, since deselecting the previous one
      // also sends selectchanged.
      if (name == kCollections[page].option && static_cast<kit::COptionUI*>(msg.pSender)->IsSelected())
        ShowCollection(page);
    }
    return;
  }
  if (msg.sType != L"click") return;
  if (name == L"delete") DeleteOne(msg.pSender);
  else if (name == L"setbz1") SetOne(msg.pSender);
  else if (name == L"stored1") KeepOne(msg.pSender);
  else if (name == L"clearbz") DeleteAll();
  else if (name == L"addlocal") AddLocal();
}

// A file lands on every page whose scan code matches the request; results of unrelated requests
// are ignored.
void CMyBizhiTab::OnFileFound(const std::wstring& path, int requestCode) {
  for (int page = 0; page < 4; ++page)
    if (kCollections[page].scanCode == requestCode) AddFound(page, path);
}

void CMyBizhiTab::OnFolderEmpty(const std::wstring&, int) {
  // An empty collection is an empty list.
}

// Walks all slots of all rows. It stops at a slot already holding this path, and otherwise
// remembers the first slot whose pic1 has no path. A new row is built only when no slot was free.
// Its other three slots stay empty for the next files.
void CMyBizhiTab::AddFound(int page, const std::wstring& path) {
  kit::CListUI* list = List(page);
  if (!list) return;
  kit::CPaintManagerUI& pm = m_main.PaintManager();
  CControlUI* slot = nullptr;
  for (int row = 0; row < list->GetCount(); ++row) {
    for (int i = 1; i <= kSlotsPerRow; ++i) {
      CControlUI* container =
          pm.FindSubControlByName(list->GetItemAt(row), (L"container" + std::to_wstring(i)).c_str());
      CControlUI* pic = container ? pm.FindSubControlByName(container, L"pic1") : nullptr;
      if (!pic) continue;
      // Two scans of one folder close together (the tab opened twice) show each file once.
      if (pic->GetUserData() == path.c_str()) return;
      if (!slot && pic->GetUserData().IsEmpty()) slot = container;
    }
  }
  if (!slot) {
    kit::CDialogBuilder builder;
    // this is passed as the builder callback, so custom classes in the row layout come from
    // CreateControl.
    CControlUI* row = builder.Create(kRowLayout, L"XML", this, &pm);
    if (!row) return;
    list->Add(row);
    slot = pm.FindSubControlByName(row, L"container1");
    if (!slot) return;
  }
  const std::wstring image = L"file='" + path + L"'";
  // The path is stored on every button of the slot; DeleteOne, SetOne and KeepOne read it back
  // from the sender's user data.
  for (const wchar_t* name : {L"pic1", L"delete", L"stored1", L"setbz1"})
    if (CControlUI* c = pm.FindSubControlByName(slot, name)) c->SetUserData(path.c_str());
  if (auto* pic = dynamic_cast<kit::COptionUI*>(pm.FindSubControlByName(slot, L"pic1"))) {
    pic->SetForeImage(image.c_str());
    pic->SetHotImage(image.c_str());
    pic->SetSelectedImage(image.c_str());
    pic->SetEnabled(true);
    pic->SetVisible(true);
  }
  CControlUI* stored = pm.FindSubControlByName(slot, L"stored1");
  if (!stored) return;
  if (page == 0) {
    stored->SetVisible(false);
  } else if (Core() && FileExists(Core()->GetConfig()->GetStoredPath() + L"/" + LastSegment(path))) {
    ShowKeptLook(stored);
  }
}

void CMyBizhiTab::ShowKeptLook(CControlUI* button) {
  if (auto* b = dynamic_cast<kit::CButtonUI*>(button)) {
    b->SetNormalImage(kKeptLook);
    b->SetHotImage(kKeptLook);
    b->SetPushedImage(kKeptLook);
  }
}

int CMyBizhiTab::Message(const std::wstring& text, const std::wstring& link) {
  return ShowClientMessage(m_main.GetHWND(), text, link);
}

void CMyBizhiTab::DeleteOne(CControlUI* button) {
  const std::string path = platform::WideToUtf8(button->GetUserData().GetData());
  // std::remove returns non-zero when the file could not be removed. An empty path is reported the
  // same way without trying.
  if (path.empty() || std::remove(path.c_str()) != 0) {
    Message(_(L"删除壁纸出错啦!"));
    return;
  }
  // The button goes with its row: rebuild once this notification is over.
  const int page = CurrentPage();
  m_main.PostTask([this, page] { Rescan(page); });
}

void CMyBizhiTab::SetOne(CControlUI* button) {
  if (!Core() || !Core()->GetKernel()->SetWallpaper(button->GetUserData().GetData())) Message(_(L"设置壁纸出错啦!"));
}

void CMyBizhiTab::KeepOne(CControlUI* button) {
  // The third argument is true here, while AddLocal passes false.
  if (Core() &&
      CKernelModule::CopyToCollection(button->GetUserData().GetData(), Core()->GetConfig()->GetStoredPath(), true))
    ShowKeptLook(button);
  else Message(_(L"收藏壁纸错误啦!"));
}

void CMyBizhiTab::DeleteAll() {
  const int page = CurrentPage();
  // ShowClientMessage returns 2 only for the link or Enter, so closing the box, or having no core,
  // leaves the folder untouched.
  if (Message(_(kCollections[page].question), _(L"点击确定")) != 2 || !Core()) return;
  if (Core()->GetKernel()->DeleteAllPictures(Folder(page))) Rescan(page);
  else Message(_(kCollections[page].failure));
}

// For a single file, the path plus two NULs must fit. Example for several: the first file
// "/p/a.jpg" has its last slash at index 2, giving 3. Adding "a.jpg" and "b.png" at 5+1 each gives
// 15, and the final NUL makes 16 ≤ 260. Without a slash the folder part counts as 1.
bool CMyBizhiTab::SelectionFits(const std::vector<std::wstring>& files) {
  if (files.empty()) return false;
  if (files.size() == 1) return files[0].size() + 2 <= kSelectionLimit;
  // Folder, then each name, each ended by a NUL, then the closing NUL.
  const std::wstring& first = files[0];
  const size_t cut = first.find_last_of(L'/');
  size_t length = (cut == std::wstring::npos ? 0 : cut) + 1;
  for (const std::wstring& f : files) length += LastSegment(f).size() + 1;
  return length + 1 <= kSelectionLimit;
}

bool CMyBizhiTab::LooksLikePicture(const std::wstring& path) {
  // Named as a kind of picture the list shows, with a header gdk-pixbuf reads
  // and a size the windows can show.
  const std::string file = platform::WideToUtf8(path);
  if (!IsPictureName(platform::WideToUtf8(LastSegment(path)))) return false;
  int width = 0, height = 0;
  // gdk_pixbuf_get_file_info returns null when it does not recognise the format, so unreadable
  // files are refused before the size check.
  if (!gdk_pixbuf_get_file_info(file.c_str(), &width, &height)) return false;
  return kit::ImageSizeAllowed(width, height);
}

void CMyBizhiTab::AddLocal() {
  if (!Core()) return;
  std::vector<std::wstring> files;
  // A false return (for instance, the dialog was cancelled) adds nothing.
  if (!kit::Desktop().FileDialogs().OpenFiles(m_main.GetHWND(), L"", {{_(L"图像文件"), PictureMimeTypes()}}, true,
                                              &files))
    return;
  // What did not fit the dialog's buffer never came back from it.
  if (!SelectionFits(files)) return;
  const std::wstring localDir = Core()->GetConfig()->GetLocalPath();
  int refused = 0;
  // Each file is judged alone: refused files are counted while the rest are still copied.
  for (const std::wstring& file : files) {
    // A file of that name already there is kept.
    if (!LooksLikePicture(file) || !CKernelModule::CopyToCollection(file, localDir, false)) ++refused;
  }
  // The local page is rescanned even when every file was refused, then the count of refused files
  // is reported with a plural-aware text.
  Rescan(3);
  if (refused > 0)
    Message(platform::FillText(P_(L"有%d个文件不是可读的图片,没有添加", L"有%d个文件不是可读的图片,没有添加", refused),
                               {std::to_wstring(refused)}));
}

}  // namespace lumora
