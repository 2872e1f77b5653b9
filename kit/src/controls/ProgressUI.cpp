/*
 * Draws a label whose background is partly filled to show where a value sits between a minimum and
 * a maximum. The three setters keep min <= max and min <= value <= max after every call. That lets
 * FilledRect turn the value into a share of the control's rectangle. PaintStatusImage fills that
 * share with the fore color and then the fore image.
 */
#include "kit/controls/ProgressUI.h"

#include <algorithm>
#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/render/RenderEngine.h"

namespace kit {

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER; }

void* CProgressUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"Progress") == 0 ? this : CLabelUI::GetInterface(name);
}

// Raising the minimum above the maximum drags the maximum up with it instead of rejecting the
// call, and the value is re-clamped into the new range.
void CProgressUI::SetMinValue(int min) {
  m_nMin = min;
  if (m_nMax < m_nMin) m_nMax = m_nMin;
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
  Invalidate();
}

void CProgressUI::SetMaxValue(int max) {
  m_nMax = std::max(max, m_nMin);
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
  Invalidate();
}

// Out-of-range values are clamped, and an unchanged result skips the repaint.
void CProgressUI::SetValue(int value) {
  value = std::clamp(value, m_nMin, m_nMax);
  if (value == m_nValue) return;
  m_nValue = value;
  Invalidate();
}

void CProgressUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"hor") SetHorizontal(ParseBool(value));
  else if (n == L"min") SetMinValue(ParseInt(value));
  else if (n == L"max") SetMaxValue(ParseInt(value));
  else if (n == L"value") SetValue(ParseInt(value));
  else if (n == L"forecolor") SetForeColor(ParseColor(value));
  else if (n == L"isstretchfore") { /* the fore image is always fitted to the filled part */ } else
    CLabelUI::SetAttribute(name, value);
}

// Worked case: min 0, max 200 and value 50 on a 400-wide bar give share 0.25 and right = left +
// 100. Vertical bars grow up from the bottom edge instead. An empty or inverted span yields a
// zero-width rectangle, so nothing is painted.
RECT CProgressUI::FilledRect() const {
  RECT rc = m_rcItem;
  const int span = m_nMax - m_nMin;
  if (span <= 0) return RECT{rc.left, rc.top, rc.left, rc.bottom};
  const double share = static_cast<double>(m_nValue - m_nMin) / span;
  if (m_bHorizontal) rc.right = rc.left + static_cast<LONG>((rc.right - rc.left) * share);
  else rc.top = rc.bottom - static_cast<LONG>((rc.bottom - rc.top) * share);
  return rc;
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  const RECT filled = FilledRect();
  if (IsRectEmpty(filled)) return;
  CRenderEngine::DrawColor(hDC, filled, m_dwForeColor);
  if (m_sForeImage.IsEmpty()) return;
  // The fore image is drawn over the filled part only.
  CDuiString dest;
  // The image's dest box is given relative to the control's own top-left corner, not in window
  // coordinates.
  dest.Format(L"dest='%d,%d,%d,%d'", filled.left - m_rcItem.left, filled.top - m_rcItem.top,
              filled.right - m_rcItem.left, filled.bottom - m_rcItem.top);
  DrawImage(hDC, m_sForeImage, dest);
}

}  // namespace kit
