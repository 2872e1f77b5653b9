// The collections tab of the main window on the headless host: rows of four
// pictures from folder scans, delete, keep, set, clear and adding local pictures.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <cstring>

#include "ClientWindowsTestEnv.h"
#include "core/FileUtil.h"
#include "windows/MyBizhiTab.h"

using namespace lumora;

namespace uiwin {
namespace {

// The signature and header of a PNG of 40000 x 40000 pixels and the start of
// its pixel data.
std::string HugePngHeader() {
  return std::string(
             "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x9c\x40\x00\x00\x9c\x40\x08\x02\x00\x00\x00\xde\x6e\x99\x52"
             "\x00\x00\x10\x00IDAT",
             41) +
         std::string(4096, '\0');
}

class MyBizhiTest : public ClientWindowsTest {
 protected:
  MyBizhiTest() : ClientWindowsTest("mybizhi") {}
  kit::CControlUI* Find(const wchar_t* name) { return main_->PaintManager().FindControl(name); }
  kit::CListUI* List(const wchar_t* name) { return dynamic_cast<kit::CListUI*>(Find(name)); }
  // The pictures a list shows, in order, and its rows.
  std::vector<kit::CControlUI*> Slots(const wchar_t* list, const wchar_t* control = L"pic1") {
    std::vector<kit::CControlUI*> out;
    kit::CListUI* l = List(list);
    for (int row = 0; l && row < l->GetCount(); ++row)
      for (int i = 1; i <= 4; ++i) {
        kit::CControlUI* container =
            main_->PaintManager().FindSubControlByName(l->GetItemAt(row), (L"container" + std::to_wstring(i)).c_str());
        out.push_back(container ? main_->PaintManager().FindSubControlByName(container, control) : nullptr);
      }
    return out;
  }
  size_t Shown(const wchar_t* list) {
    size_t n = 0;
    for (kit::CControlUI* pic : Slots(list)) n += pic && !pic->GetUserData().IsEmpty();
    return n;
  }
  void Show(const wchar_t* option) {
    auto* o = dynamic_cast<kit::COptionUI*>(Find(option));
    ASSERT_NE(o, nullptr);
    o->Selected(false, false);
    o->Selected(true);
    host_->AdvanceClock(10);
  }
  void Fill(std::wstring (CConfigModule::*folder)(), int count, const std::string& prefix = "p") {
    const std::string dir = Folder(folder);
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) WritePicture(dir + "/" + prefix + std::to_string(i) + ".jpg");
  }
  // Waits until the list shows n pictures and stays so for a moment.
  bool WaitShown(const wchar_t* list, size_t n) {
    if (!Pump([&] { return Shown(list) == n; }, 8000)) return false;
    PumpFor(200);
    return Shown(list) == n;
  }
};

TEST_F(MyBizhiTest, FiveFavouritesMakeTwoRowsAndTheFavouriteButtonIsHiddenThere) {
  Fill(&CConfigModule::GetStoredPath, 5);
  Notify(*main_, Find(L"mybizhi"), L"selectchanged");
  ASSERT_TRUE(WaitShown(L"mslist", 5));
  EXPECT_EQ(List(L"mslist")->GetCount(), 2);
  std::vector<kit::CControlUI*> pics = Slots(L"mslist");
  ASSERT_EQ(pics.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(pics[i]->IsVisible(), i < 5) << i;
  // The hover strip shows its buttons; in the favourites the keep button stays away.
  for (kit::CControlUI* strip : Slots(L"mslist", L"horizontal1")) strip->SetVisible(true);
  std::vector<kit::CControlUI*> keeps = Slots(L"mslist", L"stored1");
  for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(keeps[i]->IsVisible()) << i;
  EXPECT_FALSE(Find(L"addlocal")->IsVisible());
  // The same pictures by hand show the kept look.
  Fill(&CConfigModule::GetChangePath, 2);
  Show(L"selfchange");
  ASSERT_TRUE(WaitShown(L"sclist", 2));
  Slots(L"sclist", L"horizontal1")[0]->SetVisible(true);
  kit::CControlUI* stored = Slots(L"sclist", L"stored1")[0];
  EXPECT_TRUE(stored->IsVisible());
  EXPECT_EQ(std::wstring(static_cast<kit::CButtonUI*>(stored)->GetNormalImage()),
            L"res='152' restype='png' source='32,0,48,13'");
  ASSERT_TRUE(host_->RenderToPng(main_->GetHWND(), Shot("mybizhi")));
}

TEST_F(MyBizhiTest, DeletingTheOnlyPictureLeavesAnEmptyList) {
  Fill(&CConfigModule::GetChangePath, 1);
  Show(L"selfchange");
  ASSERT_TRUE(WaitShown(L"sclist", 1));
  Notify(*main_, Slots(L"sclist", L"delete")[0], L"click");
  ASSERT_TRUE(Pump([&] { return List(L"sclist")->GetCount() == 0; }));
  PumpFor(300);
  EXPECT_EQ(List(L"sclist")->GetCount(), 0);
  // The picture is gone from the disk (the pendant may meanwhile fill the same
  // folder with its reserve of pictures, so the folder is not counted).
  EXPECT_FALSE(fs::exists(Folder(&CConfigModule::GetChangePath) + "/p0.jpg"));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MyBizhiTest, KeepCopiesIntoFavouritesAndSetFailureIsShownOnce) {
  Fill(&CConfigModule::GetAutoChangePath, 1, "auto");
  Show(L"autochange");
  ASSERT_TRUE(WaitShown(L"aclist", 1));
  kit::CControlUI* keep = Slots(L"aclist", L"stored1")[0];
  Notify(*main_, keep, L"click");
  EXPECT_TRUE(fs::exists(Folder(&CConfigModule::GetStoredPath) + "/auto0.jpg"));
  EXPECT_EQ(std::wstring(static_cast<kit::CButtonUI*>(keep)->GetNormalImage()),
            L"res='152' restype='png' source='32,0,48,13'");
  // A full disk: a message, and the favourite already there is untouched.
  const std::string kept = Folder(&CConfigModule::GetStoredPath) + "/auto0.jpg";
  lumora::testing::WriteFile(kept, "the kept picture");
  {
    lumora::testing::FullDisk full(8);
    Notify(*main_, keep, L"click");
  }
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], L"收藏壁纸错误啦!|");
  EXPECT_EQ(lumora::testing::ReadFile(kept), "the kept picture");
  EXPECT_EQ(FileCount(Folder(&CConfigModule::GetStoredPath)), 1u);
  messages_.clear();
  // A Wayland desktop whose wallpaper cannot be set refuses.
  unsetenv("LUMORA_WALLPAPER_BACKEND");
  setenv("XDG_CURRENT_DESKTOP", "river", 1);
  setenv("WAYLAND_DISPLAY", "wayland-lumora-test", 1);
  Notify(*main_, Slots(L"aclist", L"setbz1")[0], L"click");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_CURRENT_DESKTOP");
  setenv("LUMORA_WALLPAPER_BACKEND", "gnome", 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], L"设置壁纸出错啦!|");
  Notify(*main_, Slots(L"aclist", L"setbz1")[0], L"click");
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(MyBizhiTest, ClearingAsksAndOnlyTheConfirmationDeletes) {
  Fill(&CConfigModule::GetStoredPath, 3);
  Notify(*main_, Find(L"mybizhi"), L"selectchanged");
  ASSERT_TRUE(WaitShown(L"mslist", 3));
  struct Case {
    int answer;  // 1: the close button, 2: Enter or the link
    size_t left;
  } cases[] = {{1, 3}, {2, 0}};
  for (const Case& c : cases) {
    answer_ = c.answer;
    messages_.clear();
    Notify(*main_, Find(L"clearbz"), L"click");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], L"确定删除我的收藏壁纸?|点击确定");
    EXPECT_EQ(FileCount(Folder(&CConfigModule::GetStoredPath)), c.left);
    ASSERT_TRUE(WaitShown(L"mslist", c.left));
  }
}

TEST_F(MyBizhiTest, LocalPicturesKeepNamesakesRefuseBadFilesAndLongSelections) {
  const std::string pick = home_.Dir() + "/pick";
  fs::create_directories(pick);
  WritePicture(pick + "/a.jpg", 80, 45);
  WritePicture(pick + "/b.jpg");
  lumora::testing::WriteFile(pick + "/notes.jpg", "not a picture");
  lumora::testing::WriteFile(pick + "/empty.png", "");
  // A small file whose header asks for 40000 x 40000 pixels.
  lumora::testing::WriteFile(pick + "/huge.png", HugePngHeader());
  const std::string local = Folder(&CConfigModule::GetLocalPath);
  fs::create_directories(local);
  WritePicture(local + "/a.jpg", 20, 20);  // the user's own a.jpg stays
  const auto oldSize = fs::file_size(local + "/a.jpg");
  std::vector<std::wstring> longNames;
  for (int i = 0; i < 12; ++i) {
    const std::string name = pick + "/a-long-picture-name-" + std::to_string(i) + ".jpg";
    WritePicture(name);
    longNames.push_back(platform::Utf8ToWide(name));
  }
  auto w = [&](const char* name) { return platform::Utf8ToWide(pick + "/" + name); };
  desktop_->dialogs.fileAnswers = {{},  // cancel
                                   longNames,
                                   {w("a.jpg"), w("b.jpg"), w("notes.jpg"), w("empty.png"), w("huge.png")}};
  Notify(*main_, Find(L"mybizhi"), L"selectchanged");
  Show(L"local");
  EXPECT_TRUE(Find(L"addlocal")->IsVisible());
  ASSERT_TRUE(WaitShown(L"llist", 1));
  for (int i = 0; i < 2; ++i) Notify(*main_, Find(L"addlocal"), L"click");
  PumpFor(300);
  EXPECT_EQ(FileCount(local), 1u);  // cancel and a selection over 260 characters add nothing
  EXPECT_TRUE(desktop_->dialogs.lastMultiple);
  ASSERT_EQ(desktop_->dialogs.lastFilters.size(), 1u);
  // The dialog filters by MIME type: every kind gdk-pixbuf reads here, whatever the names' case.
  const std::wstring types = desktop_->dialogs.lastFilters[0].patterns;
  EXPECT_EQ(types, PictureMimeTypes());
  for (const wchar_t* type : {L"image/jpeg", L"image/png", L"image/bmp", L"image/gif", L"image/webp"})
    EXPECT_NE(types.find(type), std::wstring::npos) << platform::WideToUtf8(type);
  Notify(*main_, Find(L"addlocal"), L"click");
  ASSERT_TRUE(WaitShown(L"llist", 2));
  EXPECT_EQ(fs::file_size(local + "/a.jpg"), oldSize);
  EXPECT_TRUE(fs::exists(local + "/b.jpg"));
  EXPECT_FALSE(fs::exists(local + "/notes.jpg"));
  EXPECT_FALSE(fs::exists(local + "/huge.png"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], L"有3个文件不是可读的图片,没有添加|");
}

// A picture of the kind gdk-pixbuf saves, or a GIF written by hand (gdk-pixbuf cannot save one).
bool WriteKind(const std::string& path, const char* type) {
  if (std::strcmp(type, "gif") == 0) {
    // One white pixel.
    static const unsigned char kGif[] = {'G',  'I', 'F', '8', '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,    0xff, 0xff,
                                         0xff, 0,   0,   0,   0x21, 0xf9, 4, 1, 0, 0,    0,    0, 0x2c, 0,    0,
                                         0,    0,   1,   0,   1,    0,    0, 2, 2, 0x44, 1,    0, 0x3b};
    lumora::testing::WriteFile(path, std::string(reinterpret_cast<const char*>(kGif), sizeof kGif));
    return true;
  }
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 48, 27);
  gdk_pixbuf_fill(pb, 0x3366ccff);
  const bool ok = gdk_pixbuf_save(pb, path.c_str(), type, nullptr, NULL);
  g_object_unref(pb);
  return ok;
}

TEST_F(MyBizhiTest, LocalPicturesOfEveryKindAreShownAtOnceSetAndCleared) {
  const std::string pick = home_.Dir() + "/pick";
  fs::create_directories(pick);
  struct Case {
    const char* name;
    const char* type;  // nullptr: written below
    bool added;
  } cases[] = {
      {"a.JPG", "jpeg", true},  {"b.jpeg", "jpeg", true}, {"c.png", "png", true},         {"d.bmp", "bmp", true},
      {"e.webp", "webp", true}, {"f.gif", "gif", true},   {"broken.png", nullptr, false}, {"huge.png", nullptr, false},
  };
  std::vector<std::wstring> chosen;
  for (const Case& c : cases) {
    const std::string path = pick + "/" + c.name;
    if (c.type) {
      ASSERT_TRUE(WriteKind(path, c.type)) << c.name;
    }
    chosen.push_back(platform::Utf8ToWide(path));
  }
  lumora::testing::WriteFile(pick + "/broken.png", "\x89PNG\r\n\x1a\n and then nothing of a picture");
  lumora::testing::WriteFile(pick + "/huge.png", HugePngHeader());
  desktop_->dialogs.fileAnswers = {chosen};
  Notify(*main_, Find(L"mybizhi"), L"selectchanged");
  Show(L"local");
  Notify(*main_, Find(L"addlocal"), L"click");
  // Shown as soon as they are added, every kind.
  ASSERT_TRUE(WaitShown(L"llist", 6));
  const std::string local = Folder(&CConfigModule::GetLocalPath);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(local + "/" + c.name), c.added) << c.name;
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], L"有2个文件不是可读的图片,没有添加|");
  messages_.clear();
  // Each one can be set as the wallpaper.
  std::vector<kit::CControlUI*> sets = Slots(L"llist", L"setbz1");
  for (size_t i = 0; i < 6; ++i) {
    Notify(*main_, sets[i], L"click");
    EXPECT_TRUE(messages_.empty()) << i;
  }
  // Clearing removes every picture the list held.
  answer_ = 2;
  Notify(*main_, Find(L"clearbz"), L"click");
  ASSERT_TRUE(WaitShown(L"llist", 0));
  EXPECT_EQ(FileCount(local), 0u);
}

TEST(MyBizhiSelection, FitsTheDialogsBuffer) {
  const std::wstring dir = L"/home/user/" + std::wstring(100, L'd');
  struct Case {
    std::vector<std::wstring> files;
    bool fits;
  } cases[] = {
      {{}, false},
      {{dir + L"/a.jpg"}, true},
      {{dir + L"/" + std::wstring(150, L'n') + L".jpg"}, false},
      {{dir + L"/a.jpg", dir + L"/b.jpg"}, true},
      // folder (111) + NUL + 10 names of 14 + NUL each + NUL = 263
      {std::vector<std::wstring>(10, dir + L"/abcdefghij.jpg"), false},
      {std::vector<std::wstring>(9, dir + L"/abcdefghij.jpg"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(CMyBizhiTab::SelectionFits(c.files), c.fits) << c.files.size();
}

}  // namespace
}  // namespace uiwin
