/*
 * Reads the upgrade settings file into the Configuration fields. Load clears everything, then
 * reads in a fixed order: the required poll interval, the optional product names and soft type,
 * the two required server addresses, the process lists and the registry items. Any failure records
 * an error and clears all fields again, so a failed load never leaves partly read values.
 * FindRegItem and AddAction work on the loaded registry items. ApplyServiceOverrides must run
 * after Load, because Load clears both addresses.
 */
#include "Configuration.h"

#include <cstdlib>

#include "platform/encoding.h"
#include "platform/services.h"

#include "framework/core/convert.h"
#include "framework/string.h"
#include "framework/xml/xmlelement.h"

namespace upgrade {
namespace {

using System::String;
using System::Xml::kXmlParseError;
using System::Xml::XmlDocument;
using System::Xml::XmlElement;

// The XPath for registry items, used both to read them and in the error text for a missing
// required item.
const wchar_t kRegistryItems[] = L"/Configuration/Registry/Item";
// A poll interval outside this range would spin or look frozen.
constexpr int kMinLoadSpaceTime = 1;
// Inclusive bounds checked by Load: 1 and 60000 pass, while 0 or 60001 fail the whole load.
constexpr int kMaxLoadSpaceTime = 60000;

}  // namespace

// Leaves path_ and the error state alone. Load calls this on each failure, so only a complete read
// keeps any values.
void Configuration::Clear() {
  loadSpaceTime_ = kDefaultLoadSpaceTime;
  ename_.clear();
  cname_.clear();
  softType_ = 0;
  hostUrl_.clear();
  statisticsUrl_.clear();
  terminate_.clear();
  startup_.clear();
  items_.clear();
}

void Configuration::ApplyServiceOverrides() {
  // True only for a variable that is set and not empty, so an empty value counts as unset.
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  // The shared variable replaces both addresses; each specific variable replaces only its own
  // address.
  const bool all = named("LUMORA_SERVER_URL");
  if (all || named("LUMORA_UPDATE_URL"))
    hostUrl_ = platform::Utf8ToWide(platform::ServiceBaseUrl(platform::Service::Update));
  if (all || named("LUMORA_STATISTICS_URL"))
    statisticsUrl_ = platform::Utf8ToWide(platform::ServiceBaseUrl(platform::Service::Statistics));
}

bool Configuration::Load(const std::wstring& path) {
  // Clear does not touch path_, so Path() still names the file after a failed load.
  Reset();
  Clear();
  path_ = path;
  XmlDocument doc;
  // Both helpers report under kXmlParseError, clear the fields and return false, so each early
  // return from Load means failure.
  auto fail = [&](const System::Pattern::IError& from) {
    SetError(kXmlParseError, from.Message());
    Clear();
    return false;
  };
  auto failText = [&](const std::wstring& text) {
    SetError(kXmlParseError, text);
    Clear();
    return false;
  };
  if (!doc.Load(path)) return fail(doc);

  System::Pattern::IError lookup;
  const XmlElement spaceTime = doc.SelectSingleNode(L"/Configuration/LoadSpaceTime", &lookup);
  // LoadSpaceTime is required: when the node is missing, the lookup's own message becomes the
  // error.
  if (!spaceTime) return fail(lookup);
  const std::wstring spaceText = spaceTime.GetAttribute(L"value");
  std::int32_t space = 0;
  // The trimmed text must parse as int32 and lie within the bounds. For example, " 200 " gives
  // 200, while "0" or "abc" fail, and the untrimmed text is quoted in the error.
  if (!System::Convert::TryToInt32(String::Trim(spaceText), &space) || space < kMinLoadSpaceTime ||
      space > kMaxLoadSpaceTime) {
    return failText(
        System::Format(L"invalid value(%s) of attribute 'value' of node(/Configuration/LoadSpaceTime)", spaceText));
  }
  loadSpaceTime_ = space;

  // ProductName is optional; without it both names stay empty.
  if (const XmlElement product = doc.SelectSingleNode(L"/Configuration/ProductName")) {
    ename_ = String::Trim(product.GetAttribute(L"ename"));
    cname_ = String::Trim(product.GetAttribute(L"cname"));
  }
  // SoftType is optional and stays 0 when absent, but a present node with a non-numeric value
  // fails the load.
  if (const XmlElement softType = doc.SelectSingleNode(L"/Configuration/SoftType")) {
    const std::wstring text = softType.GetAttribute(L"value");
    std::int32_t value = 0;
    if (!System::Convert::TryToInt32(String::Trim(text), &value)) {
      return failText(System::Format(L"invalid value(%s) of attribute 'value' of node(/Configuration/SoftType)", text));
    }
    softType_ = value;
  }

  // readUrl sets the error but does not clear; the caller clears. Because of short-circuiting,
  // StatisticsUrl is not read once HostUrl has failed.
  auto readUrl = [&](const wchar_t* xpath, std::wstring* out) {
    const std::wstring value = doc.SelectSingleNode(xpath).GetAttribute(L"value");
    if (value.empty()) {
      SetError(kXmlParseError, L"not found excepted node(%s)", xpath);
      return false;
    }
    *out = String::Trim(value);
    return true;
  };
  if (!readUrl(L"/Configuration/HostUrl", &hostUrl_) || !readUrl(L"/Configuration/StatisticsUrl", &statisticsUrl_)) {
    Clear();
    return false;
  }

  // Empty values are skipped. The others are kept untrimmed, in file order, including duplicates.
  for (const XmlElement& item : doc.SelectNodes(L"/Configuration/TerminateProcess/Item")) {
    const std::wstring value = item.GetAttribute(L"value");
    if (!value.empty()) terminate_.push_back(value);
  }
  for (const XmlElement& item : doc.SelectNodes(L"/Configuration/StartupProcess/Item")) {
    const std::wstring value = item.GetAttribute(L"value");
    if (!value.empty()) startup_.push_back(value);
  }

  for (const XmlElement& element : doc.SelectNodes(kRegistryItems)) {
    auto item = std::make_unique<System::Win32::RegItem>(element);
    // The first invalid item's own code and message become the error, in place of kXmlParseError.
    if (!item->IsValid()) {
      SetError(item->Code(), item->Message());
      Clear();
      return false;
    }
    items_.push_back(std::move(item));
  }
  // The check runs after all items are read, so file order does not matter. Matching ignores case,
  // as FindRegItem does.
  for (const wchar_t* required : {L"InstallKey", L"UninstallKey"}) {
    if (!FindRegItem(required))
      return failText(System::Format(L"not found excepted node(%s:%s)", kRegistryItems, required));
  }
  return true;
}

// A linear scan that returns the first match when names repeat. The pointer stays owned by items_
// and is valid only until the next Load or failure clears them.
System::Win32::RegItem* Configuration::FindRegItem(const std::wstring& name) const {
  if (name.empty()) return nullptr;
  for (const auto& item : items_) {
    if (String::Equals(item->Name(), name, true)) return item.get();
  }
  return nullptr;
}

// The new action is handed over to the item. When the name is not found, nothing is created and
// the configuration is unchanged.
bool Configuration::AddAction(const std::wstring& itemName, int type, const std::wstring& regName,
                              const std::wstring& newValue) {
  System::Win32::RegItem* item = FindRegItem(itemName);
  if (!item) return false;
  auto action = std::make_unique<System::Win32::RegAction>();
  action->SetType(type);
  action->SetRegName(regName);
  action->SetNewValue(newValue);
  item->AddAction(std::move(action));
  return true;
}

}  // namespace upgrade
