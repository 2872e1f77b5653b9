/*
 * Layout containers that answer interface queries by name, plus a tab layout that shows one child
 * at a time by toggling child visibility. m_iCurSel tracks the shown page and is shifted whenever
 * children are inserted or removed before it, while m_iInitSel holds a selection requested before
 * any child exists. Selecting a page hides all others and asks for a new layout.
 */
#include "kit/controls/Layouts.h"

#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"

namespace kit {

void* CVerticalLayoutUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"VerticalLayout") == 0 ? this : CContainerUI::GetInterface(name);
}

void* CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"HorizontalLayout") == 0 ? this : CContainerUI::GetInterface(name);
}

void* CTabLayoutUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"TabLayout") == 0 ? this : CContainerUI::GetInterface(name);
}

// The first visible child added, or the one at the requested initial index, becomes current; every
// other child is hidden. Inserting before the current page shifts it: current 2 and an insert at 1
// give current 3.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  const int at = CContainerUI::GetItemIndex(control);
  if (m_iCurSel == -1 && (m_iInitSel == -1 || m_iInitSel == at) && control->IsVisible()) {
    m_iCurSel = at;
  } else {
    if (m_iCurSel != -1 && at <= m_iCurSel) ++m_iCurSel;
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::RemoveAt(int index, bool doNotDestroy) {
  if (!CContainerUI::GetItemAt(index)) return false;
  // Taken before removal because the base removal shifts the indices.
  const bool wasCurrent = index == m_iCurSel;
  if (!CContainerUI::RemoveAt(index, doNotDestroy)) return false;
  if (wasCurrent) {
    m_iCurSel = -1;
    // A removed current page is replaced by the page now at that index or, past the end, by the
    // last one: removing page 2 of 3 selects page 1.
    if (GetCount() > 0) SelectItem(index < GetCount() ? index : GetCount() - 1, false);
  } else if (index < m_iCurSel) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index, bool triggerEvent) {
  if (index < 0 || index >= GetCount()) return false;
  // Reselecting the current page sends no tabselect notification.
  if (index == m_iCurSel) return true;
  const int old = m_iCurSel;
  m_iCurSel = index;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == index);
  NeedParentUpdate();
  NeedUpdate();
  if (triggerEvent && m_pManager)
    m_pManager->SendNotify(this, L"tabselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  return true;
}

// Every visible page fills the whole inset area less its own padding, so pages overlap; floating
// children are placed by SetFloatPos instead.
void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  CDuiRect inner(m_rcItem);
  inner.Deflate(m_rcInset);
  for (CControlUI* c : m_items) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(c);
      continue;
    }
    CDuiRect page(inner);
    page.Deflate(c->GetPadding());
    c->SetPos(page, false);
  }
}

void CTabLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (wcscmp(name, L"selectedid") == 0) {
    const int index = ParseInt(value);
    // With no children yet, the index is kept for AddAt to apply when that child arrives.
    if (GetCount() > 0) SelectItem(index, false);
    else m_iInitSel = index;
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace kit
