/*
 * Shows one wallpaper of a library list at full size over the work area, with a strip of
 * thumbnails for its page, and steps through the list page by page. The constructor subscribes to
 * the HTTP error and page signals. Each handler checks the global closed flag and posts its work
 * through m_life's poster. InitWindow adds a floating loading label and bar, then fills the strip
 * from the data module's cached page of the starting record, which selects and shows that record.
 * Step moves the selection within the shown page, or flips the thumbnail tab and requests the next
 * page. OnWallpaperPage fills that page, and OnRequestError rolls it back. m_currentId, m_start
 * and m_pageDirection are the state these steps share.
 */
#include "windows/CheckBigPicUI.h"

#include <atomic>
#include <cstdio>

#include "core/Companion.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "core/DataModule.h"
#include "core/DownloaderModule.h"
#include "core/FileUtil.h"
#include "core/HttpModule.h"
#include "core/KernelModule.h"
#include "core/PictureUrl.h"
#include "controls/Progress.h"
#include "controls/TabLayoutExUI.h"
#include "platform/debug.h"
#include "platform/encoding.h"
#include "windows/ClientWindows.h"
#include "platform/i18n.h"

namespace lumora {

using kit::CControlUI;
using kit::TNotifyUI;

namespace {

// Starts true, so PreviewClosed reports true before any preview exists. The constructor clears it
// and the destructor sets it again. It is atomic because the signal handlers read it on whatever
// thread raises the HTTP signals.
std::atomic<bool> g_previewClosed{true};

// Null when no core module instance exists.
CCoreModule* Core() { return CCoreModule::Instance().get(); }

// Wraps a path as an image attribute, e.g. C:/p/a.jpg gives file='C:/p/a.jpg'.
std::wstring FileImage(const std::wstring& path) { return L"file='" + path + L"'"; }

// The four arrow buttons, which EnableArrows switches on and off together.
const wchar_t* const kArrows[] = {L"bigleft", L"bigright", L"smallleft", L"smallright"};

}  // namespace

// m_life is declared before m_downloads, so its poster already exists when m_downloads is built
// from it. Without a core module, m_downloads gets a null downloader.
CCheckBigPicUI::CCheckBigPicUI(int recordId, int total, int start, int classId, int subClassId)
    : WindowImplBaseEx(kLayoutId, kClassName),
      m_recordId(recordId),
      m_total(total),
      m_start(start),
      m_classId(classId),
      m_subClassId(subClassId),
      m_downloads(Core() ? Core()->GetDownloader() : nullptr, m_life.GetPoster()) {
  SetControlTags(WindowTags::kPreview);
  SetCaptionTitle(_(L"壁纸预览"));
  SwallowCaptionMaximise(true);
  // Cleared before the connections are made, so their handlers accept results for this preview.
  g_previewClosed = false;
  CCoreModule* core = Core();
  if (!core) return;
  m_connections.emplace_back(
      core->GetHttp()->ConnectRequestError([this, poster = m_life.GetPoster()](std::wstring, int code) {
        if (g_previewClosed) return;
        poster.Post([this, code] { OnRequestError(code); });
      }));
  m_connections.emplace_back(core->GetHttp()->ConnectWallpaperPage(
      [this, poster = m_life.GetPoster()](std::vector<lumora_bizhi_struct> records, int, int, int, int, int code) {
        // Only answers with kReqPreviewPage are taken; other codes on the same signal are ignored.
        // The records are moved into the posted task.
        if (g_previewClosed || code != kReqPreviewPage) return;
        poster.Post([this, records = std::move(records), code] { OnWallpaperPage(records, code); });
      }));
}

// Ends m_life and drops the connections before the members go, then marks no preview open, so
// handlers still running drop their results.
CCheckBigPicUI::~CCheckBigPicUI() {
  m_life.End();
  m_connections.clear();
  g_previewClosed = true;
  if (kit::IsWindow(m_hWnd)) kit::DestroyWindow(m_hWnd);
}

bool CCheckBigPicUI::PreviewClosed() { return g_previewClosed; }

UINT CCheckBigPicUI::ShowPreview(HWND parent) { return ShowModalCentered(parent); }

void CCheckBigPicUI::InitWindow() {
  BindNotify(L"closebtn", L"click", [this](TNotifyUI) { Close(1); });
  // Both arrow sizes step the same way.
  for (const wchar_t* name : {L"bigleft", L"smallleft"}) BindNotify(name, L"click", [this](TNotifyUI) { Previous(); });
  for (const wchar_t* name : {L"bigright", L"smallright"}) BindNotify(name, L"click", [this](TNotifyUI) { Next(); });
  // 2 * kPageSize = 20 options, small1..small20, spread over the two thumbnail sets. Only a
  // selection (not a deselection) shows the record whose id FillStrip put in the option's tag.
  for (int i = 1; i <= 2 * kPageSize; ++i) {
    BindNotify((L"small" + std::to_wstring(i)).c_str(), L"selectchanged", [this](TNotifyUI msg) {
      auto* option = static_cast<kit::COptionUI*>(msg.pSender);
      if (option->IsSelected()) ShowRecord(static_cast<int>(option->GetTag()));
    });
  }
  // The three action buttons read the record id that ShowRecord writes into their tags.
  BindNotify(L"savelocal", L"click", [this](TNotifyUI msg) { SaveLocal(static_cast<int>(msg.pSender->GetTag())); });
  BindNotify(L"setbz", L"click", [this](TNotifyUI msg) { SetAsWallpaper(static_cast<int>(msg.pSender->GetTag())); });
  BindNotify(L"addstored", L"click", [this](TNotifyUI msg) { Keep(static_cast<int>(msg.pSender->GetTag())); });

  // The loading indicator floats over the big picture.
  CControlUI* bigtab = FindControl(L"bigtab");
  // The label and bar become floating children of bigtab's parent, so they can lie over the big
  // picture.
  auto* holder = bigtab ? dynamic_cast<kit::CContainerUI*>(bigtab->GetParent()) : nullptr;
  m_loadingLabel = new kit::CLabelUI();
  m_loadingLabel->SetFloat(true);
  m_loadingLabel->SetTextColor(0xFFFF0000);
  m_loadingLabel->SetAttribute(L"align", L"center");
  m_loadingLabel->SetAttribute(L"valign", L"top");
  m_loadingLabel->SetAttribute(L"font", L"1");
  m_loadingLabel->SetVisible(false);
  m_loadingBar = new CProgress();
  m_loadingBar->SetVisible(false);
  // Without that parent, both controls are freed and the pointers set to null. The loading methods
  // then return early, and the timer that drives OnLoadingTick is never started.
  if (holder) {
    holder->Add(m_loadingLabel);
    holder->Add(m_loadingBar);
  } else {
    delete m_loadingLabel;
    delete m_loadingBar;
    m_loadingLabel = nullptr;
    m_loadingBar = nullptr;
  }

  const RECT work = kit::GetWorkArea();
  // The window covers the work area, not the whole screen.
  kit::MoveWindow(m_hWnd, work.left, work.top, work.right - work.left, work.bottom - work.top);
  // The first fill uses the cached page that holds the starting record, with that record as the
  // key, so it is selected and shown.
  if (Core()) FillStrip(Core()->GetData()->GetPageOf(m_recordId), m_recordId);
}

kit::COptionUI* CCheckBigPicUI::Thumb(int set, int i) {
  // Set 1, i = 3 gives small14; set 0, i = 3 gives small4.
  return FindControlAs<kit::COptionUI>((L"small" + std::to_wstring(set * kPageSize + i + 1)).c_str());
}

// Big slots bigbz1..bigbz10 are shared by both thumbnail sets.
CControlUI* CCheckBigPicUI::Big(int i) { return FindControl((L"bigbz" + std::to_wstring(i + 1)).c_str()); }

int CCheckBigPicUI::ShownSet() {
  auto* tab = FindControlAs<kit::CTabLayoutUI>(L"smalltab");
  // Tab index 1 means set 1; any other index, or a missing tab, means set 0.
  return tab && tab->GetCurSel() == 1 ? 1 : 0;
}

// Fills the shown set's thumbnails and the big slots from records, taking each picture from its
// folder or starting its download, then selects the thumbnail of keyId. Slots past the end of
// records are cleared and disabled.
void CCheckBigPicUI::FillStrip(const std::vector<lumora_bizhi_struct>& records, int keyId) {
  CCoreModule* core = Core();
  if (!core) return;
  const int set = ShownSet();
  const std::wstring smallDir = core->GetConfig()->GetSmallPath();
  const std::wstring bigDir = core->GetConfig()->GetBigPath();
  for (int i = 0; i < kPageSize; ++i) {
    kit::COptionUI* thumb = Thumb(set, i);
    CControlUI* big = Big(i);
    if (!thumb || !big) continue;
    if (i >= static_cast<int>(records.size())) {
      // Nothing here on this page: no record, no picture.
      thumb->Selected(false, false);
      thumb->SetEnabled(false);
      // Tag 0 marks an empty slot; ShowRecord ignores ids <= 0.
      thumb->SetTag(0);
      thumb->SetForeImage(L"");
      big->SetTag(0);
      big->SetBkImage(L"");
      continue;
    }
    const lumora_bizhi_struct& record = records[i];
    thumb->SetTag(static_cast<kit::UINT_PTR>(record.id));
    big->SetTag(static_cast<kit::UINT_PTR>(record.id));
    thumb->SetEnabled(true);

    // The thumbnail address depends on the window's scale factor. Its file is the address's last
    // segment inside the small-picture folder.
    const std::wstring midUrl = SelectGridPictureUrl(record, kit::GetWindowScaleFactor(m_hWnd));
    const std::wstring midName = LastSegment(midUrl);
    const std::wstring midFile = smallDir + L"/" + midName;
    if (!midName.empty() && FileExists(midFile)) {
      thumb->SetForeImage(FileImage(midFile).c_str());
      thumb->SetSelectedImage(FileImage(midFile).c_str());
    } else {
      thumb->SetForeImage(L"");
      thumb->SetSelectedImage(L"");
      // Without a file name nothing is fetched. When a download fails, the thumbnail stays blank.
      if (!midName.empty())
        m_downloads.Download(midUrl, smallDir, midName, record.id, kReqPreviewMid,
                             [this, id = record.id](bool failed, const std::wstring& path) {
                               if (!failed) OnThumbnail(id, path);
                             });
    }
    const std::wstring bigUrl = BigPictureUrl(record);
    const std::wstring bigName = LastSegment(bigUrl);
    const std::wstring bigFile = bigDir + L"/" + bigName;
    if (!bigName.empty() && FileExists(bigFile)) {
      big->SetBkImage(FileImage(bigFile).c_str());
    } else {
      // The empty file attribute clears the slot until the download ends in OnBigPicture.
      big->SetBkImage(L"file=''");
      // A second request for a picture still downloading shares the first one's result.
      if (!bigName.empty())
        m_downloads.Download(
            bigUrl, bigDir, bigName, record.id, kReqPreviewFull,
            [this, id = record.id](bool failed, const std::wstring& path) { OnBigPicture(id, failed, path); });
      // The loading bar is only for the record on display.
      if (record.id == m_currentId) ShowLoading();
    }
  }
  // Marks the key record's thumbnail as selected and shows that record. A key that is not on the
  // page selects nothing.
  for (int i = 0; i < kPageSize && i < static_cast<int>(records.size()); ++i) {
    if (records[i].id != keyId) continue;
    // "InitPreviewPics" in this debug text is an older name of FillStrip; the
    // text stays as it is for those who read it.
    platform::DebugOutputF("Lumora:CCheckBigPicUI::InitPreviewPics:id=%d,tag=%s\n", keyId,
                           platform::WideToUtf8(records[i].tag).c_str());
    if (kit::COptionUI* thumb = Thumb(set, i)) {
      thumb->Selected(true, false);
      ShowRecord(keyId);
    }
  }
}

std::wstring CCheckBigPicUI::BigPictureUrl(const lumora_bizhi_struct& record) const {
  // Falls back to record.url when the chosen address is empty, e.g. at scale 2 with no suitable
  // variant.
  if (record.url.empty() || kit::GetWindowScaleFactor(m_hWnd) < 2) return record.url;
  const std::wstring chosen = SelectPictureUrl(record);
  return chosen.empty() ? record.url : chosen;
}

// Tags the action buttons with id, then finds the big slot holding id. It then loads the cached
// big picture, sets the kept look, slides bigtab to that slot and shows or hides the loading bar.
void CCheckBigPicUI::ShowRecord(int id) {
  CCoreModule* core = Core();
  // Empty slots carry tag 0 and are ignored here.
  if (!core || id <= 0) return;
  m_currentId = id;
  for (const wchar_t* name : {L"addstored", L"savelocal", L"setbz"})
    if (CControlUI* button = FindControl(name)) button->SetTag(static_cast<kit::UINT_PTR>(id));
  int index = -1;
  for (int i = 0; i < kPageSize; ++i)
    if (Big(i) && static_cast<int>(Big(i)->GetTag()) == id) index = i;
  // A record that is not on the shown page still becomes current and tags the buttons, but nothing
  // is displayed.
  if (index < 0) return;
  const lumora_bizhi_struct record = core->GetData()->GetWallpaper(id);
  const std::wstring bigUrl = BigPictureUrl(record);
  const std::wstring bigFile = core->GetConfig()->GetBigPath() + L"/" + LastSegment(bigUrl);
  if (!bigUrl.empty() && FileExists(bigFile)) Big(index)->SetBkImage(FileImage(bigFile).c_str());
  // Kept means that the stored folder holds the file named after SelectPictureUrl's last segment,
  // which is the same name Keep writes.
  const std::wstring keptName = LastSegment(SelectPictureUrl(record));
  ShowKeptLook(!keptName.empty() && FileExists(core->GetConfig()->GetStoredPath() + L"/" + keptName));
  if (auto* bigtab = FindControlAs<CTabLayoutExUI>(L"bigtab")) bigtab->SelectItemAnimated(index, 1, false);
  // Loading follows the downloader's state for this id, so switching records hides a bar that
  // belongs to another picture.
  if (core->GetDownloader()->IsDownloading(id)) ShowLoading();
  else HideLoading();
}

void CCheckBigPicUI::ShowKeptLook(bool kept) {
  // Kept shows one cell in every state. Not kept uses separate normal and hot cells, while pushed
  // always shows the kept cell.
  auto* button = FindControlAs<kit::CButtonUI>(L"addstored");
  if (!button) return;
  const wchar_t* keptCell = L"res='206' restype='png' source='148,0,222,16'";
  button->SetNormalImage(kept ? keptCell : L"res='206' restype='png' source='0,0,74,16'");
  button->SetHotImage(kept ? keptCell : L"res='206' restype='png' source='74,0,148,16'");
  button->SetPushedImage(keptCell);
}

void CCheckBigPicUI::Next() { Step(+1); }
void CCheckBigPicUI::Previous() { Step(-1); }

// Moves the selection by delta within the shown page, or turns the page when the move falls
// outside it.
void CCheckBigPicUI::Step(int delta) {
  auto* tab = FindControlAs<CTabLayoutExUI>(L"smalltab");
  auto* page = tab ? dynamic_cast<kit::CContainerUI*>(tab->GetItemAt(tab->GetCurSel())) : nullptr;
  if (!page) return;
  int selected = -1;
  for (int i = 0; i < page->GetCount(); ++i) {
    auto* option = dynamic_cast<kit::COptionUI*>(page->GetItemAt(i));
    if (option && option->IsSelected()) selected = i;
  }
  // Options sit at every second child of the page, so child / 2 is the slot. With nothing
  // selected, the first child is chosen. For example, selected child 4 (slot 2) with delta +1
  // gives child 6, slot 3.
  const int candidate = selected < 0 ? 0 : selected + 2 * delta;
  if (candidate >= 0 && candidate < page->GetCount()) {
    // With m_total 23 and m_start 20, slot 3 is at or past 23 - 20 = 3, so the step stops.
    if (delta > 0 && candidate / 2 >= m_total - m_start) return;  // past the end of the list
    if (auto* option = dynamic_cast<kit::COptionUI*>(page->GetItemAt(candidate))) {
      // A disabled option is an empty slot and is not selected.
      if (option->IsEnabled()) option->Selected(true);
    }
    return;
  }
  // No next page when m_start + 10 >= m_total, e.g. start 20 with total 28. No previous page while
  // m_start < 10.
  if (delta > 0 && m_start + kPageSize >= m_total) return;
  if (delta < 0 && m_start < kPageSize) return;
  // Flips to the other thumbnail set, animated in the step's direction.
  tab->SelectItemAnimated(1 - tab->GetCurSel(), delta > 0 ? 0 : 1, true);
  m_start += delta * kPageSize;
  // Remembered so that OnRequestError can undo the move.
  m_pageDirection = delta;
  RequestPage();
  const int set = ShownSet();
  // The new set's thumbnails are blanked until the page arrives.
  for (int i = 0; i < kPageSize; ++i) {
    if (kit::COptionUI* thumb = Thumb(set, i)) {
      thumb->SetForeImage(L"file=''");
      thumb->SetSelectedImage(L"file=''");
    }
  }
}

void CCheckBigPicUI::RequestPage() {
  // The arrows stay off until OnWallpaperPage or OnRequestError turns them back on.
  EnableArrows(false);
  CCoreModule* core = Core();
  if (!core) return;
  // A subclass of -1 means no keyword; otherwise the subclass's name is sent.
  const std::wstring word = m_subClassId == -1 ? std::wstring() : core->GetData()->GetSubClass(m_subClassId).name;
  core->GetHttp()->RequestWallpapers(m_classId, word, kReqPreviewPage, m_subClassId, m_start, kPageSize);
}

void CCheckBigPicUI::EnableArrows(bool enable) {
  for (const wchar_t* name : kArrows)
    if (CControlUI* arrow = FindControl(name)) arrow->SetEnabled(enable);
}

void CCheckBigPicUI::OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int code) {
  if (code != kReqPreviewPage || !Core()) return;
  // The move is settled, so nothing is left to undo.
  m_pageDirection = 0;
  // Stored, so that GetPageOf can rebuild this page later, as OnRequestError does.
  Core()->GetData()->StoreWallpapers(records);
  // The page's first record becomes the selected one. An empty page selects nothing.
  FillStrip(records, records.empty() ? 0 : records.front().id);
  EnableArrows(true);
}

void CCheckBigPicUI::OnRequestError(int code) {
  if (code == kReqPreviewPage) {
    Message(_(L"获取壁纸信息出错啦!"));
    // Back to the page that is still known, so the arrows can try again.
    if (m_pageDirection != 0) {
      // For example, stepping from 10 to 20 and failing brings m_start back to 10. The tab flips
      // back, and the strip is refilled from the cached page of the current record.
      m_start -= m_pageDirection * kPageSize;
      m_pageDirection = 0;
      if (auto* tab = FindControlAs<CTabLayoutExUI>(L"smalltab"))
        tab->SelectItemAnimated(1 - tab->GetCurSel(), 1, true);
      if (Core()) FillStrip(Core()->GetData()->GetPageOf(m_currentId), m_currentId);
    }
    EnableArrows(true);
  } else if (code == kReqPreviewFull) {
    Message(_(L"壁纸下载信息出错啦!您可以重试一下"));
  } else if (code == kReqPreviewSet) {
    Message(_(L"设置壁纸出错啦!您可以重试一下"));
  }
}

void CCheckBigPicUI::OnThumbnail(int id, const std::wstring& path) {
  // Both sets are searched, because the page may have turned while the download ran. Only the
  // first match is set.
  for (int set = 0; set < 2; ++set) {
    for (int i = 0; i < kPageSize; ++i) {
      kit::COptionUI* thumb = Thumb(set, i);
      if (thumb && static_cast<int>(thumb->GetTag()) == id) {
        thumb->SetForeImage(FileImage(path).c_str());
        thumb->SetSelectedImage(FileImage(path).c_str());
        return;
      }
    }
  }
}

// A failure is only reported for the record on display. A success sets every big slot that carries
// id.
void CCheckBigPicUI::OnBigPicture(int id, bool failed, const std::wstring& path) {
  if (failed) {
    // A download that broke off leaves the picture as it was and says so.
    if (id == m_currentId) {
      HideLoading();
      OnRequestError(kReqPreviewFull);
    }
    return;
  }
  for (int i = 0; i < kPageSize; ++i) {
    if (Big(i) && static_cast<int>(Big(i)->GetTag()) == id) Big(i)->SetBkImage(FileImage(path).c_str());
  }
  if (id == m_currentId) HideLoading();
}

void CCheckBigPicUI::OnKept(int id) {
  if (id == m_currentId) ShowKeptLook(true);
  // A result of 2 means the message's link was used; it opens the stored folder.
  if (Message(_(L"壁纸收藏成功"), _(L"点击打开收藏目录")) == 2 && Core())
    OpenFolder(Core()->GetConfig()->GetStoredPath());
}

// ---- actions ----

bool CCheckBigPicUI::FindActionPicture(int id, ActionPicture* picture) {
  // Fails with no core, id <= 0 or an empty file name. Otherwise it fills the address, the name,
  // the GetBizhiPath folder and the file path, and records whether that file already exists.
  CCoreModule* core = Core();
  if (!core || id <= 0) return false;
  picture->url = SelectPictureUrl(core->GetData()->GetWallpaper(id));
  picture->name = LastSegment(picture->url);
  if (picture->name.empty()) return false;
  picture->folder = core->GetConfig()->GetBizhiPath();
  picture->file = picture->folder + L"/" + picture->name;
  picture->cached = FileExists(picture->file);
  return true;
}

void CCheckBigPicUI::SetAsWallpaper(int id) {
  ActionPicture picture;
  if (!FindActionPicture(id, &picture)) return;
  // ReportWallpaperSet runs at once, whether the picture was cached or is still downloading.
  if (picture.cached) ApplyWallpaper(picture.file);
  else
    m_downloads.Download(picture.url, picture.folder, picture.name, id, kReqPreviewSet,
                         [this](bool failed, const std::wstring& path) {
                           if (failed) OnRequestError(kReqPreviewSet);
                           else ApplyWallpaper(path);
                         });
  ReportWallpaperSet(id);
}

void CCheckBigPicUI::ApplyWallpaper(const std::wstring& file) {
  CCoreModule* core = Core();
  if (!core) return;
  const std::wstring changeDir = core->GetConfig()->GetChangePath();
  // On success the file is copied into the change folder, and a message closes after
  // kSetSuccessSeconds.
  if (core->GetKernel()->SetWallpaper(file)) {
    CKernelModule::CopyToCollection(file, changeDir, true);
    Message(_(L"设置壁纸成功"), L"", kSetSuccessSeconds);
    return;
  }
  // The retry box: each use of its link tries again; a later success copies quietly.
  while (Message(_(L"设置壁纸出错啦!"), _(L"请点击这里再试一次")) == 2) {
    if (core->GetKernel()->SetWallpaper(file)) {
      CKernelModule::CopyToCollection(file, changeDir, true);
      return;
    }
  }
}

void CCheckBigPicUI::SaveLocal(int id) {
  ActionPicture picture;
  if (!FindActionPicture(id, &picture)) return;
  // A missing picture is first downloaded into the wallpaper folder and then copied to the local
  // folder.
  if (picture.cached) CopyToLocal(picture.file);
  else
    m_downloads.Download(picture.url, picture.folder, picture.name, id, kReqPreviewSaveLocal,
                         [this](bool failed, const std::wstring& path) {
                           if (failed) Message(_(L"保存到本地出错啦!"));
                           else CopyToLocal(path);
                         });
}

void CCheckBigPicUI::CopyToLocal(const std::wstring& file) {
  CCoreModule* core = Core();
  if (!core) return;
  const std::wstring localDir = core->GetConfig()->GetLocalPath();
  if (CKernelModule::CopyToCollection(file, localDir, true)) {
    if (Message(_(L"壁纸保存成功"), _(L"点击打开保存目录")) == 2) OpenFolder(localDir);
  } else {
    Message(_(L"保存到本地出错啦!"));
  }
}

void CCheckBigPicUI::Keep(int id) {
  ActionPicture picture;
  if (!FindActionPicture(id, &picture)) return;
  const std::wstring storedDir = Core()->GetConfig()->GetStoredPath();
  // No copy is needed here: the download writes straight into the stored folder, and OnKept
  // reports the result.
  if (!picture.cached) {
    // Straight into the favourites folder.
    m_downloads.Download(picture.url, storedDir, picture.name, id, kReqPreviewKeep,
                         [this, id](bool failed, const std::wstring&) {
                           if (failed) Message(_(L"收藏壁纸出错啦!"));
                           else OnKept(id);
                         });
    return;
  }
  if (CKernelModule::CopyToCollection(picture.file, storedDir, true)) {
    ShowKeptLook(true);
    if (Message(_(L"壁纸收藏成功"), _(L"点击打开收藏目录")) == 2) OpenFolder(storedDir);
  } else {
    Message(_(L"收藏壁纸出错啦!"));
  }
}

int CCheckBigPicUI::Message(const std::wstring& text, const std::wstring& link, int countdown) {
  // Callers treat 2 as the link having been used.
  return ShowClientMessage(m_hWnd, text, link, countdown);
}

// ---- loading indicator ----

bool CCheckBigPicUI::LoadingShown() const { return m_loadingLabel && m_loadingLabel->IsVisible(); }

void CCheckBigPicUI::ShowLoading() {
  // Does nothing while the bar is already shown, so the timer and the text are not restarted.
  if (!m_loadingLabel || !m_loadingBar || LoadingShown()) return;
  m_loadingLabel->SetVisible(true);
  m_loadingBar->SetVisible(true);
  m_loadingBar->SetMaxValue(100);
  // Ticks every kLoadingTickMs (500 ms) into OnTimer.
  kit::SetTimer(m_hWnd, kLoadingTimer, kLoadingTickMs);
  m_loadingLabel->SetText(_(L"正在加载中   0%"));
  PlaceLoading();
}

void CCheckBigPicUI::HideLoading() {
  if (!m_loadingLabel || !m_loadingBar) return;
  // Stops the polling timer and resets the bar for the next download.
  kit::KillTimer(m_hWnd, kLoadingTimer);
  m_loadingLabel->SetVisible(false);
  m_loadingBar->SetVisible(false);
  m_loadingBar->SetValue(0);
}

// Puts the label and bar over the big picture. SetFixedXY takes coordinates relative to the
// parent, hence the subtraction of parent.left and parent.top.
void CCheckBigPicUI::PlaceLoading() {
  CControlUI* bigtab = FindControl(L"bigtab");
  if (!bigtab || !m_loadingLabel || !m_loadingBar || !m_loadingLabel->GetParent()) return;
  const RECT rc = bigtab->GetPos();
  const RECT parent = m_loadingLabel->GetParent()->GetPos();
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // For bigtab at (100,50) sized 800x600 with the parent at (0,0): x = 100 + 200 = 300 and y = 50
  // + 18 + 300 = 368. Both controls are 400 wide, and the bar sits 38 lower, at 406.
  const int x = rc.left + (w >> 2), y = rc.top + (h >> 5) + (h >> 1);
  m_loadingLabel->SetFixedXY(SIZE{x - parent.left, y - parent.top});
  m_loadingLabel->SetFixedWidth(w >> 1);
  m_loadingLabel->SetFixedHeight(52);
  m_loadingBar->SetFixedXY(SIZE{x - parent.left, y + 38 - parent.top});
  m_loadingBar->SetFixedWidth(w >> 1);
  m_loadingBar->SetFixedHeight(14);
}

void CCheckBigPicUI::OnLoadingTick() {
  DownloadProgress progress;
  // No progress entry, or a total of 0, leaves the bar unchanged; this also avoids dividing by
  // zero.
  if (!Core() || !Core()->GetDownloader()->GetProgress(m_currentId, &progress) || progress.total == 0) return;
  m_loadingBar->SetMaxValue(progress.total);
  m_loadingBar->SetValue(progress.received);
  // Once everything has arrived, the bar hides itself even before OnBigPicture runs.
  if (progress.received >= progress.total) {
    HideLoading();
    return;
  }
  wchar_t text[64];
  std::swprintf(text, 64, _(L"正在加载中   %2d%%"),
                static_cast<int>(static_cast<long long>(progress.received) * 100 / progress.total));
  m_loadingLabel->SetText(text);
}

void CCheckBigPicUI::OnTimer(kit::UINT_PTR id) {
  if (id == kLoadingTimer) OnLoadingTick();
}

void CCheckBigPicUI::Notify(TNotifyUI& msg) {
  // Any bigtab notification re-places the loading controls over the picture before the base
  // handling runs.
  if (msg.pSender && msg.pSender->GetName() == L"bigtab") PlaceLoading();
  WindowImplBaseEx::Notify(msg);
}

}  // namespace lumora
