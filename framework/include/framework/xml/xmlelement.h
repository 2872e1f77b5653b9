// XML reading over pugixml with wide texts. XmlDocument owns the parsed tree;
// XmlElement is a light handle into it, valid while the document lives. A null
// element (missing child, failed lookup) answers every query with empty text
// and null elements, so chains never crash.
//
//   System::Xml::XmlDocument doc;
//   if (!doc.Load(path)) log.Error(L"%s", doc.Message());
//   System::Xml::XmlElement node = doc.SelectSingleNode(L"/Configuration/HostUrl", &doc);
//   std::wstring host = node.GetAttribute(L"value");
#pragma once
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "framework/pattern/ierror.h"

namespace System {
namespace Xml {

// The error code of every XML failure (the system's XML parse error number).
constexpr int kXmlParseError = 1465;

class XmlElement {
 public:
  XmlElement() = default;
  explicit XmlElement(pugi::xml_node node) : node_(node) {}

  bool IsNull() const { return !node_; }
  explicit operator bool() const { return static_cast<bool>(node_); }

  std::wstring Name() const;
  // Text of the element's first text or CDATA child.
  std::wstring InnerText() const;
  bool HasAttribute(const std::wstring& name) const;
  // The attribute's text, or `def` when it is missing.
  std::wstring GetAttribute(const std::wstring& name, const std::wstring& def = std::wstring()) const;
  // The attribute read as a decimal integer; `def` when missing or not a number.
  int GetAttributeInt(const std::wstring& name, int def = 0) const;
  // Attribute names in file order.
  std::vector<std::wstring> AttributeNames() const;

  XmlElement Parent() const {
    return XmlElement(node_.parent().type() == pugi::node_element ? node_.parent() : pugi::xml_node());
  }
  // First child element with that name (any name for an empty one).
  XmlElement FirstChild(const std::wstring& name = std::wstring()) const;
  // Next sibling element with that name (any name for an empty one).
  XmlElement NextSibling(const std::wstring& name = std::wstring()) const;
  // Child elements with that name (all for an empty one), in file order.
  std::vector<XmlElement> Children(const std::wstring& name = std::wstring()) const;

  // XPath lookups relative to this element. A bad expression or a missing node
  // gives a null element (empty list) and, when `error` is given, code 1465
  // with "invalid xpath(<expr>):<reason>" or "node(<expr>) not found".
  XmlElement SelectSingleNode(const std::wstring& xpath, Pattern::IError* error = nullptr) const;
  std::vector<XmlElement> SelectNodes(const std::wstring& xpath, Pattern::IError* error = nullptr) const;

  pugi::xml_node Node() const { return node_; }

 private:
  pugi::xml_node node_;
};

class XmlDocument : public Pattern::IError {
 public:
  XmlDocument() = default;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Parses a file (any encoding pugixml detects). False with code 1465 and the
  // parser's description and offset when the text is not well-formed, or the
  // system error when the file cannot be read.
  bool Load(const std::wstring& path);
  bool LoadXml(const std::string& text);
  bool LoadXml(const std::wstring& text);

  bool IsLoaded() const { return loaded_; }
  XmlElement DocumentElement() const { return XmlElement(doc_.document_element()); }
  // Absolute XPath lookups ("/Configuration/HostUrl").
  XmlElement SelectSingleNode(const std::wstring& xpath, Pattern::IError* error = nullptr) const;
  std::vector<XmlElement> SelectNodes(const std::wstring& xpath, Pattern::IError* error = nullptr) const;

  pugi::xml_document& Document() { return doc_; }

 private:
  bool Finish(const pugi::xml_parse_result& result);
  pugi::xml_document doc_;
  bool loaded_ = false;
};

}  // namespace Xml
}  // namespace System
