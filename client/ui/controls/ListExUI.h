// CListExUI: the paged list of the main window. Every item is one page as high
// as the list body; keys, the wheel and the scroll bar move by whole pages and
// report "pagechanged".
#pragma once
#include "kit/controls/ListUI.h"

namespace lumora {

class CListExUI;

class CListBodyExUI : public kit::CListBodyUI {
 public:
  explicit CListBodyExUI(CListExUI* owner);
  CListExUI* GetListEx() const { return m_pListEx; }

  // Places every page for `page` being the one shown.
  void LayoutPages(int page);
  // The top of the page area (the body's inner top: 105 in the main window).
  int GetListTop() const { return m_listTop; }
  // Moves one page up or down, or to the last page (scroll position and pages).
  void PrevPage();
  void NextPage();
  void LastPage();
  void FirstPage();
  // The height of one page (the list's own height).
  int PageHeight() const;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(kit::TEventUI& event) override;

 protected:
  kit::LPCTSTR VerticalScrollBarStyle() const override { return L"VScrollBarEx"; }
  kit::CScrollBarUI* CreateVerticalScrollBar() override;

 private:
  CListExUI* m_pListEx;
  int m_listTop = 105;
};

class CListExUI : public kit::CListUI {
 public:
  CListExUI();
  void* GetInterface(kit::LPCTSTR name) override;
  CListBodyExUI* GetBodyEx() const { return static_cast<CListBodyExUI*>(m_pList); }

  bool IsUserPaged() const { return m_userPaged; }
  void SetUserPaged(bool userPaged) { m_userPaged = userPaged; }
  // The page shown now (scroll position / page height).
  int GetCurrentPage() const;
  // Sends "pagechanged" (wParam = current page).
  void SendPageChanged(bool userPaged);

  void DoEvent(kit::TEventUI& event) override;

 private:
  bool m_userPaged = false;
};

// An item of a paged list (a page or a row) built from the main window's layouts.
class CListContainerElementExUI : public kit::CListContainerElementUI {
 public:
  void* GetInterface(kit::LPCTSTR name) override;
};

}  // namespace lumora
