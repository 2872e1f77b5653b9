/*
 * Base control that stores geometry, style and state, registers with a paint manager, and turns
 * state changes into repaint or relayout requests. Setters that change size call NeedParentUpdate
 * so the parent lays out again, while setters that only change looks call Invalidate. Events enter
 * through DoEvent, which applies the disabled-input policy before HandleEvent, and whatever
 * HandleEvent does not consume bubbles to the parent. DoPaint clips to the dirty rectangle, paints
 * background color, background image, status image and text in that order, and draws the border
 * last.
 */
#include "kit/controls/ControlUI.h"

#include <cairo.h>

#include <cmath>
#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/core/Log.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/render/RenderEngine.h"

namespace kit {

CControlUI::CControlUI() = default;

// The manager may still hold this control as focus, hover, click target, timer owner or
// notification sender; reaping drops those references before the object goes away.
CControlUI::~CControlUI() {
  if (m_pManager) m_pManager->ReapObjects(this);
}

void* CControlUI::GetInterface(LPCTSTR name) { return wcscmp(name, L"Control") == 0 ? this : nullptr; }

// Moving to a different manager first clears this control from the old one. DoInit runs at most
// once, and only when init is requested with both a manager and a parent.
void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  if (m_pManager && m_pManager != manager) m_pManager->ReapObjects(this);
  m_pManager = manager;
  m_pParent = parent;
  if (init && parent && manager && !m_bInited) {
    m_bInited = true;
    DoInit();
  }
}

// When UIFIND_HITTEST is set, data must point to a POINT. Each set flag can reject this control;
// otherwise proc decides the result, so a plain control only ever answers for itself.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) && (!m_bMouseEnabled || !HitTest(*static_cast<POINT*>(data)))) return nullptr;
  if ((flags & UIFIND_UPDATETEST) && !m_bUpdateNeeded) return nullptr;
  return proc(this, data);
}

void CControlUI::SetText(LPCTSTR text) {
  if (m_sText == text) return;
  m_sText = text;
  Invalidate();
}

// Inverted rectangles collapse to zero size: left 10 and right 5 become left 10 and right 10. Both
// the old and the new area are invalidated, and the pending-update mark is cleared because the
// control has just been placed.
void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  if (bNeedInvalidate) Invalidate();  // the old place
  m_rcItem = rc;
  m_bUpdateNeeded = false;
  if (bNeedInvalidate) Invalidate();  // the new place
}

void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

// The manager hears about hiding only when the effective visibility goes from shown to hidden, so
// it can drop focus, hover and capture inside this control.
void CControlUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  const bool wasVisible = IsVisible();
  m_bVisible = visible;
  if (!IsVisible() && wasVisible && m_pManager) m_pManager->ControlHidden(this);
  NeedParentUpdate();
}

// Unlike SetVisible, this neither skips an unchanged value nor asks the parent for a new layout.
void CControlUI::SetInternVisible(bool visible) {
  const bool wasVisible = IsVisible();
  m_bInternVisible = visible;
  if (!IsVisible() && wasVisible && m_pManager) m_pManager->ControlHidden(this);
}

void CControlUI::SetEnabled(bool enabled) {
  if (m_bEnabled == enabled) return;
  m_bEnabled = enabled;
  Invalidate();
}

void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}

// Hidden or unmanaged controls repaint nothing. The item rectangle is cut down by each ancestor's
// rectangle in turn, and if the overlap ever becomes empty nothing is invalidated.
void CControlUI::Invalidate() {
  if (!IsVisible() || !m_pManager) return;
  // Only the part inside every ancestor is on screen.
  CDuiRect rc(m_rcItem);
  for (CControlUI* p = m_pParent; p; p = p->GetParent()) {
    if (!rc.Intersect(p->GetPos())) return;
  }
  m_pManager->Invalidate(rc);
}

// Hidden controls stay unmarked; the manager's partial layout later re-places marked controls at
// their current rectangle.
void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager) m_pManager->NeedUpdate();
}

// A control without a parent marks itself instead of a parent.
void CControlUI::NeedParentUpdate() {
  if (m_pParent) {
    m_pParent->NeedUpdate();
    m_pParent->Invalidate();
  } else {
    NeedUpdate();
  }
  if (m_pManager) m_pManager->NeedUpdate();
}

// Unknown names are logged with the class and control name rather than rejected.
void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"pos") {
    RECT rc = ParseRect(value);
    // A pos rectangle with left 10, top 20, right 110 and bottom 50 gives offset 10,20 and a fixed
    // size of 100 by 30.
    m_cXY = SIZE{rc.left, rc.top};
    m_cxyFixed = SIZE{rc.right - rc.left, rc.bottom - rc.top};
    NeedParentUpdate();
  } else if (n == L"padding") SetPadding(ParseRect(value));
  else if (n == L"bkcolor" || n == L"bkcolor1") SetBkColor(ParseColor(value));
  else if (n == L"bordercolor") SetBorderColor(ParseColor(value));
  else if (n == L"focusbordercolor") SetFocusBorderColor(ParseColor(value));
  else if (n == L"bordersize") SetBorderSize(ParseInt(value));
  else if (n == L"borderround") SetBorderRound(ParseSize(value));
  else if (n == L"bkimage") SetBkImage(value);
  else if (n == L"foreimage") SetForeImage(value);
  else if (n == L"width") SetFixedWidth(ParseInt(value));
  else if (n == L"height") SetFixedHeight(ParseInt(value));
  else if (n == L"minwidth") SetMinWidth(ParseInt(value));
  else if (n == L"minheight") SetMinHeight(ParseInt(value));
  else if (n == L"maxwidth") SetMaxWidth(ParseInt(value));
  else if (n == L"maxheight") SetMaxHeight(ParseInt(value));
  else if (n == L"name") SetName(value);
  else if (n == L"text") SetText(value);
  else if (n == L"tooltip") SetToolTip(value);
  else if (n == L"userdata") SetUserData(value);
  else if (n == L"tag") SetTag(static_cast<UINT_PTR>(ParseInt(value)));
  else if (n == L"enabled") SetEnabled(ParseBool(value));
  else if (n == L"mouse") SetMouseEnabled(ParseBool(value));
  else if (n == L"keyboard") SetKeyboardEnabled(ParseBool(value));
  else if (n == L"visible") SetVisible(ParseBool(value));
  else if (n == L"float") SetFloat(ParseBool(value));
  else if (n == L"menu") m_bMenuUsed = ParseBool(value);
  else if (n == L"virtualwnd") m_sVirtualWnd = value;
  else if (n == L"shortcut" || n == L"class") { /* accepted, no effect here */ } else
    KitLog("unknown attribute '%s' on %s '%s'", WideToUtf8(name).c_str(), WideToUtf8(GetClass()).c_str(),
           m_sName.ToUtf8().c_str());
}

void CControlUI::ApplyAttributeList(LPCTSTR list) {
  for (const auto& [name, value] : ParseAttributeList(list)) SetAttribute(name.c_str(), value.c_str());
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// Only mouse and key events strictly between the begin and end markers count as input; focus,
// timer and other events reach HandleEvent even while disabled.
void CControlUI::DoEvent(TEventUI& event) {
  const bool input = (event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) ||
                     (event.Type > UIEVENT__KEYBEGIN && event.Type < UIEVENT__KEYEND);
  if (input && !IsEnabled()) {
    switch (WhenDisabled()) {
      case DisabledInput::Ignore: return;
      case DisabledInput::ToParent:
        if (m_pParent) m_pParent->DoEvent(event);
        return;
      case DisabledInput::Handle: break;
    }
  }
  HandleEvent(event);
}

void CControlUI::HandleEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      // A timer event becomes a "timer" notification carrying the same wParam and lParam.
      if (m_pManager) m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      // Without the menu flag the context menu falls through and bubbles to the parent.
      if (m_bMenuUsed && m_pManager) {
        m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
      }
      break;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE: return;  // hover is each control's own business
    default: break;
  }
  // Anything else we do not use goes to the parent (a wheel over a label scrolls its list).
  if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  // m_rcPaint keeps the overlap of the dirty rectangle and this control for the paint helpers;
  // with no overlap nothing is painted.
  if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) return;
  const bool rounded = m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0;
  if (rounded) {
    cairo_save(hDC);
    // Clip to the rounded shape so the background does not show past the corners.
    double x = m_rcItem.left, y = m_rcItem.top, w = GetWidth(), h = GetHeight();
    // The corner radius comes from the horizontal round value only, halved and limited to half the
    // shorter side: cx 10 on a 100 by 30 control gives radius 5.
    double r = std::min<double>(m_cxyBorderRound.cx / 2.0, std::min(w, h) / 2);
    cairo_new_sub_path(hDC);
    cairo_arc(hDC, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(hDC, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(hDC, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(hDC, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(hDC);
    cairo_clip(hDC);
  }
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  // The clip is restored before the border, so the border stroke is not cut by the rounded clip.
  if (rounded) cairo_restore(hDC);
  PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) { CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwBackColor); }

void CControlUI::PaintBkImage(HDC hDC) {
  if (!m_sBkImage.IsEmpty()) DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC) {}
void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
  if (m_nBorderSize <= 0) return;
  // The focus border color applies only while focused and only when it is nonzero.
  DWORD color = (m_bFocused && m_dwFocusBorderColor) ? m_dwFocusBorderColor : m_dwBorderColor;
  CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy, color);
}

// Images are placed against the whole item rectangle but drawn only inside m_rcPaint.
bool CControlUI::DrawImage(HDC hDC, LPCTSTR image, LPCTSTR modify) {
  return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, image, modify);
}

}  // namespace kit
