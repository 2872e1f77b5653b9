/*
 * Implements a scroll bar that splits its rectangle into two end buttons, a track and a thumb
 * whose length and offset reflect range and position. SetPos recomputes those rectangles, and each
 * change of range or position re-runs it. PartAt classifies presses: buttons and track step the
 * scroll at once and then repeat on a timer, while dragging the thumb maps pixel movement back to
 * scroll units. When an owner is set, scrolling is sent to the owner instead of being applied
 * here.
 */
#include "kit/controls/ScrollBarUI.h"

#include <algorithm>
#include <cwchar>

#include "kit/controls/ContainerUI.h"
#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/render/RenderEngine.h"

namespace kit {

CScrollBarUI::CScrollBarUI() {
  m_cxyFixed = SIZE{16, 16};
  m_bFloat = true;  // placed by its owner, never by a layout
}

void* CScrollBarUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"ScrollBar") == 0 ? this : CControlUI::GetInterface(name);
}

void CScrollBarUI::SetHorizontal(bool horizontal) { m_bHorizontal = horizontal; }

// Negative ranges become 0, which makes the thumb fill the track and pins the position at 0.
void CScrollBarUI::SetScrollRange(int range) {
  m_nRange = std::max(0, range);
  m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
  SetPos(m_rcItem, true);
}

void CScrollBarUI::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, m_nRange);
  if (pos == m_nScrollPos) return;
  m_nScrollPos = pos;
  SetPos(m_rcItem, true);
}

void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const bool h = m_bHorizontal;
  const int thickness = h ? rc.bottom - rc.top : rc.right - rc.left;
  // Each button is a square as long as the bar is thick, and a hidden button takes no space.
  const int b1 = m_bShowButton1 ? thickness : 0, b2 = m_bShowButton2 ? thickness : 0;
  const int start = (h ? rc.left : rc.top) + b1, end = (h ? rc.right : rc.bottom) - b2;
  auto span = [&](int a, int b) { return h ? RECT{a, rc.top, b, rc.bottom} : RECT{rc.left, a, rc.right, b}; };
  m_rcButton1 = span(start - b1, start);
  m_rcButton2 = span(end, end + b2);
  const int track = std::max(0, end - start);
  // The thumb shows the visible share of view + range; never shorter than the bar is thick.
  int thumb = m_nRange > 0 ? track * track / (track + m_nRange) : track;
  thumb = std::min(track, std::max(thumb, thickness));
  const int travel = track - thumb;
  // The 64-bit product keeps travel times position from overflowing before the division.
  const int offset = m_nRange > 0 ? static_cast<int>(static_cast<long long>(travel) * m_nScrollPos / m_nRange) : 0;
  m_rcThumb = span(start + offset, start + offset + thumb);
}

CScrollBarUI::Part CScrollBarUI::PartAt(POINT pt) const {
  if (!PtInRect(m_rcItem, pt)) return kNone;
  if (PtInRect(m_rcButton1, pt)) return kButton1;
  if (PtInRect(m_rcButton2, pt)) return kButton2;
  if (PtInRect(m_rcThumb, pt)) return kThumb;
  const int at = m_bHorizontal ? pt.x : pt.y;
  // Outside the buttons and thumb, the point lies on the track before or after the thumb along the
  // bar's axis.
  return at < (m_bHorizontal ? m_rcThumb.left : m_rcThumb.top) ? kTrackBefore : kTrackAfter;
}

// Without an owner the bar moves itself. With one, only the owner's scroll position on this bar's
// axis is set, the other axis is passed back unchanged, and m_nScrollPos is not touched here.
void CScrollBarUI::ScrollOwnerTo(int pos) {
  if (!m_pOwner) {
    SetScrollPos(pos);
    return;
  }
  SIZE sz = m_pOwner->GetScrollPos();
  (m_bHorizontal ? sz.cx : sz.cy) = pos;
  m_pOwner->SetScrollPos(sz);
}

void CScrollBarUI::StepPressedPart() {
  // A track click pages by the owner's width or height, or by 100 units without an owner.
  const int page = m_bHorizontal ? (m_pOwner ? m_pOwner->GetWidth() : 100) : (m_pOwner ? m_pOwner->GetHeight() : 100);
  switch (m_pressed) {
    case kButton1: ScrollOwnerTo(m_nScrollPos - m_nLineSize); break;
    case kButton2: ScrollOwnerTo(m_nScrollPos + m_nLineSize); break;
    case kTrackBefore: ScrollOwnerTo(m_nScrollPos - page); break;
    case kTrackAfter: ScrollOwnerTo(m_nScrollPos + page); break;
    default: break;
  }
}

void CScrollBarUI::HandleEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      m_pressed = PartAt(event.ptMouse);
      m_nRepeat = 0;
      m_ptDragStart = event.ptMouse;
      m_nDragStartPos = m_nScrollPos;
      // The first step happens on the press itself; the timer started here drives repeats, and the
      // recorded start point and position anchor a thumb drag.
      if (m_pressed != kThumb) StepPressedPart();
      if (m_pManager) m_pManager->SetTimer(this, kRepeatTimer, 50);
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_pressed == kThumb) {
        const int track =
            m_bHorizontal ? (m_rcButton2.left - m_rcButton1.right) : (m_rcButton2.top - m_rcButton1.bottom);
        const int thumb = m_bHorizontal ? m_rcThumb.right - m_rcThumb.left : m_rcThumb.bottom - m_rcThumb.top;
        const int moved = m_bHorizontal ? event.ptMouse.x - m_ptDragStart.x : event.ptMouse.y - m_ptDragStart.y;
        // Movement is scaled by range over travel: travel 92 and range 184 turn 10 pixels into 20
        // units, measured from the press-time position so rounding does not accumulate; the guard
        // skips a thumb that fills the track.
        if (track - thumb > 0)
          ScrollOwnerTo(m_nDragStartPos + static_cast<int>(static_cast<long long>(moved) * m_nRange / (track - thumb)));
      } else if (m_pressed == kNone) {
        Part hot = PartAt(event.ptMouse);
        if (hot != m_hot) {
          m_hot = hot;
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      m_pressed = kNone;
      if (m_pManager) m_pManager->KillTimer(this, kRepeatTimer);
      Invalidate();
      return;
    case UIEVENT_TIMER:
      // With the 50 ms timer, repeats start on the sixth tick, about 300 ms after the press.
      if (event.wParam == kRepeatTimer) {
        // Hold a moment before repeating, as desktop scroll bars do.
        if (++m_nRepeat > 5 && m_pressed != kThumb) StepPressedPart();
        return;
      }
      break;
    case UIEVENT_MOUSEENTER:
      m_hot = PartAt(event.ptMouse);
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_hot = kNone;
      Invalidate();
      return;
    case UIEVENT_SCROLLWHEEL:
      // Wheel events go to the owner so scrolling over the bar scrolls the content.
      if (m_pOwner) m_pOwner->DoEvent(event);
      return;
    default: break;
  }
  CControlUI::HandleEvent(event);
}

void CScrollBarUI::PaintPart(HDC hDC, const RECT& rc, UINT state, const CDuiString& normal, const CDuiString& hot,
                             const CDuiString& pushed) {
  if (IsRectEmpty(rc)) return;
  const CDuiString* image = &normal;
  // Pushed wins over hot, and a missing state image falls back to the normal one; with no normal
  // image the part draws nothing.
  if ((state & UISTATE_PUSHED) && !pushed.IsEmpty()) image = &pushed;
  else if ((state & UISTATE_HOT) && !hot.IsEmpty()) image = &hot;
  if (image->IsEmpty()) return;
  CRenderEngine::DrawImageString(hDC, m_pManager, rc, m_rcPaint, *image);
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) return;
  PaintBkColor(hDC);
  if (!m_sBkNormal.IsEmpty()) DrawImage(hDC, m_sBkNormal);
  auto state = [this](Part p) -> UINT {
    return (m_pressed == p ? UISTATE_PUSHED : 0) | (m_hot == p ? UISTATE_HOT : 0);
  };
  if (m_bShowButton1) PaintPart(hDC, m_rcButton1, state(kButton1), m_sButton1Normal, m_sButton1Hot, m_sButton1Pushed);
  if (m_bShowButton2) PaintPart(hDC, m_rcButton2, state(kButton2), m_sButton2Normal, m_sButton2Hot, m_sButton2Pushed);
  // Without a thumb image a plain color block is drawn; the rail image, when set, is drawn inside
  // the thumb's rectangle over the thumb.
  if (m_sThumbNormal.IsEmpty()) CRenderEngine::DrawColor(hDC, m_rcThumb, m_dwThumbColor);
  else PaintPart(hDC, m_rcThumb, state(kThumb), m_sThumbNormal, m_sThumbHot, m_sThumbPushed);
  if (!m_sRailNormal.IsEmpty()) CRenderEngine::DrawImageString(hDC, m_pManager, m_rcThumb, m_rcPaint, m_sRailNormal);
  PaintBorder(hDC);
}

void CScrollBarUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"hor") SetHorizontal(ParseBool(value));
  else if (n == L"range") SetScrollRange(ParseInt(value));
  else if (n == L"value") SetScrollPos(ParseInt(value));
  else if (n == L"linesize") SetLineSize(ParseInt(value));
  else if (n == L"showbutton1") m_bShowButton1 = ParseBool(value);
  else if (n == L"showbutton2") m_bShowButton2 = ParseBool(value);
  else if (n == L"button1normalimage") m_sButton1Normal = value;
  else if (n == L"button1hotimage") m_sButton1Hot = value;
  else if (n == L"button1pushedimage") m_sButton1Pushed = value;
  else if (n == L"button2normalimage") m_sButton2Normal = value;
  else if (n == L"button2hotimage") m_sButton2Hot = value;
  else if (n == L"button2pushedimage") m_sButton2Pushed = value;
  else if (n == L"thumbnormalimage") m_sThumbNormal = value;
  else if (n == L"thumbhotimage") m_sThumbHot = value;
  else if (n == L"thumbpushedimage") m_sThumbPushed = value;
  else if (n == L"thumbcolor") m_dwThumbColor = ParseColor(value);
  else if (n == L"railnormalimage") m_sRailNormal = value;
  else if (n == L"bknormalimage") m_sBkNormal = value;
  else if (n.find(L"disabledimage") != std::wstring::npos || n.find(L"railhot") != std::wstring::npos ||
           n.find(L"railpushed") != std::wstring::npos || n.find(L"bkhot") != std::wstring::npos ||
           n.find(L"bkpushed") != std::wstring::npos) { /* states we draw with the normal picture */
  } else CControlUI::SetAttribute(name, value);
}

}  // namespace kit
