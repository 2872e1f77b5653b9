/*
 * Turns an XML layout into a tree of controls. Create takes inline markup, a compiled resource, a
 * resource from the paint manager or a file, and parses it with pugixml in Load. When the root is
 * Window, its attributes and its Font, Default and Image children go to the paint manager first.
 * ParseControls then builds each element with the control factory or the callback, applies default
 * and inline attributes, recurses into containers and adds the result to its parent. Problems go
 * through Fail, which logs them and keeps the latest in m_sError, and most of them skip one
 * element rather than stop the build.
 */
#include "kit/layout/DialogBuilder.h"

#include <pugixml.hpp>

#include <cstdarg>
#include <cstring>

#include "kit/controls/ContainerUI.h"
#include "kit/core/Attributes.h"
#include "kit/core/Log.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/layout/ControlFactory.h"
#include "kit/core/ResourceLoader.h"
#include "kit/core/Translator.h"

namespace kit {
namespace {

constexpr int kMaxDepth = 64;  // deeper nesting is no real window; it would only exhaust the stack

// pugixml hands out UTF-8; this gives the wide form, with null read as an empty string.
std::wstring W(const char* utf8) { return Utf8ToWide(utf8 ? utf8 : ""); }

// These tags are read by ApplyWindowAttributes, and ParseControls skips them so they never reach
// the control factory.
bool IsWindowPart(const char* tag) {
  return strcmp(tag, "Font") == 0 || strcmp(tag, "Default") == 0 || strcmp(tag, "Image") == 0 ||
         strcmp(tag, "Style") == 0;
}

}  // namespace

CDialogBuilder::CDialogBuilder() = default;
CDialogBuilder::~CDialogBuilder() = default;

// vsnprintf cuts messages longer than 511 bytes. Each call overwrites m_sError, so only the latest
// problem is kept there while the log gets every one.
void CDialogBuilder::Fail(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  m_sError = CDuiString::FromUtf8(buffer);
  KitLog("layout %s: %s", m_sWhat.ToUtf8().c_str(), buffer);
}

// Replaces any earlier document. On failure m_doc is reset, so the parameterless Create returns
// null instead of building from a broken document. m_sWhat names the source in later log lines.
bool CDialogBuilder::Load(const std::string& bytes, const CDuiString& what) {
  m_sWhat = what;
  m_doc = std::make_unique<pugi::xml_document>();
  pugi::xml_parse_result result = m_doc->load_buffer(bytes.data(), bytes.size());
  if (!result) {
    Fail("malformed XML (%s at offset %lld)", result.description(), static_cast<long long>(result.offset));
    m_doc.reset();
    return false;
  }
  // Checked separately, so a document without a root element is refused even when the parse
  // reports success.
  if (!m_doc->document_element()) {
    Fail("no element");
    m_doc.reset();
    return false;
  }
  return true;
}

CControlUI* CDialogBuilder::Create(LPCTSTR xml, LPCTSTR type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  // Cleared first, so after the call m_sError only holds problems from this run.
  m_sError.Empty();
  CDuiString source(xml ? xml : L"");
  std::string bytes;
  CDuiString what = source;
  // Text whose first non-blank character is '<' is taken as the markup itself, as in L"
  // <Window/>"; anything else is a resource or file name. The log then names the source "(text)"
  // instead of echoing the markup.
  if (source.TrimLeft().GetAt(0) == L'<') {
    bytes = source.ToUtf8();
    what = L"(text)";
  } else {
    bool found;
    // Lookup order: a non-empty type means a compiled resource, otherwise the paint manager's
    // resources when there is a manager, otherwise a plain file read.
    if (type && *type) found = FindCompiledResource(source, type, bytes);
    else if (manager) found = manager->LoadResource(source, CDuiString(), bytes);
    else found = ReadFileBytes(source.ToUtf8(), bytes);
    if (!found) {
      m_sWhat = what;
      Fail("not found");
      return nullptr;
    }
  }
  if (!Load(bytes, what)) return nullptr;
  return Create(callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(int resourceId, LPCTSTR type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
  // The id becomes its decimal text, e.g. 101 gives "101", and the type defaults to "XML", so this
  // overload always takes the compiled-resource path.
  return Create(std::to_wstring(resourceId).c_str(), type && *type ? type : L"XML", callback, manager, parent);
}

CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
  // Needs a successful Load first. The callback is kept for ParseControls, which asks it for tags
  // the factory does not know.
  if (!m_doc) return nullptr;
  m_pCallback = callback;
  pugi::xml_node root = m_doc->document_element();
  // Window attributes are applied only when there is a manager, but the Window element's control
  // children are built either way.
  if (strcmp(root.name(), "Window") == 0) {
    if (manager) ApplyWindowAttributes(root, manager);
    return ParseControls(root, parent, manager, 0);
  }
  // A bare control: parse the document so the root element is a child.
  return ParseControls(*m_doc, parent, manager, 0);
}

void CDialogBuilder::ApplyWindowAttributes(const pugi::xml_node& window, CPaintManagerUI* manager) {
  for (pugi::xml_attribute attr : window.attributes()) {
    const std::string name = attr.name();
    const std::wstring value = W(attr.value());
    const wchar_t* v = value.c_str();
    if (name == "size") {
      SIZE sz = ParseSize(v);
      manager->SetInitSize(sz.cx, sz.cy);
    } else if (name == "caption") manager->SetCaptionRect(ParseRect(v));
    else if (name == "roundcorner") {
      SIZE sz = ParseSize(v);
      // A zero height takes the width, so both corner radii match.
      manager->SetRoundCorner(sz.cx, sz.cy ? sz.cy : sz.cx);
    } else if (name == "mininfo") {
      SIZE sz = ParseSize(v);
      manager->SetMinInfo(sz.cx, sz.cy);
    } else if (name == "maxinfo") {
      SIZE sz = ParseSize(v);
      manager->SetMaxInfo(sz.cx, sz.cy);
    } else if (name == "sizebox") manager->SetSizeBox(ParseRect(v));
    else if (name == "alpha" || name == "opacity") manager->SetOpacity(static_cast<BYTE>(ParseInt(v, 255) & 0xFF));
    else if (name == "layered" || name == "bktrans") manager->SetLayered(ParseBool(v));
    else if (name == "defaultfontcolor") manager->SetDefaultFontColor(ParseColor(v));
    else if (name == "disabledfontcolor") manager->SetDefaultDisabledColor(ParseColor(v));
    else manager->SetWindowAttribute(W(name.c_str()).c_str(), v);  // e.g. shadow settings, read by the window
  }
  // Only element children are read here; the control children are left to ParseControls.
  for (pugi::xml_node node : window.children()) {
    if (node.type() != pugi::node_element) continue;
    const std::string tag = node.name();
    if (tag == "Font") {
      // Missing attributes give font id -1 and size 12.
      manager->AddFont(node.attribute("id").as_int(-1), W(node.attribute("name").value()).c_str(),
                       node.attribute("size").as_int(12), node.attribute("bold").as_bool(),
                       node.attribute("underline").as_bool(), node.attribute("italic").as_bool(),
                       node.attribute("default").as_bool());
    } else if (tag == "Default") {
      manager->AddDefaultAttributeList(W(node.attribute("name").value()).c_str(),
                                       W(node.attribute("value").value()).c_str());
    } else if (tag == "Image") {
      manager->GetImageEx(W(node.attribute("name").value()), W(node.attribute("restype").value()),
                          ParseColor(W(node.attribute("mask").value()).c_str()));
    }
  }
}

// Returns the first control built at this level. With a parent, each later control is attached to
// it as well; without one, only a single top-level control is kept.
CControlUI* CDialogBuilder::ParseControls(const pugi::xml_node& node, CControlUI* parent, CPaintManagerUI* manager,
                                          int depth) {
  // Depth is 0 for the root's children, so levels 0 to 64 are built and anything deeper is dropped
  // with its whole subtree.
  if (depth > kMaxDepth) {
    Fail("nesting deeper than %d levels is cut off", kMaxDepth);
    return nullptr;
  }
  CControlUI* first = nullptr;
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const char* tagUtf8 = child.name();
    if (IsWindowPart(tagUtf8)) continue;  // handled with the window
    const std::wstring tag = W(tagUtf8);
    CControlUI* control = CreateKitControl(tag.c_str());
    // Factory tags win, so the callback only sees tags the factory lacks and cannot replace a
    // built-in one.
    if (!control && m_pCallback) control = m_pCallback->CreateControl(tag.c_str());
    if (!control) {
      Fail("unknown control <%s> skipped", tagUtf8);
      continue;
    }
    // The manager is set before any attribute, so attribute handlers can reach it. Defaults
    // registered through Default elements are applied first, and inline attributes then override
    // them.
    if (manager) {
      control->SetManager(manager, nullptr, false);
      if (LPCTSTR defaults = manager->GetDefaultAttributeList(tag.c_str())) control->ApplyAttributeList(defaults);
    }
    for (pugi::xml_attribute attr : child.attributes()) {
      std::wstring value = W(attr.value());
      // Only attributes that IsTranslatedAttribute accepts are passed through the translator.
      if (IsTranslatedAttribute(attr.name())) value = TranslateLayoutText(value);
      control->SetAttribute(W(attr.name()).c_str(), value.c_str());
    }

    // Children matter only for containers. For any other control, the first child element is
    // reported once and all of the children are ignored.
    if (child.first_child()) {
      if (control->GetInterface(L"IContainer")) {
        // The return value is not needed here, because each child is added to control through its
        // container interface in the nested call.
        ParseControls(child, control, manager, depth + 1);
      } else {
        for (pugi::xml_node inner : child.children()) {
          if (inner.type() == pugi::node_element) {
            Fail("<%s> cannot hold <%s>; skipped", tagUtf8, inner.name());
            break;
          }
        }
      }
    }

    // Adding after the subtree is built means the parent receives a complete control. A control
    // that cannot be added is deleted and left out of the result.
    if (parent) {
      auto* container = static_cast<IContainerUI*>(parent->GetInterface(L"IContainer"));
      if (!container || !container->Add(control)) {
        Fail("<%s> could not be added to its parent", tagUtf8);
        delete control;
        continue;
      }
    } else if (first) {
      Fail("a second top-level control <%s> is ignored", tagUtf8);
      delete control;
      continue;
    }
    // first is set only after the control has been attached or kept, so a rejected control never
    // becomes the result.
    if (!first) first = control;
  }
  return first;
}

}  // namespace kit
