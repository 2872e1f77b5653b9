// CDialogBuilder: builds a control tree from an XML layout.
//
//   <Window size="450,150" caption="0,0,0,38" roundcorner="3,3">
//     <Font id="0" name="微软雅黑" size="20"/>
//     <Default name="VScrollBar" value="width=&quot;10&quot;"/>
//     <VerticalLayout bkcolor="#FFFFFFFF"> <Button name="closebtn" .../> </VerticalLayout>
//   </Window>
//
// A layout may also be a bare control element (a page built into a list).
// Tags the kit does not know go to the callback; a tag nobody knows is
// skipped with a logged error, as is anything malformed — building never throws.
#pragma once
#include <memory>

#include "kit/core/DuiString.h"

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

namespace kit {

class CDialogBuilder {
 public:
  CDialogBuilder();
  ~CDialogBuilder();

  // `xml` is XML text (starting with '<'), or the name of a layout: with a
  // `type` ("XML") a compiled resource, else a file found through the manager's
  // resource settings (skin folder, zip, compiled resources).
  CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  CControlUI* Create(int resourceId, LPCTSTR type = L"XML", IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  // Builds again from the layout already loaded (pages made from one layout).
  CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                     CControlUI* parent = nullptr);

  const CDuiString& GetLastErrorMessage() const { return m_sError; }

 private:
  bool Load(const std::string& bytes, const CDuiString& what);
  void ApplyWindowAttributes(const pugi::xml_node& window, CPaintManagerUI* manager);
  CControlUI* ParseControls(const pugi::xml_node& node, CControlUI* parent, CPaintManagerUI* manager, int depth);
  void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::unique_ptr<pugi::xml_document> m_doc;
  IDialogBuilderCallback* m_pCallback = nullptr;
  CDuiString m_sWhat;
  CDuiString m_sError;
};

}  // namespace kit
