/*
 * Parses registry update instructions from XML. Each item element gives a root name, a subkey and
 * child Action elements, and each Action gives a type, a value name and new text. Parsing stops at
 * the first bad attribute and leaves the error on the object. RunActions then opens the key once
 * per update action and writes the new text as a string, logging each failure and moving on.
 * Actions of other types are parsed but skipped.
 */
#include "framework/win32/regitem.h"

#include "framework/string.h"

namespace System {
namespace Win32 {

namespace {

constexpr int kInvalidValue = 1465;

struct RootRow {
  const wchar_t* names;
  RegRootKey root;
};
// Each row lists the full and short root names separated by '|'; HKEY_CURRENT_CONFIG has no row,
// so it cannot be named here.
constexpr RootRow kRoots[] = {
    {L"HKEY_CLASSES_ROOT|HKCR", HKEY_CLASSES_ROOT},
    {L"HKEY_CURRENT_USER|HKCU", HKEY_CURRENT_USER},
    {L"HKEY_LOCAL_MACHINE|HKLM", HKEY_LOCAL_MACHINE},
    {L"HKEY_USERS|HKU", HKEY_USERS},
};

}  // namespace

int RegAction::ParseType(const std::wstring& text) {
  static const wchar_t* const kNames[] = {L"update", L"add", L"remove"};
  // The returned index is the type value, following kNames order, and the comparison ignores case.
  for (int i = 0; i < 3; ++i) {
    if (String::Equals(text, kNames[i], true)) return i;
  }
  return kNone;
}

RegAction::RegAction(const Xml::XmlElement& element) {
  if (element.IsNull()) {
    InvalidParameter("e");
    return;
  }
  const std::wstring typeText = element.GetAttribute(L"type");
  type_ = ParseType(typeText);
  if (type_ == kNone) {
    SetError(kInvalidValue, L"invalid value(%s) of attribute 'type'", typeText);
    return;
  }
  regName_ = element.GetAttribute(L"regName");
  newValue_ = element.GetAttribute(L"newValue");
}

RegRootKey RegItem::ParseRoot(const std::wstring& text) {
  for (const RootRow& row : kRoots) {
    for (const std::wstring& name : String::Split(row.names, L"|")) {
      if (String::Equals(text, name, true)) return row.root;
    }
  }
  // 0 means no name matched, which the constructor reports as an invalid root.
  return 0;
}

RegItem::RegItem(const Xml::XmlElement& element) {
  if (element.IsNull()) {
    InvalidParameter("e");
    return;
  }
  name_ = element.GetAttribute(L"name");
  rootText_ = element.GetAttribute(L"root");
  root_ = ParseRoot(rootText_);
  if (root_ == 0) {
    SetError(kInvalidValue, L"invalid value(%s) of attribute 'root'", rootText_);
    return;
  }
  sub_ = element.GetAttribute(L"sub");
  for (const Xml::XmlElement& child : element.Children(L"Action")) {
    auto action = std::make_unique<RegAction>(child);
    if (!action->IsValid()) {
      // A bad action copies its error into the item and stops, so earlier actions stay in actions_
      // and later ones are never read.
      CopyFrom(*action);
      return;
    }
    actions_.push_back(std::move(action));
  }
}

void RegItem::RunActions(IO::TextLog& log, bool wow64) const {
  for (const std::unique_ptr<RegAction>& action : actions_) {
    if (action->Type() != RegAction::kUpdate) continue;
    // KEY_WOW64_64KEY is added to select the 64-bit registry view, and the mask covers both the
    // read and the write checks in Prepare.
    const DWORD access = KEY_QUERY_VALUE | KEY_SET_VALUE | (wow64 ? KEY_WOW64_64KEY : 0);
    Registry reg;
    if (!reg.Open(root_, sub_, access, false)) {
      log.Error(L"打开注册表失败,%d-%s,(%s:%s)", reg.Code(), reg.Message(), rootText_, sub_);
      continue;
    }
    if (!reg.WriteString(action->RegName(), action->NewValue())) {
      log.Error(L"更新注册表项(%s=%s)失败,%d-%s,(%s:%s)", action->RegName(), action->NewValue(), reg.Code(),
                reg.Message(), rootText_, sub_);
    }
    reg.Close();
  }
}

void RunRegistryActions(const std::vector<std::unique_ptr<RegItem>>& items, IO::TextLog& log, bool wow64) {
  for (const std::unique_ptr<RegItem>& item : items) {
    // Null entries in items are skipped.
    if (item) item->RunActions(log, wow64);
  }
}

}  // namespace Win32
}  // namespace System
