/*
 * Button that keeps a selected state and can belong to a named group stored in the paint manager,
 * where selecting one member unselects the others. Group registration follows the manager and the
 * group name: it is made when the control is initialised or its group changes, and undone in the
 * destructor. The selected state also drives painting, with selected images and colors taking
 * priority over the button's own.
 */
#include "kit/controls/OptionUI.h"

#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/render/RenderEngine.h"

namespace kit {

COptionUI::~COptionUI() {
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

void* COptionUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"Option") == 0 ? this : CButtonUI::GetInterface(name);
}

// Registration happens only on init; re-applying a selection set from attributes unselects any
// member that was selected earlier.
void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CButtonUI::SetManager(manager, parent, init);
  if (init && manager && !m_sGroupName.IsEmpty()) {
    manager->AddOptionGroup(m_sGroupName, this);
    if (m_bSelected) Selected(true, false);  // the layout may select one; the others drop
  }
}

void COptionUI::SetGroup(LPCTSTR group) {
  CDuiString name(group ? group : L"");
  if (name == m_sGroupName) return;
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = name;
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName, this);
  // Re-applying the current state makes a selected option clear the old selection in its new
  // group.
  Selected(m_bSelected, false);
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
  // Taken before any change so that only a real change sends selectchanged; unselecting the others
  // passes triggerEvent along.
  const bool changed = m_bSelected != selected;
  m_bSelected = selected;
  if (selected) m_uButtonState |= UISTATE_SELECTED;
  else m_uButtonState &= ~UISTATE_SELECTED;
  if (m_pManager && selected && !m_sGroupName.IsEmpty()) {
    if (const auto* group = m_pManager->GetOptionGroup(m_sGroupName)) {
      const auto members = *group;  // unselecting may notify and change the group
      for (CControlUI* c : members) {
        auto* other = static_cast<COptionUI*>(c->GetInterface(L"Option"));
        if (other && other != this && other->IsSelected()) other->Selected(false, triggerEvent);
      }
    }
  }
  Invalidate();
  if (changed && triggerEvent && m_pManager) m_pManager->SendNotify(this, L"selectchanged");
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;  // "click" first, then "selectchanged"
  // In a group a click only ever selects; alone it toggles.
  if (!m_sGroupName.IsEmpty()) Selected(true);
  else Selected(!m_bSelected);
  return true;
}

void COptionUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"group") SetGroup(value);
  else if (n == L"selected") Selected(ParseBool(value), false);
  else if (n == L"selectedimage") SetSelectedImage(value);
  else if (n == L"selectedhotimage") m_sSelectedHotImage = value;
  else if (n == L"selectedpushedimage") m_sSelectedPushedImage = value;
  else if (n == L"selectedforeimage" || n == L"foreimageselected") m_sSelectedForeImage = value;
  else if (n == L"selectedtextcolor") SetSelectedTextColor(ParseColor(value));
  else if (n == L"selectedbkcolor") SetSelectedBkColor(ParseColor(value));
  else CButtonUI::SetAttribute(name, value);
}

DWORD COptionUI::CurrentTextColor() const {
  // The selected text color applies only while enabled and only when it is nonzero.
  if (m_bSelected && IsEnabled() && m_dwSelectedTextColor) return m_dwSelectedTextColor;
  return CButtonUI::CurrentTextColor();
}

void COptionUI::PaintBkColor(HDC hDC) {
  // A zero selected background color falls back to the button's own background.
  if (m_bSelected && m_dwSelectedBkColor) CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwSelectedBkColor);
  else CButtonUI::PaintBkColor(hDC);
}

void COptionUI::PaintStatusImage(HDC hDC) {
  if (m_bSelected && IsEnabled()) {
    const CDuiString* image = &m_sSelectedImage;
    // Pushed, then hot, then plain selected image is chosen; if the choice is empty the button's
    // normal painting runs instead. The selected fore image replaces the normal fore image.
    if ((m_uButtonState & UISTATE_PUSHED) && !m_sSelectedPushedImage.IsEmpty()) image = &m_sSelectedPushedImage;
    else if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.IsEmpty()) image = &m_sSelectedHotImage;
    if (!image->IsEmpty()) {
      DrawImage(hDC, *image);
      if (!m_sSelectedForeImage.IsEmpty()) DrawImage(hDC, m_sSelectedForeImage);
      else if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
      return;
    }
  }
  CButtonUI::PaintStatusImage(hDC);
}

}  // namespace kit
