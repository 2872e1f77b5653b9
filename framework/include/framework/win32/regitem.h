// Registry locations and actions of the upgrade program's "configure.xml":
//
//   <Registry>
//     <Item name="UninstallKey" root="HKLM" sub="Software\...\lumoraSetup">
//       <Action type="update" regName="DisplayVersion" newValue="1.2.0"/>
//     </Item>
//   </Registry>
//
// Each object loads itself from its element and keeps the outcome in its
// error object: code 0 means valid, 87 a missing element, 1465 a bad "root"
// or "type" attribute.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "framework/io/textlog.h"
#include "framework/pattern/ierror.h"
#include "framework/win32/registry.h"
#include "framework/xml/xmlelement.h"

namespace System {
namespace Win32 {

class RegAction : public Pattern::IError {
 public:
  enum ActionType { kNone = -1, kUpdate = 0, kAdd = 1, kRemove = 2 };

  // Type -1 and empty texts (an action appended at run time).
  RegAction() = default;
  explicit RegAction(const Xml::XmlElement& element);

  // "update" 0, "add" 1, "remove" 2 (without case); -1 for anything else.
  static int ParseType(const std::wstring& text);

  bool IsValid() const { return Code() == 0; }
  int Type() const { return type_; }
  const std::wstring& RegName() const { return regName_; }
  const std::wstring& NewValue() const { return newValue_; }
  void SetType(int type) { type_ = type; }
  void SetRegName(const std::wstring& name) { regName_ = name; }
  void SetNewValue(const std::wstring& value) { newValue_ = value; }

 private:
  int type_ = kNone;
  std::wstring regName_;
  std::wstring newValue_;
};

class RegItem : public Pattern::IError {
 public:
  explicit RegItem(const Xml::XmlElement& element);
  RegItem(const RegItem&) = delete;
  RegItem& operator=(const RegItem&) = delete;

  // The root named by one of "HKEY_CLASSES_ROOT|HKCR", "HKEY_CURRENT_USER|HKCU",
  // "HKEY_LOCAL_MACHINE|HKLM", "HKEY_USERS|HKU" (each alternative compared by
  // itself, without case); 0 when none matches.
  static RegRootKey ParseRoot(const std::wstring& text);

  bool IsValid() const { return Code() == 0; }
  const std::wstring& Name() const { return name_; }
  RegRootKey Root() const { return root_; }
  const std::wstring& RootText() const { return rootText_; }
  const std::wstring& Sub() const { return sub_; }
  const std::vector<std::unique_ptr<RegAction>>& Actions() const { return actions_; }
  void AddAction(std::unique_ptr<RegAction> action) {
    if (action) actions_.push_back(std::move(action));
  }

  // Runs the item's update actions: opens the key (without creating it) and
  // writes each new value as text. Failures are logged at error level and
  // skipped. `wow64` adds the 64-bit view flag. Add and remove actions are
  // accepted but do nothing.
  void RunActions(IO::TextLog& log, bool wow64) const;

 private:
  std::wstring name_;
  RegRootKey root_ = 0;
  std::wstring rootText_;
  std::wstring sub_;
  std::vector<std::unique_ptr<RegAction>> actions_;
};

// Runs the actions of every item in order.
void RunRegistryActions(const std::vector<std::unique_ptr<RegItem>>& items, IO::TextLog& log, bool wow64);

}  // namespace Win32
}  // namespace System
