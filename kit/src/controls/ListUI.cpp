/*
 * List control made of a vertical layout holding a header and a scrolling body; rows live in the
 * body, and the list forwards item access, scrolling and scrollbar calls to it. The list keeps the
 * selected index and the shared row styling in m_ListInfo, and rows find their owning list by
 * walking up their parents. Selection runs both ways: SelectItem marks the row, and a row's Select
 * calls back into SelectItem, so each side stores its state before calling the other to end the
 * loop. Keys and wheel events from rows and the body are routed to the list, which moves the
 * selection or scrolls.
 */
#include "kit/controls/ListUI.h"

#include <algorithm>
#include <cwchar>

#include "kit/controls/ScrollBarUI.h"
#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/render/RenderEngine.h"

namespace kit {

// When the body shows a vertical scrollbar the wheel scrolls the body itself; otherwise key
// presses and the wheel go to the owning list.
void CListBodyUI::HandleEvent(TEventUI& event) {
  // Keys and the wheel over the body are the list's.
  if (m_pOwner && (event.Type == UIEVENT_KEYDOWN || event.Type == UIEVENT_SCROLLWHEEL) &&
      !(event.Type == UIEVENT_SCROLLWHEEL && GetVerticalScrollBar() && GetVerticalScrollBar()->IsVisible())) {
    m_pOwner->DoEvent(event);
    return;
  }
  CVerticalLayoutUI::HandleEvent(event);
}

// Without a given body a new one is created with this list as owner. Header and body are added
// through the base class, so they are layout children and never list items.
CListUI::CListUI(CListBodyUI* body) : m_pList(body ? body : new CListBodyUI(this)), m_pHeader(new CListHeaderUI) {
  CVerticalLayoutUI::AddAt(m_pHeader, 0);
  CVerticalLayoutUI::AddAt(m_pList, 1);
}

void* CListUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"List") == 0) return this;
  return CVerticalLayoutUI::GetInterface(name);
}

CControlUI* CListUI::GetItemAt(int index) const { return m_pList->GetItemAt(index); }
int CListUI::GetItemIndex(CControlUI* control) const { return m_pList->GetItemIndex(control); }
bool CListUI::SetItemIndex(CControlUI* control, int index) { return m_pList->SetItemIndex(control, index); }
int CListUI::GetCount() const { return m_pList->GetCount(); }

bool CListUI::Add(CControlUI* control) {
  // A header is recognised by class name; it takes the old header's place at position 0 instead of
  // going into the body.
  if (control && wcscmp(control->GetClass(), L"ListHeaderUI") == 0) {
    // A header element in the layout replaces the empty one.
    CVerticalLayoutUI::Remove(m_pHeader);
    m_pHeader = static_cast<CListHeaderUI*>(control);
    return CVerticalLayoutUI::AddAt(control, 0);
  }
  return m_pList->Add(control);
}

bool CListUI::AddAt(CControlUI* control, int index) {
  const bool ok = m_pList->AddAt(control, index);
  // Inserting at or before the selected row shifts the selection down by one.
  if (ok && m_iCurSel >= index) ++m_iCurSel;
  return ok;
}

bool CListUI::Remove(CControlUI* control, bool doNotDestroy) { return RemoveAt(GetItemIndex(control), doNotDestroy); }

bool CListUI::RemoveAt(int index, bool doNotDestroy) {
  if (!m_pList->RemoveAt(index, doNotDestroy)) return false;
  // Removing the selected row clears the selection; removing a row above it moves the index up by
  // one.
  if (index == m_iCurSel) m_iCurSel = -1;
  else if (index < m_iCurSel) --m_iCurSel;
  return true;
}

void CListUI::RemoveAll() {
  m_iCurSel = -1;
  m_pList->RemoveAll();
}

CControlUI* CListUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  // The header and body are found like any children; the list itself last.
  return CVerticalLayoutUI::FindControl(proc, data, flags);
}

bool CListUI::SelectItem(int index, bool takeFocus) {
  // A repeat of the current index returns at once; this is also what ends the call back from the
  // row's Select.
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  // The old row is unselected before the new index is checked, so an invalid index leaves nothing
  // selected.
  if (auto* prev =
          GetItemAt(old) ? static_cast<CListContainerElementUI*>(GetItemAt(old)->GetInterface(L"ListItem")) : nullptr)
    prev->Select(false);
  if (index < 0) {
    m_iCurSel = -1;
    return false;
  }
  CControlUI* control = GetItemAt(index);
  auto* item = control ? static_cast<CListContainerElementUI*>(control->GetInterface(L"ListItem")) : nullptr;
  // Only visible, enabled rows that expose the ListItem interface can be selected.
  if (!item || !control->IsVisible() || !control->IsEnabled()) {
    m_iCurSel = -1;
    return false;
  }
  // The index is stored before the row's Select, whose call back into SelectItem then returns at
  // the first check.
  m_iCurSel = index;
  item->Select(true);
  EnsureVisible(index);
  if (takeFocus) control->SetFocus();
  // wParam carries the new index and lParam the previous one, which is -1 when nothing was
  // selected.
  if (m_pManager) m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  return true;
}

// Scrolls just enough to bring the row's edge inside the body: with body top 100 and bottom 300
// and a row from 280 to 320, the vertical position grows by 20. A row already inside causes no
// scrolling.
void CListUI::EnsureVisible(int index) {
  CControlUI* control = GetItemAt(index);
  if (!control) return;
  const RECT body = m_pList->GetPos();
  const RECT item = control->GetPos();
  SIZE pos = GetScrollPos();
  if (item.top < body.top) pos.cy -= body.top - item.top;
  else if (item.bottom > body.bottom) pos.cy += item.bottom - body.bottom;
  else return;
  SetScrollPos(pos);
}

SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE pos) { m_pList->SetScrollPos(pos); }
void CListUI::LineUp() { m_pList->LineUp(); }
void CListUI::LineDown() { m_pList->LineDown(); }
void CListUI::PageUp() { m_pList->PageUp(); }
void CListUI::PageDown() { m_pList->PageDown(); }
void CListUI::HomeUp() { m_pList->HomeUp(); }
void CListUI::EndDown() { m_pList->EndDown(); }
void CListUI::EnableScrollBar(bool enableVertical, bool enableHorizontal) {
  m_pList->EnableScrollBar(enableVertical, enableHorizontal);
}
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pList->GetVerticalScrollBar(); }

void CListUI::HandleEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        // With no selection, up gives max(0, -2) = 0 and down gives row 0; at the last row, down
        // stays on it.
        case VK_UP: SelectItem(std::max(0, m_iCurSel - 1), true); return;
        case VK_DOWN: SelectItem(std::min(GetCount() - 1, m_iCurSel + 1), true); return;
        case VK_PRIOR: PageUp(); return;
        case VK_NEXT: PageDown(); return;
        case VK_HOME: SelectItem(0, true); return;
        case VK_END: SelectItem(GetCount() - 1, true); return;
        case VK_RETURN:
          // Enter activates the selected row, which sends itemactivate when the row is visible and
          // enabled.
          if (GetItemAt(m_iCurSel)) GetItemAt(m_iCurSel)->Activate();
          return;
        default: break;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      // The manager encodes the wheel direction as SB_LINEUP or SB_LINEDOWN in the low word.
      if (LOWORD(event.wParam) == SB_LINEUP) LineUp();
      else LineDown();
      return;
    default: break;
  }
  CVerticalLayoutUI::HandleEvent(event);
}

void CListUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  TListInfoUI& li = m_ListInfo;
  // Only the exact value hidden hides the header; any other value shows it.
  if (n == L"header") m_pHeader->SetVisible(wcscmp(value, L"hidden") != 0);
  else if (n == L"vscrollbar" || n == L"hscrollbar" || n == L"vscrollbarstyle" || n == L"scrollstepsize")
    m_pList->SetAttribute(name, value);
  else if (n == L"itemfont") li.nFont = ParseInt(value, -1);
  else if (n == L"itemtextpadding") li.rcTextPadding = ParseRect(value);
  else if (n == L"itemtextcolor") li.dwTextColor = ParseColor(value);
  else if (n == L"itembkcolor") li.dwBkColor = ParseColor(value);
  else if (n == L"itembkimage") li.sBkImage = value;
  else if (n == L"itemselectedtextcolor") li.dwSelectedTextColor = ParseColor(value);
  else if (n == L"itemselectedbkcolor") li.dwSelectedBkColor = ParseColor(value);
  else if (n == L"itemselectedimage") li.sSelectedImage = value;
  else if (n == L"itemhottextcolor") li.dwHotTextColor = ParseColor(value);
  else if (n == L"itemhotbkcolor") li.dwHotBkColor = ParseColor(value);
  else if (n == L"itemhotimage") li.sHotImage = value;
  else if (n == L"itemdisabledtextcolor") li.dwDisabledTextColor = ParseColor(value);
  else if (n == L"itemdisabledbkcolor") li.dwDisabledBkColor = ParseColor(value);
  else if (n == L"itemlinecolor") li.dwLineColor = ParseColor(value);
  else if (n == L"itemalign" || n == L"itemshowhtml" || n == L"multiexpanding" ||
           n == L"itemendellipsis") { /* items draw themselves */
  } else CVerticalLayoutUI::SetAttribute(name, value);
}

void* CListContainerElementUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListItem") == 0 || wcscmp(name, L"ListContainerElement") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

// The nearest ancestor answering to List is the owner, which skips the body that sits between a
// row and its list.
CListUI* CListContainerElementUI::GetOwner() const {
  for (CControlUI* p = m_pParent; p; p = p->GetParent()) {
    if (auto* list = static_cast<CListUI*>(p->GetInterface(L"List"))) return list;
  }
  return nullptr;
}

int CListContainerElementUI::GetIndex() const {
  CListUI* owner = GetOwner();
  return owner ? owner->GetItemIndex(const_cast<CListContainerElementUI*>(this)) : -1;
}

bool CListContainerElementUI::Select(bool select) {
  // Setting the flag before calling the owner makes the owner's call back into this method return
  // at the first check.
  if (m_bSelected == select) return true;
  m_bSelected = select;
  if (select) {
    if (CListUI* owner = GetOwner()) owner->SelectItem(GetIndex());
  }
  Invalidate();
  return true;
}

bool CListContainerElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, L"itemactivate");
  return true;
}

void CListContainerElementUI::HandleEvent(TEventUI& event) {
  switch (event.Type) {
    // A press selects the row before the itemclick notification goes out.
    case UIEVENT_BUTTONDOWN:
      Select(true);
      if (m_pManager) m_pManager->SendNotify(this, L"itemclick");
      return;
    case UIEVENT_DBLCLICK: Activate(); return;
    case UIEVENT_MOUSEENTER:
      m_bHot = true;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      // A child under the pointer keeps the item hot.
      m_bHot =
          PtInRect(m_rcItem, event.ptMouse) && m_pManager && m_pManager->GetHover() && m_pManager->GetHover() != this;
      Invalidate();
      return;
    case UIEVENT_KEYDOWN:
    case UIEVENT_SCROLLWHEEL:
      if (CListUI* owner = GetOwner()) {
        owner->DoEvent(event);
        return;
      }
      break;
    default: break;
  }
  CHorizontalLayoutUI::HandleEvent(event);
}

void CListContainerElementUI::PaintBkColor(HDC hDC) {
  CListUI* owner = GetOwner();
  const TListInfoUI* li = owner ? owner->GetListInfo() : nullptr;
  DWORD color = m_dwBackColor;
  if (li) {
    // Priority is disabled color, then selected, then hot, then the row's own color, with the
    // list's item color used only when the row has none.
    if (!IsEnabled() && li->dwDisabledBkColor) color = li->dwDisabledBkColor;
    else if (m_bSelected && li->dwSelectedBkColor) color = li->dwSelectedBkColor;
    else if (m_bHot && li->dwHotBkColor) color = li->dwHotBkColor;
    else if (!color) color = li->dwBkColor;
  }
  CRenderEngine::DrawColor(hDC, m_rcPaint, color);
}

void CListContainerElementUI::PaintStatusImage(HDC hDC) {
  CListUI* owner = GetOwner();
  if (!owner) return;
  const TListInfoUI* li = owner->GetListInfo();
  // The selected image wins over the hot image, which wins over the plain item image; a nonzero
  // line color then draws a one-pixel line along the bottom edge.
  if (m_bSelected && !li->sSelectedImage.IsEmpty()) DrawImage(hDC, li->sSelectedImage);
  else if (m_bHot && !li->sHotImage.IsEmpty()) DrawImage(hDC, li->sHotImage);
  else if (!li->sBkImage.IsEmpty()) DrawImage(hDC, li->sBkImage);
  if (li->dwLineColor) {
    RECT line{m_rcItem.left, m_rcItem.bottom - 1, m_rcItem.right, m_rcItem.bottom};
    CRenderEngine::DrawColor(hDC, line, li->dwLineColor);
  }
}

void CListContainerElementUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  // Sets the flag only; the list's selected index is not updated.
  if (wcscmp(name, L"selected") == 0) m_bSelected = ParseBool(value);
  else CHorizontalLayoutUI::SetAttribute(name, value);
}

}  // namespace kit
