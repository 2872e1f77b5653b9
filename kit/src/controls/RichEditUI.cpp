/*
 * Implements a single-line text box drawn on a cairo context. It keeps the text, a caret index and
 * an anchor index whose span is the selection, and a horizontal scroll offset in pixels. Edits go
 * through ReplaceSel, which strips control characters, enforces the length limit, places the caret
 * and calls Changed to rescroll, repaint and notify. Caret positions map to pixels through the
 * offsets from CRenderEngine::GetCaretOffsets, taken on the masked text in password mode so
 * hit-testing, scrolling and painting agree. HandleEvent turns focus, mouse, key and character
 * events into caret moves and edits.
 */
#include "kit/controls/RichEditUI.h"

#include <cairo.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"
#include "kit/native/Window.h"
#include "kit/render/RenderEngine.h"

namespace kit {

CRichEditUI::CRichEditUI() {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
  m_rcTextPadding = RECT{4, 0, 4, 0};
}

void* CRichEditUI::GetInterface(LPCTSTR name) {
  return wcscmp(name, L"RichEdit") == 0 ? this : CLabelUI::GetInterface(name);
}

// Text longer than the limit is cut, and caret and anchor both go to the end with nothing
// selected; the scroll is reset first so ScrollToCaret works from the left edge.
void CRichEditUI::SetText(LPCTSTR text) {
  CDuiString t(text ? text : L"");
  if (t.GetLength() > m_nLimit) t = t.Left(m_nLimit);
  m_sText = t;
  m_nCaret = m_nAnchor = m_sText.GetLength();
  m_nScrollX = 0;
  ScrollToCaret();
  Invalidate();
}

// start becomes the anchor and end the caret, so after the call the caret sits at end and
// ScrollToCaret brings that end into view.
void CRichEditUI::SetSel(int start, int end) {
  const int length = m_sText.GetLength();
  if (start < 0) start = length;  // (-1, -1): caret to the end, as desktop edits do
  if (end < 0 || end > length) end = length;
  m_nAnchor = std::clamp(start, 0, length);
  m_nCaret = std::clamp(end, 0, length);
  ScrollToCaret();
  Invalidate();
}

CDuiString CRichEditUI::GetSelText() const {
  int start, end;
  GetSel(start, end);
  return m_sText.Mid(start, end - start);
}

void CRichEditUI::ReplaceSel(LPCTSTR text) {
  int start, end;
  GetSel(start, end);
  std::wstring insert(text ? text : L"");
  // One line only: line breaks and other control characters are dropped.
  insert.erase(std::remove_if(insert.begin(), insert.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; }),
               insert.end());
  // Room counts the replaced selection as freed: limit 10, text length 8 and 2 characters selected
  // give room 4, so a 6-character paste is cut to 4; a negative room inserts nothing.
  const int room = m_nLimit - (m_sText.GetLength() - (end - start));
  if (static_cast<int>(insert.size()) > room) insert.resize(static_cast<size_t>(std::max(0, room)));
  std::wstring s = m_sText.str();
  s.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), insert);
  m_sText = s;
  // The caret lands just after the inserted text with no selection left.
  m_nCaret = m_nAnchor = start + static_cast<int>(insert.size());
  Changed();
}

void CRichEditUI::Changed() {
  ScrollToCaret();
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, L"textchanged");
}

CDuiString CRichEditUI::DisplayText() const {
  // Masked with one '*' per character so widths and caret offsets are measured on what is actually
  // shown.
  if (!m_bPassword) return m_sText;
  return CDuiString(std::wstring(static_cast<size_t>(m_sText.GetLength()), L'*'));
}

RECT CRichEditUI::TextRect() const {
  CDuiRect rc(m_rcItem);
  rc.Deflate(m_rcTextPadding);
  return rc;
}

// Returns the caret position whose pixel offset is closest to the point once the scroll is added
// back; on a tie the earlier position wins because the comparison is strict.
int CRichEditUI::CharIndexAt(POINT pt) const {
  const auto offsets = CRenderEngine::GetCaretOffsets(m_pManager, DisplayText(), m_iFont);
  const int x = pt.x - TextRect().left + m_nScrollX;
  int best = 0;
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (std::abs(offsets[i] - x) < std::abs(offsets[static_cast<size_t>(best)] - x)) best = static_cast<int>(i);
  }
  return best;
}

bool CRichEditUI::GetCaretRect(RECT& rc) const {
  const auto offsets = CRenderEngine::GetCaretOffsets(m_pManager, DisplayText(), m_iFont);
  const RECT text = TextRect();
  const int x = text.left +
                offsets[static_cast<size_t>(std::clamp<int>(m_nCaret, 0, static_cast<int>(offsets.size()) - 1))] -
                m_nScrollX;
  // Caret height is the measured height of a sample string in the current font, centred vertically
  // in the text box, and the caret is one pixel wide.
  const int h = CRenderEngine::GetTextSize(m_pManager, L"Ag", m_iFont, DT_SINGLELINE).cy;
  const int top = (text.top + text.bottom - h) / 2;
  rc = RECT{x, top, x + 1, top + h};
  return true;
}

// Worked case: box width 100, caret at pixel 250 and scroll 0 give scroll 150, putting the caret
// at the right edge; a caret left of the scroll pulls the scroll back to it. The last step keeps
// the scroll between 0 and text width minus box width, so no blank space opens on the right.
void CRichEditUI::ScrollToCaret() {
  const auto offsets = CRenderEngine::GetCaretOffsets(m_pManager, DisplayText(), m_iFont);
  const RECT text = TextRect();
  const int width = std::max<int>(1, text.right - text.left);
  const int caretX = offsets[static_cast<size_t>(std::clamp<int>(m_nCaret, 0, static_cast<int>(offsets.size()) - 1))];
  if (caretX - m_nScrollX > width) m_nScrollX = caretX - width;
  if (caretX < m_nScrollX) m_nScrollX = caretX;
  m_nScrollX = std::max(0, std::min(m_nScrollX, std::max(0, offsets.back() - width)));
}

// With extend the anchor stays put, so the selection grows or shrinks; the caret is made visible
// at once so it does not blink out right after a move.
void CRichEditUI::MoveCaret(int to, bool extend) {
  m_nCaret = std::clamp(to, 0, m_sText.GetLength());
  if (!extend) m_nAnchor = m_nCaret;
  m_bCaretShown = true;
  ScrollToCaret();
  Invalidate();
}

void CRichEditUI::HandleEvent(TEventUI& event) {
  const bool shift = (event.wKeyState & MK_SHIFT) != 0;
  const bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      m_bCaretShown = true;
      // The blink timer runs only while focused, toggling caret visibility every 500 ms.
      if (m_pManager) m_pManager->SetTimer(this, kCaretTimer, 500);
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      m_bSelecting = false;
      if (m_pManager) m_pManager->KillTimer(this, kCaretTimer);
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (event.wParam == kCaretTimer) {
        m_bCaretShown = !m_bCaretShown;
        Invalidate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
      m_bSelecting = true;
      MoveCaret(CharIndexAt(event.ptMouse), shift);
      return;
    case UIEVENT_DBLCLICK: SetSel(0, -1); return;
    case UIEVENT_MOUSEMOVE:
      if (m_bSelecting) MoveCaret(CharIndexAt(event.ptMouse), true);
      return;
    case UIEVENT_BUTTONUP: m_bSelecting = false; return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE: return;
    case UIEVENT_KEYDOWN: {
      int start, end;
      GetSel(start, end);
      switch (event.chKey) {
        case VK_RETURN:
          if (m_pManager) m_pManager->SendNotify(this, L"return");
          return;
        // With a selection and no Shift, Left and Right collapse it to its start or end instead of
        // stepping; MoveCaret clamps at the text's ends.
        case VK_LEFT: MoveCaret(shift || start == end ? m_nCaret - 1 : start, shift); return;
        case VK_RIGHT: MoveCaret(shift || start == end ? m_nCaret + 1 : end, shift); return;
        case VK_HOME: MoveCaret(0, shift); return;
        case VK_END: MoveCaret(m_sText.GetLength(), shift); return;
        case VK_BACK:
          if (m_bReadOnly) return;
          // With no selection, a one-character selection before the caret is made and then
          // replaced with nothing; at position 0 nothing is deleted.
          if (start == end && start > 0) m_nAnchor = start - 1, m_nCaret = start;
          if (m_nAnchor != m_nCaret) ReplaceSel(L"");
          return;
        case VK_DELETE:
          if (m_bReadOnly) return;
          // Same as Backspace but the character after the caret is selected; at the end of the
          // text nothing is deleted.
          if (start == end && end < m_sText.GetLength()) m_nAnchor = start, m_nCaret = start + 1;
          if (m_nAnchor != m_nCaret) ReplaceSel(L"");
          return;
        default: break;
      }
      if (ctrl) {
        const wchar_t key = static_cast<wchar_t>(towupper(static_cast<wint_t>(event.chKey)));
        if (key == L'A') {
          SetSel(0, -1);
          return;
        }
        // Copy and cut do nothing in password mode, so the hidden text never reaches the
        // clipboard; in read-only mode cut only copies.
        if ((key == L'C' || key == L'X') && start != end && !m_bPassword) {
          SetClipboardText(GetSelText().str());
          if (key == L'X' && !m_bReadOnly) ReplaceSel(L"");
          return;
        }
        if (key == L'V' && !m_bReadOnly) {
          ReplaceSel(GetClipboardText().c_str());
          return;
        }
      }
      return;  // other keys arrive as characters
    }
    case UIEVENT_CHAR:
      // Ctrl without Alt blocks typed characters because those chords are handled under KEYDOWN;
      // Ctrl with Alt still types.
      if (m_bReadOnly || ((event.wKeyState & MK_CONTROL) && !(event.wKeyState & MK_ALT))) return;
      if (event.chKey >= 0x20 && event.chKey != 0x7F) {
        const wchar_t text[2] = {event.chKey, 0};
        ReplaceSel(text);
      }
      return;
    default: break;
  }
  CLabelUI::HandleEvent(event);
}

void CRichEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"readonly") SetReadOnly(ParseBool(value));
  else if (n == L"password") SetPasswordMode(ParseBool(value));
  else if (n == L"maxchar" || n == L"limittext") SetLimitText(std::max(0, ParseInt(value, 0x7FFF)));
  else if (n == L"wantreturn") m_bWantReturn = ParseBool(value);
  else if (n == L"selectioncolor") m_dwSelectionColor = ParseColor(value);
  else if (n == L"multiline" || n == L"wantctrlreturn" || n == L"rich" || n == L"autovscroll" || n == L"autohscroll" ||
           n == L"transparent") { /* one line of plain text is all we draw */
  } else CLabelUI::SetAttribute(name, value);
}

void CRichEditUI::PaintText(HDC hDC) {
  const RECT text = TextRect();
  if (IsRectEmpty(text)) return;
  const CDuiString shown = DisplayText();
  const auto offsets = CRenderEngine::GetCaretOffsets(m_pManager, shown, m_iFont);
  // Clipping to the text box keeps scrolled text and the selection band off the padding; save and
  // restore stop the clip from affecting later painting.
  cairo_save(hDC);
  cairo_rectangle(hDC, text.left, text.top, text.right - text.left, text.bottom - text.top);
  cairo_clip(hDC);
  int start, end;
  GetSel(start, end);
  // The selection band is drawn only while focused, 2 pixels inside the box top and bottom, and
  // under the text.
  if (m_bFocused && start != end) {
    RECT sel{text.left + offsets[static_cast<size_t>(start)] - m_nScrollX, text.top + 2,
             text.left + offsets[static_cast<size_t>(end)] - m_nScrollX, text.bottom - 2};
    CRenderEngine::DrawColor(hDC, sel, m_dwSelectionColor);
  }
  // Drawn wide of the box so a scrolled text keeps its left edge off-screen.
  RECT rc{text.left - m_nScrollX, text.top, text.right + offsets.back() + 1, text.bottom};
  CRenderEngine::DrawText(hDC, m_pManager, rc, shown, CurrentTextColor(), m_iFont, DT_SINGLELINE | DT_VCENTER);
  // The caret is hidden in read-only mode and during the off phase of the blink timer.
  if (m_bFocused && m_bCaretShown && !m_bReadOnly) {
    RECT caret;
    GetCaretRect(caret);
    CRenderEngine::DrawColor(hDC, caret, CurrentTextColor());
  }
  cairo_restore(hDC);
}

}  // namespace kit
