// CRichEditUI: a single-line text box with caret, selection, clipboard keys,
// an optional password look and a length limit. Typed text arrives as
// UIEVENT_CHAR (the GTK host feeds committed input-method text the same way).
// Enter sends "return"; every change sends "textchanged".
#pragma once
#include "kit/controls/LabelUI.h"

namespace kit {

class CRichEditUI : public CLabelUI {
 public:
  CRichEditUI();
  LPCTSTR GetClass() const override { return L"RichEditUI"; }
  void* GetInterface(LPCTSTR name) override;
  bool IsFocusable() const override { return true; }

  void SetText(LPCTSTR text) override;
  int GetLimitText() const { return m_nLimit; }
  void SetLimitText(int limit) { m_nLimit = limit; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool readOnly = true) { m_bReadOnly = readOnly; }
  bool IsPasswordMode() const { return m_bPassword; }
  void SetPasswordMode(bool password = true) {
    m_bPassword = password;
    Invalidate();
  }
  // Selection as [start, end) in characters; start == end is the caret.
  void SetSel(int start, int end);
  void GetSel(int& start, int& end) const {
    start = std::min(m_nAnchor, m_nCaret);
    end = std::max(m_nAnchor, m_nCaret);
  }
  CDuiString GetSelText() const;
  void ReplaceSel(LPCTSTR text);
  int GetCaret() const { return m_nCaret; }
  bool GetCaretRect(RECT& rc) const override;

  void HandleEvent(TEventUI& event) override;
  DisabledInput WhenDisabled() const override { return DisabledInput::Ignore; }
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintText(HDC hDC) override;

 protected:
  static constexpr UINT kCaretTimer = 20;
  CDuiString DisplayText() const;
  RECT TextRect() const;
  int CharIndexAt(POINT pt) const;
  void MoveCaret(int to, bool extend);
  void ScrollToCaret();
  void Changed();

  int m_nLimit = 0x7FFF;
  bool m_bReadOnly = false;
  bool m_bPassword = false;
  bool m_bWantReturn = false;
  bool m_bCaretShown = true;
  bool m_bSelecting = false;
  int m_nCaret = 0;
  int m_nAnchor = 0;
  int m_nScrollX = 0;  // pixels of text hidden on the left
  DWORD m_dwSelectionColor = 0xFF3399FF;
  DWORD m_dwSelectedTextColor = 0xFFFFFFFF;
};

}  // namespace kit
