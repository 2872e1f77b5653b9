/*
 * Tests the XML document wrapper and the registry item loader built on it. The XML tests cover
 * malformed input, missing files, path lookups, attributes with defaults, iteration both by
 * SelectNodes and by sibling links, and the codes and messages lookups leave in an IError. The
 * RegItem tests load items from small documents and check how roots and action types are parsed
 * and which errors are reported. They then run actions against a registry located through
 * LUMORA_REGISTRY_DIR and read the log entry written for a missing key.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/io/textlog.h"
#include "framework/win32/regitem.h"
#include "framework/xml/xmlelement.h"
#include "platform/registry.h"
#include "temp_dir.h"

namespace W = System::Win32;
using System::Xml::XmlDocument;
using System::Xml::XmlElement;

namespace {

// Sample configuration with an empty Item value, an escaped ampersand, an ename with surrounding
// blanks, and both short and long root names.
const char kConfigure[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Configuration>
  <LoadSpaceTime value="500"/>
  <ProductName ename=" lumora " cname="壁纸"/>
  <HostUrl value="http://127.0.0.1:8480/"/>
  <TerminateProcess>
    <Item value="lumora"/>
    <Item value=""/>
    <Item value="Statistics"/>
  </TerminateProcess>
  <Note>text &amp; more</Note>
  <Registry>
    <Item name="InstallKey" root="hklm" sub="Software\lumora">
      <Action type="Update" regName="Channel" newValue="7"/>
    </Item>
    <Item name="UninstallKey" root="HKEY_LOCAL_MACHINE" sub="Software\Microsoft\Windows\CurrentVersion\Uninstall\lumoraSetup"/>
  </Registry>
</Configuration>
)";

TEST(Xml, MalformedInputReportsAnError) {
  // Each input must fail to load. They are: empty text, non-XML text, an unclosed element,
  // misnested elements, a declaration with no root, an unterminated attribute, an embedded NUL
  // (built with length 8 so it is not cut there), a raw byte sequence, and a second root after the
  // first.
  const std::string inputs[] = {
      "",
      "not xml at all",
      "<Configuration>",
      "<a><b></a>",
      "<?xml version='1.0'?>",
      "<a attr='x></a>",
      std::string("<a>\0</a>", 8),
      "\xff\xfe\x00<\x00",
      "<Configuration><HostUrl value=\"x\"/></Configuration><second/>",
  };
  for (const std::string& input : inputs) {
    XmlDocument doc;
    EXPECT_FALSE(doc.LoadXml(input)) << input;
    EXPECT_EQ(doc.Code(), System::Xml::kXmlParseError);
    EXPECT_FALSE(doc.Message().empty());
    EXPECT_FALSE(doc.IsLoaded());
    System::Pattern::IError error;
    // After a failed load, lookups return a null element and copy the load error into the IError.
    // Chained FirstChild and GetAttribute calls on the null element still return the default.
    const XmlElement node = doc.SelectSingleNode(L"/Configuration/HostUrl", &error);
    EXPECT_TRUE(node.IsNull());
    EXPECT_EQ(node.FirstChild().GetAttribute(L"value", L"none"), L"none");
    EXPECT_EQ(error.Code(), System::Xml::kXmlParseError);
  }

  TempDir dir;
  XmlDocument doc;
  EXPECT_FALSE(doc.Load(dir.WFile("missing.xml")));
  // A missing file reports code 2 instead of the parse error code.
  EXPECT_EQ(doc.Code(), 2);
  WriteFileText(dir.File("broken.xml"), "<Configuration><LoadSpaceTime value=\"1\"");
  EXPECT_FALSE(doc.Load(dir.WFile("broken.xml")));
  EXPECT_EQ(doc.Code(), System::Xml::kXmlParseError);
}

TEST(Xml, LookupsAttributesAndIteration) {
  TempDir dir;
  WriteFileText(dir.File("configure.xml"), kConfigure);
  XmlDocument doc;
  // MessageUtf8 puts the load failure into the assertion output.
  ASSERT_TRUE(doc.Load(dir.WFile("configure.xml"))) << doc.MessageUtf8();
  EXPECT_EQ(doc.DocumentElement().Name(), L"Configuration");

  EXPECT_EQ(doc.SelectSingleNode(L"/Configuration/LoadSpaceTime").GetAttributeInt(L"value"), 500);
  EXPECT_EQ(doc.SelectSingleNode(L"/Configuration/ProductName").GetAttribute(L"cname"), L"壁纸");
  // Attribute values come back untrimmed.
  EXPECT_EQ(doc.SelectSingleNode(L"/Configuration/ProductName").GetAttribute(L"ename"), L" lumora ");
  // A non-numeric value gives the default passed to GetAttributeInt.
  EXPECT_EQ(doc.SelectSingleNode(L"/Configuration/ProductName").GetAttributeInt(L"ename", -1), -1);
  EXPECT_FALSE(doc.SelectSingleNode(L"/Configuration/HostUrl").HasAttribute(L"missing"));
  // InnerText returns the unescaped text.
  EXPECT_EQ(doc.SelectSingleNode(L"/Configuration/Note").InnerText(), L"text & more");

  std::vector<std::wstring> values;
  // SelectNodes keeps document order and includes the empty value.
  for (const XmlElement& item : doc.SelectNodes(L"/Configuration/TerminateProcess/Item")) {
    values.push_back(item.GetAttribute(L"value"));
  }
  EXPECT_EQ(values, (std::vector<std::wstring>{L"lumora", L"", L"Statistics"}));

  const XmlElement registry = doc.DocumentElement().FirstChild(L"Registry");
  ASSERT_FALSE(registry.IsNull());
  std::vector<std::wstring> names;
  // A null XmlElement converts to false, which ends the loop after the last matching sibling.
  for (XmlElement item = registry.FirstChild(L"Item"); item; item = item.NextSibling(L"Item")) {
    names.push_back(item.GetAttribute(L"name"));
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"InstallKey", L"UninstallKey"}));
  // Children without a name counts both Items; the first Item's Action children are counted by
  // name.
  EXPECT_EQ(registry.Children().size(), 2u);
  EXPECT_EQ(registry.Children(L"Item")[0].Children(L"Action").size(), 1u);
  EXPECT_EQ(registry.Parent().Name(), L"Configuration");
  // A relative path with an attribute predicate is evaluated from the Registry element.
  EXPECT_EQ(registry.SelectNodes(L"Item[@name='UninstallKey']").size(), 1u);

  System::Pattern::IError error;
  EXPECT_TRUE(doc.SelectSingleNode(L"/Configuration/HostURL", &error).IsNull());  // case-sensitive
  EXPECT_EQ(error.Code(), System::Xml::kXmlParseError);
  // A path that finds nothing sets the parse error code with a message naming the path.
  EXPECT_EQ(error.Message(), L"node(/Configuration/HostURL) not found");
  EXPECT_TRUE(doc.SelectSingleNode(L"/Configuration[", &error).IsNull());
  // rfind with position 0 returns 0 only when the message starts with the prefix, so the parser's
  // detail after the colon is not compared.
  EXPECT_EQ(error.Message().rfind(L"invalid xpath(/Configuration[):", 0), 0u) << error.MessageUtf8();
  // "///" gives an empty list and the parse error code.
  EXPECT_TRUE(doc.SelectNodes(L"///", &error).empty());
  EXPECT_EQ(error.Code(), System::Xml::kXmlParseError);
}

// Loads the first /Configuration/Registry/Item of a document made of `items`.
std::unique_ptr<W::RegItem> LoadItem(XmlDocument& doc, const std::string& item) {
  // Wraps the markup in the two enclosing elements so the fixed path finds the Item. A failed
  // parse is reported through EXPECT, but an item is still built from whatever the lookup returns.
  const std::string xml = "<Configuration><Registry>" + item + "</Registry></Configuration>";
  EXPECT_TRUE(doc.LoadXml(xml)) << xml;
  return std::make_unique<W::RegItem>(doc.SelectSingleNode(L"/Configuration/Registry/Item"));
}

TEST(RegItem, LoadingRootsAndActionTypes) {
  struct Case {
    std::string xml;
    int code;
    std::wstring message;
    W::RegRootKey root;
    std::vector<int> types;
  } cases[] = {
      {R"(<Item name="a" root="hkcu" sub="S"/>)", 0, L"", W::HKEY_CURRENT_USER, {}},
      {R"(<Item name="a" root="HKLM" sub="S"/>)", 0, L"", W::HKEY_LOCAL_MACHINE, {}},
      {R"(<Item name="a" root="hklm" sub="S"/>)", 0, L"", W::HKEY_LOCAL_MACHINE, {}},
      {R"(<Item name="a" root="HKEY_CLASSES_ROOT" sub="S"/>)", 0, L"", W::HKEY_CLASSES_ROOT, {}},
      {R"(<Item name="a" root="Hku" sub="S"/>)", 0, L"", W::HKEY_USERS, {}},
      {R"(<Item name="a" root="HKEY_CURRENT_USER|HKCU" sub="S"/>)",
       1465,
       L"invalid value(HKEY_CURRENT_USER|HKCU) of attribute 'root'",
       0,
       {}},
      {R"(<Item name="a" root="HKLM64" sub="S"/>)", 1465, L"invalid value(HKLM64) of attribute 'root'", 0, {}},
      {R"(<Item name="a" sub="S"/>)", 1465, L"invalid value() of attribute 'root'", 0, {}},
      {R"(<Item name="a" root="hkcu" sub="S"><Action type="Update" regName="v" newValue="1"/>
          <Action type="ADD"/><Action type="remove"/></Item>)",
       0,
       L"",
       W::HKEY_CURRENT_USER,
       {0, 1, 2}},
      {R"(<Item name="a" root="hkcu" sub="S"><Action type="update"/><Action type="rename"/></Item>)",
       1465,
       L"invalid value(rename) of attribute 'type'",
       W::HKEY_CURRENT_USER,
       {0}},
      {R"(<Item name="a" root="hkcu" sub="S"><Action regName="v"/></Item>)",
       1465,
       L"invalid value() of attribute 'type'",
       W::HKEY_CURRENT_USER,
       {}},
  };
  // Roots match case-insensitively in short and long forms, hku included. Any other root,
  // including an empty or missing one, gives code 1465 with a message quoting the value and leaves
  // root 0. Action types map Update, Add and Remove to 0, 1 and 2 in any case. An invalid or
  // missing type gives code 1465 and is not listed; in the "rename" case the update before it is
  // kept.
  for (const Case& c : cases) {
    XmlDocument doc;
    const std::unique_ptr<W::RegItem> item = LoadItem(doc, c.xml);
    EXPECT_EQ(item->Code(), c.code) << c.xml;
    EXPECT_EQ(item->Message(), c.message) << c.xml;
    EXPECT_EQ(item->Root(), c.root) << c.xml;
    std::vector<int> types;
    for (const auto& action : item->Actions()) types.push_back(action->Type());
    EXPECT_EQ(types, c.types) << c.xml;
  }

  // An item or action built from a null element reports code 87; a default-constructed action has
  // type -1, code 0 and an empty name.
  const W::RegItem missing{XmlElement()};
  EXPECT_EQ(missing.Code(), 87);
  EXPECT_EQ(missing.Message(), L"invalid parameter 'e'");
  const W::RegAction missingAction{XmlElement()};
  EXPECT_EQ(missingAction.Code(), 87);
  const W::RegAction blank;
  EXPECT_EQ(blank.Type(), -1);
  EXPECT_EQ(blank.Code(), 0);
  EXPECT_TRUE(blank.RegName().empty());
}

TEST(RegItem, RunningActionsUpdatesExistingKeysOnly) {
  TempDir dir;
  setenv("LUMORA_REGISTRY_DIR", dir.path().c_str(), 1);
  // Seeds Channel under HKLM so the update has an existing value to change.
  ASSERT_EQ(platform::RegSetString(platform::RegRoot::LocalMachine, "Software\\lumora", "Channel", "1"), 0);

  XmlDocument doc;
  ASSERT_TRUE(doc.LoadXml(R"(<Configuration><Registry>
    <Item name="InstallKey" root="HKLM" sub="Software\lumora">
      <Action type="Update" regName="Channel" newValue="渠道7"/>
      <Action type="add" regName="Added" newValue="x"/>
      <Action type="remove" regName="Channel" newValue=""/>
    </Item>
    <Item name="UninstallKey" root="hklm" sub="Software\missing"/>
  </Registry></Configuration>)"));
  std::vector<std::unique_ptr<W::RegItem>> items;
  for (const XmlElement& e : doc.SelectNodes(L"/Configuration/Registry/Item")) {
    items.push_back(std::make_unique<W::RegItem>(e));
    // Both items must load, although the second names a key that does not exist.
    ASSERT_TRUE(items.back()->IsValid()) << items.back()->MessageUtf8();
  }
  // The action every upgrade appends.
  auto version = std::make_unique<W::RegAction>();
  // Appended to the item whose key is missing; the key must still not exist after the run.
  version->SetType(W::RegAction::kUpdate);
  version->SetRegName(L"DisplayVersion");
  version->SetNewValue(L"2.0.1");
  items[1]->AddAction(std::move(version));

  System::IO::TextLog log(System::IO::LS_File_Immediate, dir.WFile("upgrade.log"));
  log.SetTimeStamp(false);
  W::RunRegistryActions(items, log, true);

  std::string value;
  // After all three actions, Channel holds the updated non-ASCII value, and reading Added returns
  // code 2.
  EXPECT_EQ(platform::RegGetString(platform::RegRoot::LocalMachine, "Software\\lumora", "Channel", &value), 0);
  EXPECT_EQ(value, "渠道7");
  EXPECT_EQ(platform::RegGetString(platform::RegRoot::LocalMachine, "Software\\lumora", "Added", &value), 2);
  EXPECT_FALSE(platform::RegKeyExists(platform::RegRoot::LocalMachine, "Software\\missing"));
  const std::string logText = ReadFileText(dir.File("upgrade.log"));
  // The log must start with the fixed prefix followed by "2-0x2-", and must name the missing key
  // as root:sub with the root in the form given in the markup.
  EXPECT_EQ(logText.rfind("打开注册表失败,2-0x2-", 0), 0u) << logText;
  EXPECT_NE(logText.find(",(hklm:Software\\missing)\n"), std::string::npos) << logText;
  // Clears the variable so later tests in the process do not see the registry location.
  unsetenv("LUMORA_REGISTRY_DIR");
}

}  // namespace
