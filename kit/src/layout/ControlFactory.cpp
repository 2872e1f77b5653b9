/*
 * Maps layout tag names to functions that allocate a new control, and hands out controls by tag.
 * The table is a function-local static filled with the built-in kinds on first use.
 * CreateKitControl looks a tag up and RegisterControl adds or replaces an entry, both under one
 * mutex. An unknown tag yields null rather than an error.
 */
#include "kit/layout/ControlFactory.h"

#include <map>
#include <mutex>
#include <string>

#include "kit/controls/ButtonUI.h"
#include "kit/controls/ContainerUI.h"
#include "kit/controls/LabelUI.h"
#include "kit/controls/Layouts.h"
#include "kit/controls/ListUI.h"
#include "kit/controls/OptionUI.h"
#include "kit/controls/ProgressUI.h"
#include "kit/controls/RichEditUI.h"
#include "kit/controls/ScrollBarUI.h"
#include "kit/controls/SliderUI.h"
#include "kit/controls/WebBrowserUI.h"

namespace kit {
namespace {

// Shared creator for the built-in kinds: a default-constructed T returned through its CControlUI
// base.
template <typename T>
CControlUI* Make() {
  return new T;
}

std::mutex g_lock;
std::map<std::wstring, ControlCreator>& Registry() {
  // Several tags share one type: CheckBox builds the same COptionUI as Option, and Edit the same
  // CRichEditUI as RichEdit. Keys are compared exactly, so "button" finds nothing.
  static std::map<std::wstring, ControlCreator> registry = {
      {L"Control", Make<CControlUI>},
      {L"Container", Make<CContainerUI>},
      {L"VerticalLayout", Make<CVerticalLayoutUI>},
      {L"HorizontalLayout", Make<CHorizontalLayoutUI>},
      {L"TabLayout", Make<CTabLayoutUI>},
      {L"List", [] { return static_cast<CControlUI*>(new CListUI); }},
      {L"ListHeader", Make<CListHeaderUI>},
      {L"ListContainerElement", Make<CListContainerElementUI>},
      {L"Label", Make<CLabelUI>},
      {L"Text", Make<CTextUI>},
      {L"Button", Make<CButtonUI>},
      {L"Option", Make<COptionUI>},
      {L"CheckBox", Make<COptionUI>},
      {L"RichEdit", Make<CRichEditUI>},
      {L"Edit", Make<CRichEditUI>},
      {L"Progress", Make<CProgressUI>},
      {L"Slider", Make<CSliderUI>},
      {L"ScrollBar", Make<CScrollBarUI>},
      {L"WebBrowser", Make<CWebBrowserUI>},
  };
  return registry;
}

}  // namespace

CControlUI* CreateKitControl(LPCTSTR tag) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto& registry = Registry();
  // A null tag is looked up as the empty key, which no built-in entry uses, so it yields null
  // unless an empty tag was registered.
  auto it = registry.find(tag ? tag : L"");
  return it == registry.end() ? nullptr : it->second();
}

void RegisterControl(LPCTSTR tag, ControlCreator creator) {
  std::lock_guard<std::mutex> lock(g_lock);
  // operator[] replaces an existing creator, so a registration can override a built-in tag such as
  // Button.
  Registry()[tag ? tag : L""] = std::move(creator);
}

}  // namespace kit
