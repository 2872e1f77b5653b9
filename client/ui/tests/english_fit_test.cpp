// Every English text fits its control: each layout of the client, the
// upgrade program and the ad popups is built headless with the English
// catalogue (bin/locale/en), laid out at its own size, and every text
// (also on hidden controls and on every page of a tab layout) is measured
// against the room its control gives it. Texts the code puts into fixed
// controls are measured in those controls too.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClientResources.h"
#include "WindowImplBaseExTestUtil.h"
#include "base/ControlFactory.h"
#include "kit/UIlib.h"
#include "kit/host/HeadlessHost.h"
#include "platform/encoding.h"
#include "platform/i18n.h"
#include "platform/message_catalogue.h"

namespace {

using namespace kit;

// Loads the English catalogue on the first call and hands back the same object on every later
// call; it is heap-allocated and never freed. The bin folder comes from the environment, or the
// current folder when that is unset. A failed load is reported as a test failure, but the
// catalogue is still returned, possibly empty, and the fixture's size check stops the tests.
const platform::MessageCatalogue& English() {
  static platform::MessageCatalogue* catalogue = [] {
    auto* c = new platform::MessageCatalogue;
    const char* bin = getenv("LUMORA_BIN_DIR");
    std::string error;
    if (!c->Load(platform::CatalogueFile(bin ? bin : ".", "en"), &error)) ADD_FAILURE() << error;
    return c;
  }();
  return *catalogue;
}

// Looks the text up by its UTF-8 form. A text with no entry comes back unchanged, and the tests
// rely on that to spot untranslated texts by comparing the result with the input.
std::wstring ToEnglish(const std::wstring& text) {
  const std::wstring* found = English().FindWide(platform::WideToUtf8(text));
  return found ? *found : text;
}

// Scoped guard: it installs ToEnglish as the layout translator and clears it on destruction, so a
// failing assertion cannot leave the translator set for the tests that follow.
struct Installed {
  Installed() { SetLayoutTranslator(&ToEnglish); }
  ~Installed() { SetLayoutTranslator(nullptr); }
};

// Every tag the layout builder asks about goes to the client's control factory, with all bits set
// in its second argument, so the client's own control classes appear in the tree.
class Builder : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(LPCTSTR tag) override { return lumora::CreateClientControl(tag, ~0u); }
};

struct Layout {
  std::string name;
  std::string path;  // below the source folder
};

// The layouts that EveryLayoutTextFitsItsControl builds and measures. The name only labels misfits
// in the report; the path is resolved against the source directory from the environment.
const Layout kLayouts[] = {
    {"main window", "client/res/layouts/129.xml"},
    {"130", "client/res/layouts/130.xml"},
    {"132", "client/res/layouts/132.xml"},
    {"135", "client/res/layouts/135.xml"},
    {"136", "client/res/layouts/136.xml"},
    {"143", "client/res/layouts/143.xml"},
    {"157", "client/res/layouts/157.xml"},
    {"pendant", "client/res/layouts/172.xml"},
    {"settings", "client/res/layouts/184.xml"},
    {"201", "client/res/layouts/201.xml"},
    {"202", "client/res/layouts/202.xml"},
    {"clear cache", "client/res/layouts/210.xml"},
    {"preview", "client/res/layouts/215.xml"},
    {"message box", "client/res/layouts/217.xml"},
    {"upgrade main", "upgrade/skin/main.xml"},
    {"upgrade check", "upgrade/skin/checkUpgrade.xml"},
    {"upgrade confirm", "upgrade/skin/confirm.xml"},
    {"upgrade message", "upgrade/skin/msgBox.xml"},
    {"upgrade tip", "upgrade/skin/smalTip.xml"},
    {"ad popup", "adservice/skin/ADPopupDialog.xml"},
    {"ad close", "adservice/skin/CloseADButton.xml"},
};

// Texts the code puts into a control of a layout (layout path, control name, text).
struct CodeText {
  const char* layout;
  const wchar_t* control;
  const wchar_t* text;
  const wchar_t* hidden = nullptr;  // a control the code hides in that case
};
// Each entry builds its layout afresh, translates the text, sets it on the named control and
// counts only misfits carrying that exact English text. Two entries for the same control are
// therefore checked one at a time, never together.
const CodeText kCodeTexts[] = {
    {"client/res/layouts/217.xml", L"labContent", L"检测到新版本"},
    {"client/res/layouts/217.xml", L"labContent", L"新版本请用软件包管理器升级", L"BtnOper"},
    {"client/res/layouts/129.xml", L"seconds", L"30秒"},
    {"client/res/layouts/129.xml", L"seconds", L"30分钟"},
    {"client/res/layouts/129.xml", L"seconds", L"24小时"},
    {"client/res/layouts/184.xml", L"clear", L"清理完成,点击查看"},
    {"client/res/layouts/210.xml", L"tip", L"硬盘空间不足，是否清除Lumora的缓存？"},
    {"client/res/layouts/210.xml", L"tip", L"Lumora缓存已达到512M，是否清除缓存？"},
    {"client/res/layouts/217.xml", L"labTitle", L"Lumora提示您"},
    {"upgrade/skin/main.xml", L"labDownloadTitle", L"新版本没有下载成功"},
    {"upgrade/skin/main.xml", L"labInstallTitle", L"新版本没有装好"},
};

// One text that does not fit. The where string names the layout, the control class and the control
// name; needed is the measured text size and room is the control's size less its text padding,
// both in pixels.
struct Misfit {
  std::string where;
  std::string text;
  SIZE needed;
  SIZE room;
};

// Owns one built layout. The constructor reads the XML, Build makes the control tree and lists
// every control, and the measure methods lay the root out at the chosen size and compare each
// label's text with its room. Controls added after Build are unknown until Rebuild lists them
// again.
class FitChecker {
 public:
  // A missing or unreadable file leaves xml_ empty, and Build then reports failure instead of
  // parsing nothing.
  explicit FitChecker(const Layout& layout) : layout_(layout) {
    const char* source = getenv("LUMORA_SOURCE_DIR");
    xml_ = uitest::ReadAll(std::string(source ? source : ".") + "/" + layout.path);
  }
  bool Build() {
    if (xml_.empty()) return false;
    root_.reset(builder_.Create(platform::Utf8ToWide(xml_).c_str(), nullptr, &callback_, &pm_));
    if (!root_) return false;
    // The layout's own initial size comes first. If it has no positive size, the root estimates
    // one within 2000x2000, and any axis still not positive falls back to 400 wide or 300 high.
    // For example, an initial size of 0x0 and an estimate of 500x0 give 500x300.
    size_ = pm_.GetInitSize();
    if (size_.cx <= 0 || size_.cy <= 0) size_ = root_->EstimateSize(SIZE{2000, 2000});
    if (size_.cx <= 0) size_.cx = 400;
    if (size_.cy <= 0) size_.cy = 300;
    // The flat list is made once here; every later pass iterates it instead of walking the tree.
    Collect(root_.get());
    return true;
  }
  CControlUI* Find(const wchar_t* name) { return pm_.FindSubControlByName(root_.get(), name); }
  // After controls were added: they are measured too.
  void Rebuild(int height) {
    // Cleared first so that controls listed before are not listed twice. Only the height changes;
    // the width stays as Build chose it.
    all_.clear();
    Collect(root_.get());
    size_.cy = height;
  }

  // Lays everything out again and measures every text shown now.
  void MeasureShown(std::vector<Misfit>* misfits) {
    // The root is placed at the origin with the chosen size, so the positions Measure reads are
    // the ones this state gives.
    root_->SetPos(RECT{0, 0, size_.cx, size_.cy});
    for (CControlUI* control : all_) {
      // IsVisible is a quick first filter; Shown then walks the ancestors to catch controls whose
      // own flag is set but whose parent is hidden.
      if (!control->IsVisible() || !Shown(control)) continue;
      Measure(control, misfits);
    }
  }

  // Every page of every tab layout, every hidden control shown once.
  std::vector<Misfit> MeasureAll() {
    // Three kinds of pass: the layout as built; each page of each tab layout in turn, with the
    // previous selection restored afterwards so later passes see the built state; and each hidden
    // control with text shown on its own. The same misfit often turns up in several passes, so
    // duplicates are merged at the end.
    std::vector<Misfit> misfits;
    MeasureShown(&misfits);
    for (CControlUI* control : all_) {
      auto* tab = dynamic_cast<CTabLayoutUI*>(control);
      if (!tab) continue;
      const int selected = tab->GetCurSel();
      for (int i = 0; i < tab->GetCount(); ++i) {
        tab->SelectItem(i, false);
        MeasureShown(&misfits);
      }
      tab->SelectItem(selected, false);
    }
    for (CControlUI* control : all_) {
      // Hidden controls without text are skipped, because showing them alone reveals no text. A
      // control under a hidden parent stays unmeasured, since Shown still finds the hidden
      // ancestor.
      if (control->IsVisible() || control->GetText().IsEmpty()) continue;
      control->SetVisible(true);
      MeasureShown(&misfits);
      control->SetVisible(false);
    }
    // One entry per control and text.
    std::map<std::string, Misfit> once;
    // emplace keeps the first misfit for each place and text. The map also orders the final list
    // by that key.
    for (const Misfit& m : misfits) once.emplace(m.where + "|" + m.text, m);
    misfits.clear();
    for (auto& [key, m] : once) misfits.push_back(m);
    return misfits;
  }

 private:
  // Depth-first, parents before children. Any control that exposes the container interface is
  // descended into, so nested layouts and every tab page are listed.
  void Collect(CControlUI* control) {
    all_.push_back(control);
    if (auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer")))
      for (int i = 0; i < container->GetCount(); ++i) Collect(container->GetItemAt(i));
  }
  // Visible up to the root (a hidden parent hides its children).
  bool Shown(CControlUI* control) {
    // The walk starts with the control itself and ends after the root, whose parent is null.
    for (CControlUI* c = control; c; c = c->GetParent())
      if (!c->IsVisible()) return false;
    return true;
  }
  void Measure(CControlUI* control, std::vector<Misfit>* misfits) {
    // Only labels and classes derived from them are measured, and only when they hold text.
    auto* label = dynamic_cast<CLabelUI*>(control);
    if (!label || label->GetText().IsEmpty()) return;
    const RECT rc = control->GetPos();
    const RECT pad = label->GetTextPadding();
    // Room is the laid-out rectangle less the text padding. For example, a 142x30 control with
    // padding 44,6,0,6 leaves 98x18.
    const SIZE room{rc.right - rc.left - pad.left - pad.right, rc.bottom - rc.top - pad.top - pad.bottom};
    if (room.cx <= 0 || room.cy <= 0) return;  // not on screen in this state
    const UINT style = label->GetTextStyle();
    // A word-break style counts as wrapping only when the single-line style is absent.
    const bool wraps = (style & DT_WORDBREAK) && !(style & DT_SINGLELINE);
    // A wrapping text is measured with the room's width as its wrap limit and must fit in height.
    // A single-line text is measured without a limit (-1) and must fit in width.
    const SIZE needed =
        CRenderEngine::GetTextSize(&pm_, label->GetText(), label->GetFont(), style, wraps ? room.cx : -1);
    const bool fits = wraps ? needed.cy <= room.cy : needed.cx <= room.cx;
    if (fits) return;
    // The place label joins the layout name, the control class and the control name, and it is the
    // merge key in MeasureAll.
    std::string where = layout_.name + " <" + platform::WideToUtf8(std::wstring(control->GetClass())) + " name='" +
                        control->GetName().ToUtf8() + "'>";
    misfits->push_back(Misfit{where, label->GetText().ToUtf8(), needed, room});
  }

  Layout layout_;
  std::string xml_;
  CPaintManagerUI pm_;
  CDialogBuilder builder_;
  Builder callback_;
  // Declared after pm_ and builder_, so the tree is destroyed before the paint manager and builder
  // it was made with.
  std::unique_ptr<CControlUI> root_;
  std::vector<CControlUI*> all_;
  SIZE size_{0, 0};
};

// One indented line per misfit: place, quoted text, the size needed and the size available, each
// as width x height.
std::string Describe(const std::vector<Misfit>& misfits) {
  std::string out;
  for (const Misfit& m : misfits)
    out += "    " + m.where + " \"" + m.text + "\" needs " + std::to_string(m.needed.cx) + "x" +
           std::to_string(m.needed.cy) + ", has " + std::to_string(m.room.cx) + "x" + std::to_string(m.room.cy) + "\n";
  return out;
}

class EnglishFit : public ::testing::Test {
 protected:
  // The headless host must be installed before any layout or paint manager is made. Requiring more
  // than 100 entries catches a missing catalogue; without it every lookup would fall back to
  // Chinese.
  void SetUp() override {
    kit::HeadlessHost::Install();
    ASSERT_GT(English().Size(), 100u) << "the English catalogue is missing or nearly empty";
  }
};

// Every layout is built under the English translator, and misfits from all layouts are gathered so
// a single run reports all of them. A layout that cannot be built is reported and skipped, and the
// remaining layouts are still checked.
TEST_F(EnglishFit, EveryLayoutTextFitsItsControl) {
  Installed english;
  std::vector<Misfit> all;
  for (const Layout& layout : kLayouts) {
    FitChecker checker(layout);
    if (!checker.Build()) {
      ADD_FAILURE() << layout.path << " could not be built";
      continue;
    }
    for (const Misfit& m : checker.MeasureAll()) all.push_back(m);
  }
  EXPECT_TRUE(all.empty()) << "English texts that do not fit:\n" << Describe(all);
}

TEST_F(EnglishFit, TextsTheCodeSetsFitTheirControls) {
  Installed english;
  std::vector<Misfit> all;
  for (const CodeText& code : kCodeTexts) {
    // The layout path serves as the display name too.
    FitChecker checker(Layout{code.layout, code.layout});
    ASSERT_TRUE(checker.Build()) << code.layout;
    CControlUI* control = checker.Find(code.control);
    ASSERT_NE(control, nullptr) << code.layout << " has no " << platform::WideToUtf8(code.control);
    const std::wstring english = ToEnglish(code.text);
    // An untranslated text would mean the check measures Chinese, so it is flagged here.
    EXPECT_NE(english, code.text) << platform::WideToUtf8(code.text) << " has no English";
    control->SetText(english.c_str());
    // Shown in case the layout hides the control by default. The optional control is hidden to
    // match the state in which the code shows this text, which changes the room the layout gives
    // it.
    control->SetVisible(true);
    if (code.hidden) checker.Find(code.hidden)->SetVisible(false);
    std::vector<Misfit> misfits;
    checker.MeasureShown(&misfits);
    // Only misfits of the text just set are counted; the layout's other texts are covered by the
    // first test.
    for (const Misfit& m : misfits)
      if (m.text == platform::WideToUtf8(english)) all.push_back(m);
  }
  EXPECT_TRUE(all.empty()) << "English texts that do not fit:\n" << Describe(all);
}

// The pendant's and the tray icon's menu (layout 130, 142 wide): its entries are
// made in code as CMenuUI makes them, one per text.
TEST_F(EnglishFit, MenuEntriesFitTheMenu) {
  const wchar_t* const kEntries[] = {L"显示主界面", L"显示桌面悬窗", L"隐藏桌面悬窗", L"切换壁纸",
                                     L"进入官网",   L"软件更新",     L"退出"};
  FitChecker checker(Layout{"menu", "client/res/layouts/130.xml"});
  ASSERT_TRUE(checker.Build());
  auto* container = dynamic_cast<CContainerUI*>(checker.Find(L"container"));
  ASSERT_NE(container, nullptr);
  for (const wchar_t* entry : kEntries) {
    const std::wstring english = ToEnglish(entry);
    EXPECT_NE(english, entry) << platform::WideToUtf8(entry) << " has no English";
    // Each entry is made the way the menu makes it: an OptionEx with the menu style, left
    // alignment, padding 44 on the left and 6 above and below, and a fixed height of 30.
    CControlUI* option = lumora::CreateClientControl(L"OptionEx", lumora::kTagOptionEx);
    option->SetAttribute(L"textpadding", L"44,6,0,6");
    option->SetAttribute(L"style", L"menu");
    option->SetAttribute(L"align", L"left");
    option->SetText(english.c_str());
    option->SetFixedHeight(30);
    container->Add(option);
  }
  // Seven entries of 30 plus 2 gives a height of 212. Rebuild also lists the new options so
  // MeasureShown reaches them.
  checker.Rebuild(static_cast<int>(std::size(kEntries)) * 30 + 2);  // as tall as its entries
  std::vector<Misfit> misfits;
  checker.MeasureShown(&misfits);
  EXPECT_TRUE(misfits.empty()) << "English menu entries that do not fit:\n" << Describe(misfits);
}

// The message box (layout 157) shows one line of text and a link beside it,
// centred in the box: every English pair fits where the Chinese one does.
TEST_F(EnglishFit, MessageBoxTextsFitTheBox) {
  struct Pair {
    const wchar_t* text;
    const wchar_t* link;
  };
  const Pair kPairs[] = {
      {L"获取壁纸信息出错啦!", L""},
      {L"壁纸下载信息出错啦!您可以重试一下", L""},
      {L"设置壁纸出错啦!您可以重试一下", L""},
      {L"保存到本地出错啦!", L""},
      {L"收藏壁纸出错啦!", L""},
      {L"壁纸收藏成功", L"点击打开收藏目录"},
      {L"设置壁纸成功", L""},
      {L"设置壁纸出错啦!", L"请点击这里再试一次"},
      {L"壁纸保存成功", L"点击打开保存目录"},
      {L"删除壁纸出错啦!", L""},
      {L"收藏壁纸错误啦!", L""},
      {L"确定删除我的收藏壁纸?", L"点击确定"},
      {L"确定删除手动更换的壁纸?", L"点击确定"},
      {L"确定删除自动更换的壁纸?", L"点击确定"},
      {L"确定删除本地壁纸?", L"点击确定"},
      {L"删除我的收藏壁纸出错啦!", L""},
      {L"删除手动更换的壁纸出错啦!", L""},
      {L"删除自动更换的壁纸出错啦!", L""},
      {L"删除本地壁纸出错啦!", L""},
      {L"设置开机启动失败啦!", L""},
      {L"该文件夹无法写入,请另选一个!", L""},
      {L"搜索关键词不能为空!", L""},
      {L"搜索壁纸信息出错啦!您可以重试一下", L""},
      {L"获取分类信息出错啦!", L"点击这里重试再试一下"},
      {L"获取壁纸信息错误啦!", L""},
  };
  FitChecker checker(Layout{"message box", "client/res/layouts/157.xml"});
  ASSERT_TRUE(checker.Build());
  auto* text = dynamic_cast<CLabelUI*>(checker.Find(L"text"));
  ASSERT_NE(text, nullptr);
  // The gap constant is added once per pair, whether or not it has a link.
  constexpr int kBoxWidth = 450, kGaps = 18;  // CMsgBoxUI::PlaceTexts
  // A text is measured by setting it on the layout's text label and reading the label's text size,
  // so text and link share that label's font. An empty string counts as 0 without touching the
  // label.
  auto width = [&](const std::wstring& s) {
    return s.empty() ? 0 : (text->SetText(s.c_str()), text->GetTextSize().cx);
  };
  std::string misfits;
  for (const Pair& pair : kPairs) {
    // A pair is held to the box only if its Chinese form fits. For example, 300 + 120 + 18 = 438
    // is within 450, so the English pair must also stay at or below 450.
    const int chinese = width(pair.text) + width(pair.link) + kGaps;
    if (chinese > kBoxWidth) continue;  // too long in the product's own language already
    // An empty link stays empty rather than being looked up.
    const std::wstring englishText = ToEnglish(pair.text), englishLink = *pair.link ? ToEnglish(pair.link) : L"";
    EXPECT_NE(englishText, pair.text) << platform::WideToUtf8(pair.text) << " has no English";
    const int english = width(englishText) + width(englishLink) + kGaps;
    if (english > kBoxWidth)
      misfits += "    \"" + platform::WideToUtf8(englishText) + "\" + \"" + platform::WideToUtf8(englishLink) +
                 "\" needs " + std::to_string(english) + "\n";
  }
  // The plural text with a two-digit number.
  const std::wstring files =
      platform::FillText(English().FindPluralWide("有%d个文件不是可读的图片,没有添加", 12)->c_str(), {L"12"});
  // The plural text has no link, so only the gaps are added to its width.
  if (width(files) + kGaps > kBoxWidth) misfits += "    \"" + platform::WideToUtf8(files) + "\"\n";
  EXPECT_TRUE(misfits.empty()) << "English texts wider than the message box (" << kBoxWidth << "):\n" << misfits;
}

// The check itself: a text that is plainly too long is found.
TEST_F(EnglishFit, ATooLongTextIsFound) {
  // Only this one text is replaced; every other text stays as written. A correct checker must
  // therefore report exactly one misfit, on BtnOper, and nothing else.
  SetLayoutTranslator([](const std::wstring& text) {
    return text == L"确定" ? std::wstring(L"A far too long English text for this button") : text;
  });
  FitChecker checker(Layout{"message box", "client/res/layouts/217.xml"});
  ASSERT_TRUE(checker.Build());
  const std::vector<Misfit> misfits = checker.MeasureAll();
  // Cleared before the assertions, so a failing ASSERT cannot leave this translator installed for
  // later tests.
  SetLayoutTranslator(nullptr);
  ASSERT_EQ(misfits.size(), 1u) << Describe(misfits);
  EXPECT_NE(misfits[0].where.find("BtnOper"), std::string::npos) << misfits[0].where;
}

// Pictures that carry their own label: under English the bundle's English
// renderings are drawn, under C the Chinese ones exactly as before; a picture
// without text is the same in both. The language is the one platform/i18n
// decides for LUMORA_LANG, the variant the client hands the kit.
TEST(LabelledPictures, FollowTheLanguage) {
  const char* bin = getenv("LUMORA_BIN_DIR");
  // The artwork folder sits beside the bin folder. When its English picture is absent, the test is
  // skipped instead of failing.
  const std::string art = std::string(bin ? bin : ".") + "/../art/";
  if (uitest::ReadAll(art + "client/en/165.png").empty()) GTEST_SKIP() << "built without the artwork";
  // The compiled resources must be registered before any picture is looked up.
  ASSERT_GT(lumora::RegisterClientResources(), 0u);
  struct Case {
    const char* lumoraLang;
    const wchar_t* id;
    int scale;
    const char* file;  // below art/
  } cases[] = {
      {"en", L"165", 1, "client/en/165.png"},       {"en", L"206", 1, "client/en/206.png"},
      {"en", L"169", 1, "client/en/169.png"},       {"en", L"165", 2, "client@2x/en/165.png"},
      {"en", L"149", 1, "client/149.png"},          {"C", L"165", 1, "client/165.png"},
      {"C", L"206", 1, "client/206.png"},           {"C", L"169", 1, "client/169.png"},
      {"C", L"165", 2, "client@2x/165.png"},        {"de_DE.UTF-8", L"188", 1, "client/en/188.png"},
      {"zh_CN.UTF-8", L"188", 1, "client/188.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("LUMORA_LANG=") + c.lumoraLang + " picture " + platform::WideToUtf8(c.id) + " at scale " +
                 std::to_string(c.scale));
    // The language comes from the given value alone, with the other inputs null. It becomes the
    // image variant before the resources object is created, and the table expects de_DE to get the
    // English picture and zh_CN the Chinese one.
    const std::string language = platform::UiLanguageFor(c.lumoraLang, nullptr, nullptr, nullptr, nullptr);
    CWindowResources::SetImageVariant(CDuiString::FromUtf8(language));
    CWindowResources resources;
    ImagePtr drawn = resources.GetImageForScale(c.id, L"PNG", 0, c.scale);
    const std::string bytes = uitest::ReadAll(art + c.file);
    ASSERT_FALSE(bytes.empty()) << art + c.file;
    ImagePtr expected = DecodeImage(bytes, 0, c.file);
    ASSERT_TRUE(drawn && drawn->surface && expected && expected->surface);
    const int w = cairo_image_surface_get_width(expected->surface),
              h = cairo_image_surface_get_height(expected->surface);
    ASSERT_EQ(cairo_image_surface_get_width(drawn->surface), w);
    ASSERT_EQ(cairo_image_surface_get_height(drawn->surface), h);
    // Flushed so that any pending drawing has reached memory before the raw pixel data is read.
    cairo_surface_flush(drawn->surface);
    cairo_surface_flush(expected->surface);
    const int stride = cairo_image_surface_get_stride(expected->surface);
    // Compares height rows of the expected surface's stride, padding included, after the sizes
    // were asserted equal.
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(drawn->surface), cairo_image_surface_get_data(expected->surface),
                          static_cast<size_t>(stride) * static_cast<size_t>(h)),
              0);
  }
  // Resets the variant so that tests run later get the default pictures.
  CWindowResources::SetImageVariant(CDuiString());
  // The bundle holds the Chinese pictures byte for byte as rendered.
  std::string bundled;
  ASSERT_TRUE(FindCompiledResource(L"165", L"PNG", bundled));
  EXPECT_EQ(bundled, uitest::ReadAll(art + "client/165.png"));
  // The PNG@en type holds the English variant. Both bundled files must equal the artwork byte for
  // byte.
  ASSERT_TRUE(FindCompiledResource(L"165", L"PNG@en", bundled));
  EXPECT_EQ(bundled, uitest::ReadAll(art + "client/en/165.png"));
}

}  // namespace
