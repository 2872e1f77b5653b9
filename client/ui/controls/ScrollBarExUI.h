// CScrollBarExUI: the vertical bar of a paged list. Dragging the thumb moves
// page by page on control timer 10; releasing in the track, above or below the
// bar jumps a page, to the last or to the first page. Every move ends in
// "pagechanged".
#pragma once
#include "kit/controls/ScrollBarUI.h"

namespace lumora {

class CListBodyExUI;

class CScrollBarExUI : public kit::CScrollBarUI {
 public:
  explicit CScrollBarExUI(CListBodyExUI* body) : m_body(body) {}
  void DoEvent(kit::TEventUI& event) override;
  bool IsDragging() const { return m_dragging; }
  int GetRepeatCount() const { return m_repeat; }

 private:
  void SendPageChanged(bool userPaged);
  kit::CControlUI* ListControl() const;

  CListBodyExUI* m_body;
  bool m_dragging = false;
  POINT m_dragStart{0, 0};
  int m_dragStartPos = 0;
  int m_pendingOffset = 0;
  int m_repeat = 0;
};

}  // namespace lumora
