/*
 * Wraps pugixml nodes and documents behind wide-string calls, converting names and values between
 * UTF-8 and wide text on each call. Navigation walks sibling lists and keeps only element nodes,
 * and an empty name matches any element. XPath selection goes through Query, which turns failures
 * into an error on an optional IError. XmlDocument loads from a file or a string, then Finish
 * rejects parse errors and documents without exactly one top-level element, clearing the tree so
 * no partial content remains.
 */
#include "framework/xml/xmlelement.h"

#include <cstring>

#include "framework/core/convert.h"
#include "framework/io/file.h"
#include "platform/encoding.h"

namespace System {
namespace Xml {

namespace {

std::string U8(const std::wstring& text) { return platform::WideToUtf8(text); }
// A null pointer is converted as empty text.
std::wstring W(const char* text) { return platform::Utf8ToWide(text ? text : ""); }

bool NameMatches(const pugi::xml_node& node, const std::string& name) {
  // Non-element nodes such as text and comments never match, and an empty name accepts any
  // element.
  return node.type() == pugi::node_element && (name.empty() || name == node.name());
}

// Runs an XPath query; false (with the error set) for a bad expression.
bool Query(const pugi::xml_node& context, const std::wstring& xpath, pugi::xpath_node_set* result,
           Pattern::IError* error) {
  // A null context node fails with a not-found message instead of running the query.
  if (!context) {
    if (error) error->SetError(kXmlParseError, L"node(%s) not found", xpath);
    return false;
  }
  try {
    // pugixml throws xpath_exception for a bad expression when built with exceptions; other std
    // exceptions, such as allocation failure, are reported the same way.
    pugi::xpath_query query(U8(xpath).c_str());
    *result = query.evaluate_node_set(context);
    return true;
  } catch (const pugi::xpath_exception& e) {
    if (error) error->SetError(kXmlParseError, L"invalid xpath(%s):%s", xpath, e.what());
  } catch (const std::exception& e) {
    if (error) error->SetError(kXmlParseError, L"invalid xpath(%s):%s", xpath, e.what());
  }
  return false;
}

XmlElement SelectOne(const pugi::xml_node& context, const std::wstring& xpath, Pattern::IError* error) {
  pugi::xpath_node_set set;
  if (!Query(context, xpath, &set, error)) return XmlElement();
  // The set can hold attribute hits, so the first element node in it is returned, and an error is
  // set if there is none.
  for (const pugi::xpath_node& n : set) {
    if (n.node().type() == pugi::node_element) return XmlElement(n.node());
  }
  if (error) error->SetError(kXmlParseError, L"node(%s) not found", xpath);
  return XmlElement();
}

std::vector<XmlElement> SelectAll(const pugi::xml_node& context, const std::wstring& xpath, Pattern::IError* error) {
  std::vector<XmlElement> out;
  pugi::xpath_node_set set;
  if (!Query(context, xpath, &set, error)) return out;
  for (const pugi::xpath_node& n : set) {
    // Non-element hits are dropped. An empty vector can mean either no match or a failed query,
    // which only the error tells apart.
    if (n.node().type() == pugi::node_element) out.emplace_back(n.node());
  }
  return out;
}

}  // namespace

std::wstring XmlElement::Name() const { return W(node_.name()); }

std::wstring XmlElement::InnerText() const { return W(node_.text().get()); }

bool XmlElement::HasAttribute(const std::wstring& name) const {
  // An attribute that is present with an empty value still counts as present.
  return static_cast<bool>(node_.attribute(U8(name).c_str()));
}

std::wstring XmlElement::GetAttribute(const std::wstring& name, const std::wstring& def) const {
  const pugi::xml_attribute attr = node_.attribute(U8(name).c_str());
  // def applies only when the attribute is missing, so a present empty attribute gives empty text.
  return attr ? W(attr.value()) : def;
}

int XmlElement::GetAttributeInt(const std::wstring& name, int def) const {
  const pugi::xml_attribute attr = node_.attribute(U8(name).c_str());
  // def is returned for a missing attribute and is otherwise passed to Convert::ToInt32 along with
  // the text.
  return attr ? Convert::ToInt32(W(attr.value()), def) : def;
}

std::vector<std::wstring> XmlElement::AttributeNames() const {
  std::vector<std::wstring> out;
  for (const pugi::xml_attribute& attr : node_.attributes()) out.push_back(W(attr.name()));
  return out;
}

XmlElement XmlElement::FirstChild(const std::wstring& name) const {
  const std::string n = U8(name);
  for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
    if (NameMatches(child, n)) return XmlElement(child);
  }
  return XmlElement();
}

XmlElement XmlElement::NextSibling(const std::wstring& name) const {
  const std::string n = U8(name);
  // The search starts after this node and only moves forward.
  for (pugi::xml_node sibling = node_.next_sibling(); sibling; sibling = sibling.next_sibling()) {
    if (NameMatches(sibling, n)) return XmlElement(sibling);
  }
  return XmlElement();
}

std::vector<XmlElement> XmlElement::Children(const std::wstring& name) const {
  std::vector<XmlElement> out;
  const std::string n = U8(name);
  for (pugi::xml_node child = node_.first_child(); child; child = child.next_sibling()) {
    if (NameMatches(child, n)) out.emplace_back(child);
  }
  return out;
}

XmlElement XmlElement::SelectSingleNode(const std::wstring& xpath, Pattern::IError* error) const {
  return SelectOne(node_, xpath, error);
}

std::vector<XmlElement> XmlElement::SelectNodes(const std::wstring& xpath, Pattern::IError* error) const {
  return SelectAll(node_, xpath, error);
}

bool XmlDocument::Finish(const pugi::xml_parse_result& result) {
  // loaded_ follows the parse status, and a failure resets doc_ so later queries see an empty
  // tree.
  loaded_ = static_cast<bool>(result);
  if (!loaded_) {
    doc_.reset();
    SetError(kXmlParseError, L"%s (offset %d)", result.description(), static_cast<long long>(result.offset));
    return false;
  }
  // pugixml takes several top-level elements; a well-formed document has one.
  int roots = 0;
  for (pugi::xml_node node = doc_.first_child(); node; node = node.next_sibling()) {
    // Only element nodes count, so a declaration or comments around the root are allowed.
    roots += node.type() == pugi::node_element;
  }
  if (roots != 1) {
    loaded_ = false;
    doc_.reset();
    SetError(kXmlParseError, L"%s", roots == 0 ? L"No document element found" : L"More than one document element");
    return false;
  }
  return true;
}

bool XmlDocument::Load(const std::wstring& path) {
  Reset();
  // State is cleared before reading so a failed file read leaves no earlier document loaded;
  // ReadAllBytes reports its own error through this object.
  loaded_ = false;
  doc_.reset();
  std::vector<std::uint8_t> bytes;
  if (!IO::File::ReadAllBytes(path, &bytes, this)) return false;
  // load_buffer copies the bytes into the document, so the local vector can go out of scope
  // afterwards.
  return Finish(doc_.load_buffer(bytes.data(), bytes.size()));
}

bool XmlDocument::LoadXml(const std::string& text) {
  Reset();
  // load_buffer replaces any previous tree and Finish sets loaded_ from the new result, so no
  // separate reset is needed here.
  return Finish(doc_.load_buffer(text.data(), text.size()));
}

bool XmlDocument::LoadXml(const std::wstring& text) { return LoadXml(platform::WideToUtf8(text)); }

XmlElement XmlDocument::SelectSingleNode(const std::wstring& xpath, Pattern::IError* error) const {
  return SelectOne(doc_, xpath, error);
}

std::vector<XmlElement> XmlDocument::SelectNodes(const std::wstring& xpath, Pattern::IError* error) const {
  return SelectAll(doc_, xpath, error);
}

}  // namespace Xml
}  // namespace System
