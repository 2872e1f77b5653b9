/*
 * Text control built on the base control, holding font, colors, padding and DT_ style flags that
 * are handed to the render engine for both measuring and drawing. Attributes adjust the style
 * bits, EstimateSize can widen the control to fit its text, and PaintText draws with a color
 * chosen by enabled state. The text subclass differs only by starting with word breaking on.
 */
#include "kit/controls/LabelUI.h"

#include <cwchar>

#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/render/RenderEngine.h"

namespace kit {

CLabelUI::CLabelUI() = default;

void* CLabelUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"Label") == 0 ? this : CControlUI::GetInterface(name);
}

SIZE CLabelUI::GetTextSize(int maxWidth) const {
  return CRenderEngine::GetTextSize(m_pManager, m_sText, m_iFont, m_uTextStyle, maxWidth);
}

// With autocalc on, no fixed width and some text, the width is the measured text width plus left
// and right padding, e.g. 60 plus 4 and 4 gives 68; the height stays the fixed height.
SIZE CLabelUI::EstimateSize(SIZE available) {
  SIZE sz = m_cxyFixed;
  if (m_bAutoCalcWidth && sz.cx == 0 && !m_sText.IsEmpty()) {
    sz.cx = GetTextSize().cx + m_rcTextPadding.left + m_rcTextPadding.right;
  }
  (void)available;
  return sz;
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name), v(value);
  if (n == L"align") {
    // Horizontal bits are cleared first so only the new value's alignment remains; vertical bits
    // change only when top, bottom or vcenter appears in the value.
    m_uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (v.find(L"center") != std::wstring::npos) m_uTextStyle |= DT_CENTER;
    else if (v.find(L"right") != std::wstring::npos) m_uTextStyle |= DT_RIGHT;
    if (v.find(L"top") != std::wstring::npos) m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
    if (v.find(L"bottom") != std::wstring::npos) m_uTextStyle = (m_uTextStyle & ~DT_VCENTER) | DT_BOTTOM;
    if (v.find(L"vcenter") != std::wstring::npos) m_uTextStyle = (m_uTextStyle & ~DT_BOTTOM) | DT_VCENTER;
    Invalidate();
  } else if (n == L"valign") {
    // Any valign value other than center, vcenter or bottom leaves the text top-aligned.
    m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
    if (v == L"center" || v == L"vcenter") m_uTextStyle |= DT_VCENTER;
    else if (v == L"bottom") m_uTextStyle |= DT_BOTTOM;
    Invalidate();
  } else if (n == L"endellipsis") {
    if (ParseBool(value)) m_uTextStyle |= DT_END_ELLIPSIS;
    else m_uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (n == L"wordbreak" || n == L"multiline") {
    // Word breaking and single line exclude each other, so switching one on clears the other.
    if (ParseBool(value)) m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
    else m_uTextStyle = (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
  } else if (n == L"font") SetFont(ParseInt(value, -1));
  else if (n == L"textcolor") SetTextColor(ParseColor(value));
  else if (n == L"disabledtextcolor") SetDisabledTextColor(ParseColor(value));
  else if (n == L"textpadding") SetTextPadding(ParseRect(value));
  else if (n == L"autocalcwidth") {
    m_bAutoCalcWidth = ParseBool(value);
    NeedParentUpdate();
  } else if (n == L"showhtml") { /* texts are drawn plain */
  } else CControlUI::SetAttribute(name, value);
}

// A zero color counts as unset: the control's own color wins, then the manager's default, then a
// fixed constant when there is no manager.
DWORD CLabelUI::CurrentTextColor() const {
  if (!IsEnabled()) {
    if (m_dwDisabledTextColor) return m_dwDisabledTextColor;
    return m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA;
  }
  if (m_dwTextColor) return m_dwTextColor;
  return m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000;
}

void CLabelUI::DrawLabelText(HDC hDC, DWORD color) {
  if (m_sText.IsEmpty()) return;
  // Text is laid out inside the item rectangle shrunk by the text padding.
  CDuiRect rc(m_rcItem);
  rc.Deflate(m_rcTextPadding);
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
}

void CLabelUI::PaintText(HDC hDC) { DrawLabelText(hDC, CurrentTextColor()); }

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

void* CTextUI::GetInterface(LPCTSTR name) { return wcscmp(name, L"Text") == 0 ? this : CLabelUI::GetInterface(name); }

}  // namespace kit
