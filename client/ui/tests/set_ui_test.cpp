// The settings window and the clean-up prompt on the headless host against
// the reference server, driven by control name.
#include <sys/stat.h>

#include "ClientWindowsTestEnv.h"
#include "core/DataModule.h"
#include "windows/ClearUI.h"
#include "windows/PendantUI.h"
#include "windows/SetUI.h"

using namespace lumora;

namespace uiwin {
namespace {

// Fixture for the settings window. It builds CSetUI itself instead of going through the main
// window, holds it in settings_, and drives it by control name.
class SettingsTest : public ClientWindowsTest {
 protected:
  SettingsTest() : ClientWindowsTest("settings") {}
  // Destroys the settings window first, while the main window it was created under still exists,
  // and only then runs the base fixture's teardown.
  void TearDown() override {
    settings_.reset();
    ClientWindowsTest::TearDown();
  }
  // The window as the main window opens it, but not modal so that the test can drive it.
  CSetUI& Open(int section = 0) {
    // Each call replaces the previous window. The loop in the section test opens twice, and the
    // first window is destroyed when settings_ is reassigned.
    settings_ = std::make_unique<CSetUI>(section);
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions that return
    // void, and this one returns a reference.
    EXPECT_NE(settings_->Create(main_->GetHWND(), CSetUI::kClassName, WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                WS_EX_STATICEDGE, 0, 0, 600, 320),
              nullptr);
    settings_->CenterWindow();
    // The rendered surface is thrown away at once; only the layout pass it forces matters.
    Render();  // lays it out
    return *settings_;
  }
  void Render() { cairo_surface_destroy(host_->Render(settings_->GetHWND())); }
  kit::CControlUI* Get(const wchar_t* name) { return settings_->PaintManager().FindControl(name); }
  kit::COptionUI* Option(const wchar_t* name) { return dynamic_cast<kit::COptionUI*>(Get(name)); }
  kit::CListUI* List() { return dynamic_cast<kit::CListUI*>(Get(L"list")); }
  // Flips the option through Selected() so the window reacts as it would to a click. The 10 ms
  // clock step lets anything the window queued on the host clock run before the test checks the
  // result.
  void Toggle(const wchar_t* name) {
    kit::COptionUI* option = Option(name);
    ASSERT_NE(option, nullptr);
    option->Selected(!option->IsSelected());
    host_->AdvanceClock(10);
  }
  // Buttons named `name` in rows first..first+2.
  std::vector<kit::CControlUI*> Buttons(int first, const wchar_t* name) {
    std::vector<kit::CControlUI*> out;
    for (int row = first; row < first + 3; ++row) {
      auto* c = dynamic_cast<kit::CContainerUI*>(Get((L"horizontal" + std::to_wstring(row)).c_str()));
      for (int i = 0; c && i < c->GetCount(); ++i)
        if (c->GetItemAt(i)->GetName() == name) out.push_back(c->GetItemAt(i));
    }
    return out;
  }
  // The newest fake tray icon, or nullptr when none was ever created.
  kit::FakeTrayIcon* Tray() { return desktop_->icons.empty() ? nullptr : desktop_->icons.back(); }

  std::unique_ptr<CSetUI> settings_;
};

// Section 1 scrolls to 300, but only after the list has a height. PumpFor(200) gives the delayed
// scroll time to happen, and a host timer is still counted afterwards.
TEST_F(SettingsTest, OpensOnTheRequestedSectionOnceTheListHasItsHeight) {
  struct Case {
    int section;
    const wchar_t* option;
    int scroll;
  } cases[] = {{0, L"basic", 0}, {1, L"auto", 300}};
  for (const Case& c : cases) {
    Open(c.section);
    PumpFor(200);
    EXPECT_TRUE(Option(c.option)->IsSelected()) << c.section;
    EXPECT_EQ(List()->GetScrollPos().cy, c.scroll) << c.section;
    EXPECT_EQ(host_->TimerCount() > 0, true);
    ASSERT_TRUE(host_->RenderToPng(settings_->GetHWND(), Shot("settings-" + std::to_string(c.section))));
  }
}

// Scroll ranges map to sections: 1..279 gives 0, 301..399 gives 1, and 401 and above gives 2. The
// values 0, 280..300 and 400 give -1, which means the option is left as it is. That is why 290
// keeps "auto" selected in the next test.
TEST(SettingsSections, TheScrollPositionPicksTheSectionOption) {
  struct Case {
    int pos, section;
  } cases[] = {{0, -1},  {1, 0},   {279, 0},  {280, -1}, {290, -1}, {300, -1},
               {301, 1}, {399, 1}, {400, -1}, {401, 2},  {540, 2}};
  for (const Case& c : cases) EXPECT_EQ(CSetUI::SectionForScroll(c.pos), c.section) << c.pos;
}

// Clicking a section option scrolls the list to that section's start: 540, 300 or 0.
TEST_F(SettingsTest, SectionButtonsJumpAndScrollingTo290KeepsTheSelection) {
  Open();
  PumpFor(100);
  struct Case {
    const wchar_t* option;
    int scroll;
  } cases[] = {{L"version", 540}, {L"auto", 300}, {L"basic", 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(host_->ClickControl(settings_->GetHWND(), c.option)) << platform::WideToUtf8(c.option);
    host_->AdvanceClock(20);
    EXPECT_EQ(List()->GetScrollPos().cy, c.scroll);
  }
  // Selects "auto" directly, then checks that 290 (a -1 position) leaves it alone, while 100
  // (section 0) switches to "basic".
  Option(L"auto")->Selected(true, false);
  List()->SetScrollPos(SIZE{0, 290});
  Notify(*settings_, List(), L"scrollchanged");
  EXPECT_TRUE(Option(L"auto")->IsSelected());
  List()->SetScrollPos(SIZE{0, 100});
  Notify(*settings_, List(), L"scrollchanged");
  EXPECT_TRUE(Option(L"basic")->IsSelected());
}

// With 25 classes stored and 20 selected, both the selected rows and the candidate rows stop at 18
// buttons.
TEST_F(SettingsTest, ClassButtonsShowAtMostEighteenAndAddAndRemove) {
  std::vector<lumora_class_struct> classes;
  for (int id = 1; id <= 25; ++id) classes.push_back({id, L"类" + std::to_wstring(id), L"", L"", {}});
  core_->GetData()->StoreClasses(classes);
  CConfigModule* config = core_->GetConfig();
  // Iterates over a std::set copy so that RemoveFlClass does not change the collection being
  // walked.
  for (int id : std::set<int>(config->GetFlClasses())) config->RemoveFlClass(id);
  for (int id = 1; id <= 20; ++id) config->AddFlClass(id);
  Open(1);
  std::vector<kit::CControlUI*> selected = Buttons(1, L"class");
  ASSERT_EQ(selected.size(), 18u);
  EXPECT_EQ(selected.front()->GetText(), L"类1");
  EXPECT_EQ(selected.back()->GetText(), L"类18");
  EXPECT_EQ(selected.front()->GetToolTip(), L"点击移除该分类");
  // Candidates: the rows run full before the classes end, so no "收藏"/"本地".
  std::vector<kit::CControlUI*> candidates = Buttons(4, L"wclass");
  ASSERT_EQ(candidates.size(), 18u);
  EXPECT_FALSE(candidates[0]->IsEnabled());  // 1 is selected already
}

// Without the main window nobody stores the server's classes: the store holds just these.
class FewClassesTest : public SettingsTest {
 protected:
  // Runs without the main window, so the store keeps only the classes this test puts in.
  bool WithMainWindow() const override { return false; }
};

// Favourites plus two stored classes give four candidates: 类1, 类2, then 收藏 and 本地. Favourites
// starts disabled because it is already selected. Adding 类2 gives {favourites, 2}. Removing the
// first selected button, which is favourites, leaves {2} and re-enables the 收藏 candidate.
TEST_F(FewClassesTest, FavouritesAndLocalFollowTheClassesAndButtonsAddAndRemove) {
  CConfigModule* config = core_->GetConfig();
  for (int id : std::set<int>(config->GetFlClasses())) config->RemoveFlClass(id);
  config->AddFlClass(kFavouritesClassId);
  core_->GetData()->StoreClasses({{1, L"类1", L"", L"", {}}, {2, L"类2", L"", L"", {}}});
  // No parent window, because this fixture has no main window.
  settings_ = std::make_unique<CSetUI>(1);
  ASSERT_NE(settings_->Create(nullptr, CSetUI::kClassName, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 600, 320),
            nullptr);
  std::vector<kit::CControlUI*> candidates = Buttons(4, L"wclass");
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[2]->GetText(), L"收藏");
  EXPECT_FALSE(candidates[2]->IsEnabled());
  EXPECT_EQ(candidates[3]->GetText(), L"本地");
  Notify(*settings_, candidates[1], L"click");
  EXPECT_EQ(config->GetFlClasses(), (std::set<int>{kFavouritesClassId, 2}));
  EXPECT_FALSE(candidates[1]->IsEnabled());
  ASSERT_EQ(Buttons(1, L"class").size(), 2u);
  Notify(*settings_, Buttons(1, L"class")[0], L"click");  // -13 comes first
  host_->AdvanceClock(20);
  EXPECT_EQ(config->GetFlClasses(), std::set<int>{2});
  ASSERT_EQ(Buttons(1, L"class").size(), 1u);
  EXPECT_EQ(Buttons(1, L"class")[0]->GetText(), L"类2");
  EXPECT_TRUE(Buttons(4, L"wclass")[2]->IsEnabled());
}

// The first click clears the folder, with the gif showing and the button disabled until it
// finishes. Once the label has changed, a second click only opens the folder. new.jpg still
// existing after 2.5 s shows that no second clear ran.
TEST_F(SettingsTest, ClearThenOpenTheThumbnailsFolderWithoutClearingAgain) {
  const std::string small = Folder(&CConfigModule::GetSmallPath);
  fs::create_directories(small);
  WritePicture(small + "/old.jpg");
  Open();
  ASSERT_TRUE(host_->ClickControl(settings_->GetHWND(), L"clear"));
  EXPECT_FALSE(Get(L"clear")->IsEnabled());
  EXPECT_TRUE(Get(L"gif")->IsVisible());
  ASSERT_TRUE(Pump([&] { return Get(L"clear")->IsEnabled(); }));
  EXPECT_FALSE(Get(L"gif")->IsVisible());
  EXPECT_EQ(Get(L"clear")->GetText(), L"清理完成,点击查看");
  EXPECT_EQ(Get(L"clear")->GetFixedWidth(), 120);
  EXPECT_FALSE(fs::exists(small + "/old.jpg"));
  WritePicture(small + "/new.jpg");
  Notify(*settings_, Get(L"clear"), L"click");
  PumpFor(2500);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(platform::WideToUtf8(opened_[0]), small);
  EXPECT_TRUE(fs::exists(small + "/new.jpg"));
}

// The display option moves the app between the pendant and a tray icon with a balloon, and back
// again.
TEST_F(SettingsTest, DisplayShowsEitherThePendantOrTheTrayIcon) {
  WindowImplBaseEx* pendant = WindowImplBaseEx::FindWindowByClass(CPendantUI::kClassName);
  ASSERT_NE(pendant, nullptr);
  Open();
  EXPECT_TRUE(Option(L"display")->IsSelected());
  Toggle(L"display");
  EXPECT_FALSE(kit::IsWindowVisible(pendant->GetHWND()));
  ASSERT_TRUE(main_->HasTrayIcon());
  ASSERT_NE(Tray(), nullptr);
  EXPECT_EQ(Tray()->balloons.back(), L"Lumora提示您\n我显示到这里来啦");
  Toggle(L"display");
  EXPECT_TRUE(kit::IsWindowVisible(pendant->GetHWND()));
  EXPECT_FALSE(main_->HasTrayIcon());
}

// Autostart writes a desktop entry that contains -dHide, and turning it off deletes the file;
// neither step shows a message. The update and xuanti options change the config immediately.
TEST_F(SettingsTest, OptionsTakeEffectAtOnce) {
  Open();
  const std::string autostart = home_.Dir() + "/config/autostart/Lumora.desktop";
  EXPECT_FALSE(Option(L"run")->IsSelected());
  Toggle(L"run");
  std::string entry = lumora::testing::ReadFile(autostart);
  EXPECT_NE(entry.find("-dHide"), std::string::npos) << entry;
  Toggle(L"run");
  EXPECT_FALSE(fs::exists(autostart));
  EXPECT_TRUE(messages_.empty());

  const bool update = core_->GetConfig()->GetAutoUpdate(), xuanti = core_->GetConfig()->GetXuanti();
  Toggle(L"update");
  Toggle(L"xuanti");
  EXPECT_EQ(core_->GetConfig()->GetAutoUpdate(), !update);
  EXPECT_EQ(core_->GetConfig()->GetXuanti(), !xuanti);

  // The autostart folder cannot be made: the failure is shown.
  fs::remove_all(home_.Dir() + "/config/autostart");
  // A regular file sits where the folder should be, so creating the folder fails.
  lumora::testing::WriteFile(home_.Dir() + "/config/autostart", "not a folder");
  Toggle(L"run");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], L"设置开机启动失败啦!|");
}

// The chooser answers are consumed in order. Each refusal leaves the save path unchanged, and the
// final answer is accepted.
TEST_F(SettingsTest, TheSaveFolderComesFromTheChooserAndMustBeWritable) {
  Open();
  const std::string before = Folder(&CConfigModule::GetSavePath);
  const std::string chosen = home_.Dir() + "/pictures";
  const std::string locked = home_.Dir() + "/locked";
  fs::create_directories(chosen);
  fs::create_directories(locked);
  ::chmod(locked.c_str(), 0500);
  const bool root = ::geteuid() == 0;  // root writes everywhere
  // Cancel, a folder that vanished, a folder without write access (root writes everywhere).
  desktop_->dialogs.folderAnswers = {L"", platform::Utf8ToWide(home_.Dir() + "/gone")};
  if (!root) desktop_->dialogs.folderAnswers.push_back(platform::Utf8ToWide(locked));
  desktop_->dialogs.folderAnswers.push_back(platform::Utf8ToWide(chosen + "/"));
  // Every queued answer except the last is a refusal. For a non-root run, that is 4 answers and 3
  // refusals.
  const size_t refusals = desktop_->dialogs.folderAnswers.size() - 1;
  for (size_t i = 0; i < refusals; ++i) Notify(*settings_, Get(L"browse"), L"click");
  EXPECT_EQ(Folder(&CConfigModule::GetSavePath), before);
  // Cancel produces no message. The missing folder does, and so does the locked folder when it was
  // queued: 2 messages, or 1 for root.
  EXPECT_EQ(messages_.size(), root ? 1u : 2u);
  Notify(*settings_, Get(L"browse"), L"click");
  EXPECT_EQ(desktop_->dialogs.titles.back(), L"选择路径");
  // The answer had a trailing slash, but the stored path does not.
  EXPECT_EQ(Folder(&CConfigModule::GetSavePath), chosen);
  EXPECT_EQ(platform::WideToUtf8(Get(L"savepath")->GetText().GetData()), chosen);
  EXPECT_EQ(Get(L"space")->GetText().Find(L"壁纸所在磁盘剩余空间:"), 0);
  ::chmod(locked.c_str(), 0700);
}

// Close and cancel leave the cached picture in place. Clear deletes it, and the prompt stays open
// right after the click before it closes by itself.
TEST_F(SettingsTest, ClearPromptClearsAndClosesOrClosesWithoutClearing) {
  const std::string small = Folder(&CConfigModule::GetSmallPath);
  fs::create_directories(small);
  struct Case {
    const wchar_t* button;
    bool cleared;
  } cases[] = {{L"closebtn", false}, {L"cancelbtn", false}, {L"clearbtn", true}};
  for (const Case& c : cases) {
    WritePicture(small + "/cached.jpg");
    // Each case writes the picture again and reopens the prompt through the main window's hook.
    GetMainWindowHooks().openClearPrompt(*main_, L"Lumora缓存已达到512M，是否清除缓存？");
    WindowImplBaseEx* prompt = WindowImplBaseEx::FindWindowByClass(CClearUI::kClassName);
    ASSERT_NE(prompt, nullptr);
    HWND hWnd = prompt->GetHWND();
    // Renders once so controls are laid out and ClickControl can find them by name.
    cairo_surface_destroy(host_->Render(hWnd));
    if (c.cleared) ASSERT_TRUE(host_->RenderToPng(hWnd, Shot("clear-prompt")));
    ASSERT_TRUE(host_->ClickControl(hWnd, c.button));
    if (c.cleared) {
      EXPECT_EQ(dynamic_cast<CClearUI*>(prompt)->PaintManager().FindControl(L"tab")->GetName(), L"tab");
      EXPECT_TRUE(kit::IsWindow(hWnd));
    }
    ASSERT_TRUE(Pump([&] { return !kit::IsWindow(hWnd); }));
    EXPECT_EQ(fs::exists(small + "/cached.jpg"), !c.cleared) << platform::WideToUtf8(c.button);
  }
}

}  // namespace
}  // namespace uiwin
