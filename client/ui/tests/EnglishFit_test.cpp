// Every English text fits its control: each layout of the client, the
// upgrade program and the ad popups is built headless with the English
// catalogue (bin/locale/en), laid out at its own size, and every text
// (also on hidden controls and on every page of a tab layout) is measured
// against the room its control gives it. Texts the code puts into fixed
// controls are measured in those controls too.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WindowImplBaseExTestUtil.h"
#include "base/ControlFactory.h"
#include "kit/UIlib.h"
#include "kit/host/HeadlessHost.h"
#include "platform/encoding.h"
#include "platform/i18n.h"
#include "platform/message_catalogue.h"

namespace {

using namespace kit;

// The catalogue is built once on first use and never freed. A failed load records a test failure
// but still returns the empty catalogue, which the size check in SetUp then rejects. It is read
// from LUMORA_BIN_DIR, or from "." when that is unset.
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

// The lookup is keyed by the UTF-8 form of the text. A text without an entry comes back unchanged,
// which is how TextsTheCodeSetsFitTheirControls detects a missing translation.
std::wstring ToEnglish(const std::wstring& text) {
  const std::wstring* found = English().FindWide(platform::WideToUtf8(text));
  return found ? *found : text;
}

// Installs the translator for one scope and removes it again, so layouts built after the test are
// not translated.
struct Installed {
  Installed() { SetLayoutTranslator(&ToEnglish); }
  ~Installed() { SetLayoutTranslator(nullptr); }
};

class Builder : public IDialogBuilderCallback {
 public:
  // Every tag is handed to the client's control factory with all bits of its second argument set.
  CControlUI* CreateControl(LPCTSTR tag) override { return lumora::CreateClientControl(tag, ~0u); }
};

struct Layout {
  std::string name;
  std::string path;  // below the source folder
};

// Each path is read below LUMORA_SOURCE_DIR; the name only labels the misfits reported for that
// layout.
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
};
// Each text is translated through ToEnglish at test time and placed into the named control of that
// layout.
const CodeText kCodeTexts[] = {
    {"client/res/layouts/129.xml", L"seconds", L"30秒"},
    {"client/res/layouts/129.xml", L"seconds", L"30分钟"},
    {"client/res/layouts/129.xml", L"seconds", L"24小时"},
    {"client/res/layouts/184.xml", L"clear", L"清理完成,点击查看"},
    {"client/res/layouts/217.xml", L"labTitle", L"Lumora提示您"},
    {"upgrade/skin/main.xml", L"labDownloadTitle", L"新版本没有下载成功"},
    {"upgrade/skin/main.xml", L"labInstallTitle", L"新版本没有装好"},
};

// Both sizes are in pixels: needed is what the text measures, and room is the control's box less
// its text padding.
struct Misfit {
  std::string where;
  std::string text;
  SIZE needed;
  SIZE room;
};

class FitChecker {
 public:
  // A file that is missing or unreadable leaves xml_ empty, so Build then returns false.
  explicit FitChecker(const Layout& layout) : layout_(layout) {
    const char* source = getenv("LUMORA_SOURCE_DIR");
    xml_ = uitest::ReadAll(std::string(source ? source : ".") + "/" + layout.path);
  }
  bool Build() {
    if (xml_.empty()) return false;
    root_.reset(builder_.Create(platform::Utf8ToWide(xml_).c_str(), nullptr, &callback_, &pm_));
    if (!root_) return false;
    // The size comes from the layout's initial size; failing that, from an estimate against
    // 2000x2000; failing that, 400 or 300 on each axis still at zero. For example, an estimate of
    // 500x0 becomes 500x300.
    size_ = pm_.GetInitSize();
    if (size_.cx <= 0 || size_.cy <= 0) size_ = root_->EstimateSize(SIZE{2000, 2000});
    if (size_.cx <= 0) size_.cx = 400;
    if (size_.cy <= 0) size_.cy = 300;
    // The walk runs once, so all_ keeps every control, hidden ones included, in tree order for
    // every later pass.
    Collect(root_.get());
    return true;
  }
  CControlUI* Find(const wchar_t* name) { return pm_.FindSubControlByName(root_.get(), name); }

  // Lays everything out again and measures every text shown now.
  void MeasureShown(std::vector<Misfit>* misfits) {
    // Placing the root lays the whole tree out again, so positions match the current visibility
    // and tab page.
    root_->SetPos(RECT{0, 0, size_.cx, size_.cy});
    for (CControlUI* control : all_) {
      if (!control->IsVisible() || !Shown(control)) continue;
      Measure(control, misfits);
    }
  }

  // Every page of every tab layout, every hidden control shown once.
  std::vector<Misfit> MeasureAll() {
    std::vector<Misfit> misfits;
    MeasureShown(&misfits);
    for (CControlUI* control : all_) {
      auto* tab = dynamic_cast<CTabLayoutUI*>(control);
      if (!tab) continue;
      const int selected = tab->GetCurSel();
      for (int i = 0; i < tab->GetCount(); ++i) {
        // Every page is selected and measured in turn, then the page that was selected before is
        // restored.
        tab->SelectItem(i, false);
        MeasureShown(&misfits);
      }
      tab->SelectItem(selected, false);
    }
    // Each hidden control with text is shown alone and hidden again. One inside a hidden parent
    // still fails Shown and is skipped.
    for (CControlUI* control : all_) {
      if (control->IsVisible() || control->GetText().IsEmpty()) continue;
      control->SetVisible(true);
      MeasureShown(&misfits);
      control->SetVisible(false);
    }
    // One entry per control and text.
    std::map<std::string, Misfit> once;
    // emplace keeps the first misfit for each control-and-text key, so the same misfit found in
    // several passes is reported once, in key order.
    for (const Misfit& m : misfits) once.emplace(m.where + "|" + m.text, m);
    misfits.clear();
    for (auto& [key, m] : once) misfits.push_back(m);
    return misfits;
  }

 private:
  void Collect(CControlUI* control) {
    all_.push_back(control);
    // Only controls that answer the IContainer interface are descended into.
    if (auto* container = static_cast<IContainerUI*>(control->GetInterface(L"IContainer")))
      for (int i = 0; i < container->GetCount(); ++i) Collect(container->GetItemAt(i));
  }
  // Visible up to the root (a hidden parent hides its children).
  bool Shown(CControlUI* control) {
    for (CControlUI* c = control; c; c = c->GetParent())
      if (!c->IsVisible()) return false;
    return true;
  }
  void Measure(CControlUI* control, std::vector<Misfit>* misfits) {
    // Only labels and classes derived from them are measured; other controls with text are
    // skipped.
    auto* label = dynamic_cast<CLabelUI*>(control);
    if (!label || label->GetText().IsEmpty()) return;
    const RECT rc = control->GetPos();
    const RECT pad = label->GetTextPadding();
    // For example, a 100x30 box with padding of 5 on every side leaves 90x20.
    const SIZE room{rc.right - rc.left - pad.left - pad.right, rc.bottom - rc.top - pad.top - pad.bottom};
    if (room.cx <= 0 || room.cy <= 0) return;  // not on screen in this state
    const UINT style = label->GetTextStyle();
    // A wrapping text is measured at the room's width and fails only on height. For example, three
    // lines of 16 need 48 against a room height of 20. A single-line text is measured unbounded
    // and fails only on width.
    const bool wraps = (style & DT_WORDBREAK) && !(style & DT_SINGLELINE);
    const SIZE needed =
        CRenderEngine::GetTextSize(&pm_, label->GetText(), label->GetFont(), style, wraps ? room.cx : -1);
    const bool fits = wraps ? needed.cy <= room.cy : needed.cx <= room.cx;
    if (fits) return;
    // The location names the layout, the control's class and its name, so a misfit can be traced
    // to its XML element.
    std::string where = layout_.name + " <" + platform::WideToUtf8(std::wstring(control->GetClass())) + " name='" +
                        control->GetName().ToUtf8() + "'>";
    misfits->push_back(Misfit{where, label->GetText().ToUtf8(), needed, room});
  }

  Layout layout_;
  std::string xml_;
  CPaintManagerUI pm_;
  CDialogBuilder builder_;
  Builder callback_;
  std::unique_ptr<CControlUI> root_;
  std::vector<CControlUI*> all_;
  SIZE size_{0, 0};
};

std::string Describe(const std::vector<Misfit>& misfits) {
  std::string out;
  for (const Misfit& m : misfits)
    out += "    " + m.where + " \"" + m.text + "\" needs " + std::to_string(m.needed.cx) + "x" +
           std::to_string(m.needed.cy) + ", has " + std::to_string(m.room.cx) + "x" + std::to_string(m.room.cy) + "\n";
  return out;
}

class EnglishFit : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::HeadlessHost::Install();
    // The host must exist before any layout is built. More than 100 entries shows that the real
    // catalogue was loaded.
    ASSERT_GT(English().Size(), 100u) << "the English catalogue is missing or nearly empty";
  }
};

TEST_F(EnglishFit, EveryLayoutTextFitsItsControl) {
  Installed english;
  std::vector<Misfit> all;
  for (const Layout& layout : kLayouts) {
    FitChecker checker(layout);
    // A layout that cannot be built is reported, and the remaining layouts are still checked.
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
    FitChecker checker(Layout{code.layout, code.layout});
    ASSERT_TRUE(checker.Build()) << code.layout;
    CControlUI* control = checker.Find(code.control);
    ASSERT_NE(control, nullptr) << code.layout << " has no " << platform::WideToUtf8(code.control);
    const std::wstring english = ToEnglish(code.text);
    EXPECT_NE(english, code.text) << platform::WideToUtf8(code.text) << " has no English";
    // Only the current state is measured, and only misfits carrying this text count, so other
    // texts of the layout do not fail this test.
    control->SetText(english.c_str());
    control->SetVisible(true);
    std::vector<Misfit> misfits;
    checker.MeasureShown(&misfits);
    for (const Misfit& m : misfits)
      if (m.text == platform::WideToUtf8(english)) all.push_back(m);
  }
  EXPECT_TRUE(all.empty()) << "English texts that do not fit:\n" << Describe(all);
}

// The check itself: a text that is plainly too long is found.
TEST_F(EnglishFit, ATooLongTextIsFound) {
  SetLayoutTranslator([](const std::wstring& text) {
    return text == L"确定" ? std::wstring(L"A far too long English text for this button") : text;
  });
  FitChecker checker(Layout{"message box", "client/res/layouts/217.xml"});
  ASSERT_TRUE(checker.Build());
  const std::vector<Misfit> misfits = checker.MeasureAll();
  // The translator is removed before the asserts, so a failed assert cannot leave it installed for
  // later tests.
  SetLayoutTranslator(nullptr);
  ASSERT_EQ(misfits.size(), 1u) << Describe(misfits);
  // The one replaced text must be reported, and only at the control named BtnOper.
  EXPECT_NE(misfits[0].where.find("BtnOper"), std::string::npos) << misfits[0].where;
}

}  // namespace
