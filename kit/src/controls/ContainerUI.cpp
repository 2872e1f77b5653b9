/*
 * Holds child controls in order in m_items, lays them out, paints them clipped to its inner
 * rectangle, hit-tests them and scrolls them with optional vertical and horizontal bars. SetPos
 * places each visible child over the whole inner rectangle, sized by its own estimate.
 * LayoutLinear lines the children up in a row or column, with stretching children sharing the free
 * room. Both layouts pass the room they need to ProcessScrollBar, which shows, hides and sizes the
 * bars and can lay out again. Moving a bar shifts the children and sends "scroll". m_bAutoDestroy
 * decides whether removed children are deleted.
 */
#include "kit/controls/ContainerUI.h"

#include <cairo.h>

#include <algorithm>
#include <cwchar>

#include "kit/controls/ScrollBarUI.h"
#include "kit/core/Attributes.h"
#include "kit/controls/PaintManagerUI.h"

namespace kit {

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // ProcessScrollBar returns at once while this flag is set. Children are deleted only with
  // auto-destroy; the scroll bars are always deleted.
  m_bScrollProcess = true;  // no relayout while we take ourselves apart
  if (m_bAutoDestroy) {
    for (CControlUI* c : m_items) delete c;
  }
  m_items.clear();
  delete m_pVerticalScrollBar;
  delete m_pHorizontalScrollBar;
}

void* CContainerUI::GetInterface(LPCTSTR name) {
  // The interface pointer is returned through a cast, because with multiple bases its address can
  // differ from this.
  if (wcscmp(name, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (wcscmp(name, L"Container") == 0) return this;
  return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
  return index >= 0 && index < static_cast<int>(m_items.size()) ? m_items[static_cast<size_t>(index)] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(m_items.begin(), m_items.end(), control);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  // The index must name an existing slot. For example, with three items, moving item 0 to index 2
  // makes it the last one.
  int at = CContainerUI::GetItemIndex(control);
  if (at < 0 || index < 0 || index >= static_cast<int>(m_items.size())) return false;
  m_items.erase(m_items.begin() + at);
  m_items.insert(m_items.begin() + index, control);
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, static_cast<int>(m_items.size())); }

// The item functions below use m_items directly, not the virtual accessors:
// a list forwards those to its body, but its own header and body live here.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  // An index equal to the item count appends. With a manager, InitControls attaches the control;
  // without one, only its parent is set. The child takes the container's visibility.
  if (!control || index < 0 || index > static_cast<int>(m_items.size())) return false;
  if (m_pManager) m_pManager->InitControls(control, this);
  else control->SetManager(nullptr, this, false);
  control->SetInternVisible(IsVisible());
  m_items.insert(m_items.begin() + index, control);
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
  return CContainerUI::RemoveAt(CContainerUI::GetItemIndex(control), doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
  // An unknown control arrives here as index -1 and returns false. With doNotDestroy, or without
  // auto-destroy, the caller owns the removed control from then on.
  CControlUI* control = CContainerUI::GetItemAt(index);
  if (!control) return false;
  m_items.erase(m_items.begin() + index);
  NeedUpdate();
  if (doNotDestroy || !m_bAutoDestroy) return true;
  if (m_pManager) m_pManager->DestroyControl(control);
  else delete control;
  return true;
}

void CContainerUI::RemoveAll() {
  // The list is swapped out first, so m_items is already empty while the children are destroyed.
  // The view then returns to the top.
  std::vector<CControlUI*> items;
  items.swap(m_items);
  if (m_bAutoDestroy) {
    for (CControlUI* c : items) {
      if (m_pManager) m_pManager->DestroyControl(c);
      else delete c;
    }
  }
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(0);
  NeedUpdate();
}

// Depth first, in item order: a child's own name is checked before its subtree, and the first
// match wins.
CControlUI* CContainerUI::FindSubControl(LPCTSTR name) {
  for (CControlUI* c : m_items) {
    if (c->GetName() == name) return c;
    if (auto* inner = static_cast<CContainerUI*>(c->GetInterface(L"Container"))) {
      if (CControlUI* found = inner->FindSubControl(name)) return found;
    }
  }
  return nullptr;
}

void CContainerUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (CControlUI* c : m_items) c->SetInternVisible(IsVisible());
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Children and bars get the manager before the container itself does.
  for (CControlUI* c : m_items) c->SetManager(manager, this, init);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(manager, this, init);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
  // The visible and enabled filters cut off the whole subtree. In a hit test, a point outside the
  // rectangle returns null, a visible bar under the point takes the hit first, and with mousechild
  // off only the container itself can be hit.
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  const bool hitTest = (flags & UIFIND_HITTEST) != 0;
  if (hitTest) {
    const POINT pt = *static_cast<POINT*>(data);
    if (!PtInRect(m_rcItem, pt)) return nullptr;
    for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
      if (bar && bar->IsVisible() && PtInRect(bar->GetPos(), pt)) return bar->FindControl(proc, data, flags);
    }
    if (!m_bMouseChildEnabled) return CControlUI::FindControl(proc, data, flags);
  }
  // With UIFIND_ME_FIRST the container is tested before its children; otherwise it is tested after
  // them, so the deepest matching child wins.
  if (flags & UIFIND_ME_FIRST) {
    if (CControlUI* found = CControlUI::FindControl(proc, data, flags)) return found;
  }
  const RECT inner = GetInnerRect();
  auto visit = [&](CControlUI* c) -> CControlUI* {
    // Scrolled-out children cannot be hit, floating ones may sit in the inset.
    if (hitTest && !c->IsFloat() && !PtInRect(inner, *static_cast<POINT*>(data))) return nullptr;
    return c->FindControl(proc, data, flags);
  };
  if (flags & UIFIND_TOPFIRST) {
    // Later children paint on top, so top-first walks from the last item to the first.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
      if (CControlUI* found = visit(*it)) return found;
  } else {
    for (CControlUI* c : m_items)
      if (CControlUI* found = visit(c)) return found;
  }
  if (!(flags & UIFIND_ME_FIRST)) return CControlUI::FindControl(proc, data, flags);
  return nullptr;
}

RECT CContainerUI::GetInnerRect() const {
  // The item rectangle minus the inset, then minus the fixed width or height of each visible bar,
  // on the right and at the bottom.
  CDuiRect rc(m_rcItem);
  rc.Deflate(m_rcInset);
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  return rc;
}

void CContainerUI::SetFloatPos(CControlUI* control) {
  // The child sits at its fixed offset from the top-left corner plus its padding. A zero estimate
  // fills the rest: for example, a width of 200 with xy.cx 50 gives a width of 150.
  const SIZE xy = control->GetFixedXY();
  const RECT pad = control->GetPadding();
  SIZE sz = control->EstimateSize(SIZE{GetWidth(), GetHeight()});
  if (sz.cx == 0) sz.cx = std::max(0, static_cast<int>(GetWidth() - xy.cx));
  if (sz.cy == 0) sz.cy = std::max(0, static_cast<int>(GetHeight() - xy.cy));
  RECT rc{m_rcItem.left + xy.cx + pad.left, m_rcItem.top + xy.cy + pad.top, 0, 0};
  rc.right = rc.left + sz.cx;
  rc.bottom = rc.top + sz.cy;
  control->SetPos(rc, false);
}

// Each non-floating child gets the inner rectangle shrunk by its padding and shifted up by the
// vertical scroll. A width estimate caps the width; a height estimate sets the height. cyNeeded is
// the lowest bottom in unscrolled terms. For example, with inner top 10, pad top 5, estimate 300
// and scroll 40, the child spans -25 to 275 and cyNeeded is 275 + 40 - 10 = 305.
void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  const RECT inner = GetInnerRect();
  // Our own scroll bars: a list answers GetScrollPos with its body's, which
  // must not move the body inside the list.
  const SIZE scroll = CContainerUI::GetScrollPos();
  int cyNeeded = 0;
  for (CControlUI* c : m_items) {
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(c);
      continue;
    }
    const RECT pad = c->GetPadding();
    SIZE sz = c->EstimateSize(SIZE{inner.right - inner.left, inner.bottom - inner.top});
    RECT child{inner.left + pad.left, inner.top + pad.top - scroll.cy, inner.right - pad.right,
               inner.bottom - pad.bottom - scroll.cy};
    if (sz.cx > 0) child.right = std::min(child.right, child.left + sz.cx);
    if (sz.cy > 0) child.bottom = child.top + sz.cy;
    cyNeeded = std::max<int>(cyNeeded, child.bottom + pad.bottom + scroll.cy - inner.top);
    c->SetPos(child, false);
  }
  // A width of 0 is passed, so this layout never asks for a horizontal bar.
  ProcessScrollBar(inner, 0, cyNeeded);
}

void CContainerUI::LayoutLinear(RECT rcPos, bool vertical, bool bNeedInvalidate) {
  CControlUI::SetPos(rcPos, bNeedInvalidate);
  const RECT rc = GetInnerRect();
  const SIZE available{rc.right - rc.left, rc.bottom - rc.top};
  const int mainAvail = vertical ? available.cy : available.cx;
  const int crossAvail = vertical ? available.cx : available.cy;
  auto mainOf = [vertical](SIZE s) { return vertical ? s.cy : s.cx; };
  auto crossOf = [vertical](SIZE s) { return vertical ? s.cx : s.cy; };
  auto mainPad = [vertical](RECT p) { return vertical ? p.top + p.bottom : p.left + p.right; };

  // First pass: what the fixed children take, and how many stretch.
  std::vector<SIZE> sizes(m_items.size());
  int adjustables = 0, fixedTotal = 0, count = 0;
  for (size_t i = 0; i < m_items.size(); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible() || c->IsFloat()) continue;
    sizes[i] = c->EstimateSize(available);
    const int minMain = vertical ? c->GetMinHeight() : c->GetMinWidth();
    const int maxMain = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
    int m = mainOf(sizes[i]);
    if (m == 0) {
      ++adjustables;
    } else {
      // Clamping to max(min, max) means a maximum below the minimum gives the minimum.
      m = std::clamp(m, minMain, std::max(minMain, maxMain));
      fixedTotal += m;
    }
    fixedTotal += mainPad(c->GetPadding());
    ++count;
  }
  // Child padding goes only between visible, non-floating children.
  if (count > 1) fixedTotal += (count - 1) * m_iChildPadding;
  // Worked example: with 300 available, 100 fixed and 3 stretching children, each gets 66 and the
  // last gets 300 - 100 - 132 = 68, so rounding leftovers go to the last one.
  const int expand = adjustables ? std::max(0, (mainAvail - fixedTotal) / adjustables) : 0;
  const int lastExpand = adjustables ? std::max(0, mainAvail - fixedTotal - expand * (adjustables - 1)) : 0;

  const SIZE scroll = CContainerUI::GetScrollPos();  // our own bars, as above
  int pos = (vertical ? rc.top - scroll.cy : rc.left - scroll.cx);
  const int start = pos;
  int adjusted = 0;
  for (size_t i = 0; i < m_items.size(); ++i) {
    CControlUI* c = m_items[i];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(c);
      continue;
    }
    const RECT pad = c->GetPadding();
    const int minMain = vertical ? c->GetMinHeight() : c->GetMinWidth();
    const int maxMain = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
    int m = mainOf(sizes[i]);
    if (m == 0) m = (++adjusted == adjustables) ? lastExpand : expand;
    m = std::clamp(m, minMain, std::max(minMain, maxMain));
    const int crossPad = vertical ? pad.left + pad.right : pad.top + pad.bottom;
    const int minCross = vertical ? c->GetMinWidth() : c->GetMinHeight();
    const int maxCross = vertical ? c->GetMaxWidth() : c->GetMaxHeight();
    int cross = crossOf(sizes[i]);
    // A zero cross size fills the available cross room less padding. The final min keeps it within
    // that room, even below the child's minimum.
    if (cross == 0) cross = crossAvail - crossPad;
    cross = std::clamp(cross, minCross, std::max(minCross, maxCross));
    cross = std::min(cross, std::max(0, crossAvail - crossPad));
    RECT child;
    if (vertical) {
      child.left = rc.left + pad.left - scroll.cx;
      child.top = pos + pad.top;
      child.right = child.left + cross;
      child.bottom = child.top + m;
    } else {
      child.left = pos + pad.left;
      child.top = rc.top + pad.top - scroll.cy;
      child.right = child.left + m;
      child.bottom = child.top + cross;
    }
    c->SetPos(child, false);
    // Advance past the child, its padding along the line, and the gap to the next child.
    pos += m + mainPad(pad) + m_iChildPadding;
  }
  // The gap after the last child is not counted in the room needed.
  const int needed = std::max(0, pos - start - (count > 0 ? m_iChildPadding : 0));
  ProcessScrollBar(rc, vertical ? 0 : needed, vertical ? needed : 0);
}

void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
  // The flag stops re-entry while bar visibility is changing and while the container is being
  // destroyed.
  if (m_bScrollProcess) return;
  if (CScrollBarUI* bar = m_pVerticalScrollBar) {
    // Worked example: needing 500 in an inner height of 300 gives a range of 200; any range of 0
    // or less hides the bar.
    const int range = cyRequired - (rc.bottom - rc.top);
    const bool wanted = range > 0;
    // The flag is cleared before the second layout, so that layout comes back here. This time the
    // visibility already matches, and the range is set.
    if (wanted != bar->IsVisible()) {
      // Showing or hiding the bar changes the room the children have: lay out again.
      m_bScrollProcess = true;
      bar->SetVisible(wanted);
      if (!wanted) bar->SetScrollPos(0);
      m_bScrollProcess = false;
      SetPos(m_rcItem, false);
      return;
    }
    if (wanted) {
      bar->SetScrollRange(range);
      // A position past a shrunken range is pulled back to the end, and the children are placed
      // again at that position.
      if (bar->GetScrollPos() > range) {
        bar->SetScrollPos(range);
        SetPos(m_rcItem, false);
        return;
      }
      const RECT inset = m_rcInset;
      // The bar sits just right of the inner rectangle and spans the item height less the top and
      // bottom inset.
      bar->SetPos(
          RECT{rc.right, m_rcItem.top + inset.top, rc.right + bar->GetFixedWidth(), m_rcItem.bottom - inset.bottom},
          false);
    }
  }
  if (CScrollBarUI* bar = m_pHorizontalScrollBar) {
    const int range = cxRequired - (rc.right - rc.left);
    // The horizontal bar only follows the range here and sits just below the inner rectangle.
    bar->SetVisible(range > 0);
    if (range > 0) {
      bar->SetScrollRange(range);
      bar->SetPos(RECT{rc.left, rc.bottom, rc.right, rc.bottom + bar->GetFixedHeight()}, false);
    }
  }
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CDuiRect clip;
  // hDC is a cairo context here. Nothing is drawn when the paint rectangle misses the item.
  if (!IntersectRect(&clip, rcPaint, m_rcItem)) return;
  CControlUI::DoPaint(hDC, rcPaint);
  if (!m_items.empty()) {
    // Children are clipped to the part of the item being painted; the container's own background
    // is drawn first, underneath them.
    cairo_save(hDC);
    cairo_rectangle(hDC, clip.left, clip.top, clip.GetWidth(), clip.GetHeight());
    cairo_clip(hDC);
    const RECT inner = GetInnerRect();
    for (CControlUI* c : m_items) {
      if (!c->IsVisible()) continue;
      CDuiRect rcChild;
      if (!IntersectRect(&rcChild, clip, c->GetPos())) continue;
      // Scrolled content stays inside the inner rectangle; floats may use the inset.
      if (!c->IsFloat() && !IntersectRect(&rcChild, rcChild, inner)) continue;
      c->DoPaint(hDC, rcChild);
    }
    cairo_restore(hDC);
  }
  // Bars are painted after the clip is restored, on top of the children.
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar && bar->IsVisible()) bar->DoPaint(hDC, rcPaint);
  }
}

void CContainerUI::HandleEvent(TEventUI& event) {
  // The wheel scrolls only when the vertical bar is shown and enabled. A low word of SB_LINEUP
  // scrolls up, and anything else scrolls down.
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() &&
      m_pVerticalScrollBar->IsEnabled()) {
    if (LOWORD(event.wParam) == SB_LINEUP) LineUp();
    else LineDown();
    return;
  }
  CControlUI::HandleEvent(event);
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  const std::wstring n(name);
  if (n == L"inset") SetInset(ParseRect(value));
  else if (n == L"childpadding") SetChildPadding(ParseInt(value));
  else if (n == L"mousechild") SetMouseChildEnabled(ParseBool(value));
  else if (n == L"vscrollbar") EnableScrollBar(ParseBool(value), m_pHorizontalScrollBar != nullptr);
  else if (n == L"hscrollbar") EnableScrollBar(m_pVerticalScrollBar != nullptr, ParseBool(value));
  else if (n == L"vscrollbarstyle") {
    // The style is kept, so a vertical bar made later gets it too, and it is applied now if the
    // bar already exists.
    m_sVerticalScrollBarStyle = value;
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->ApplyAttributeList(value);
  } else if (n == L"scrollstepsize") m_nScrollStep = std::max(1, ParseInt(value));
  else if (n == L"childalign" || n == L"childvalign") { /* children are placed by their own sizes */ } else
    CControlUI::SetAttribute(name, value);
}

SIZE CContainerUI::GetScrollPos() const {
  // Hidden bars still report their position; ProcessScrollBar resets the vertical bar's position
  // to 0 when it hides it.
  return SIZE{m_pHorizontalScrollBar ? m_pHorizontalScrollBar->GetScrollPos() : 0,
              m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0};
}

SIZE CContainerUI::GetScrollRange() const {
  // A hidden bar's range counts as 0.
  return SIZE{
      m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() ? m_pHorizontalScrollBar->GetScrollRange() : 0,
      m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() ? m_pVerticalScrollBar->GetScrollRange() : 0};
}

void CContainerUI::SetScrollPos(SIZE pos) {
  // Relayout, repaint and the notification happen only when a bar position actually changed. The
  // notification carries the new vertical position in wParam and the old one in lParam.
  const SIZE old = GetScrollPos();
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(pos.cy);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetScrollPos(pos.cx);
  const SIZE now = GetScrollPos();
  if (now.cx == old.cx && now.cy == old.cy) return;
  SetPos(m_rcItem, false);
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, L"scroll", static_cast<WPARAM>(now.cy), static_cast<LPARAM>(old.cy));
}

namespace {
// Moves the view by (dx, dy) pixels.
void ScrollView(CContainerUI* c, int dx, int dy) {
  const SIZE p = c->GetScrollPos();
  c->SetScrollPos(SIZE{p.cx + dx, p.cy + dy});
}
// At least 1, so a page step always moves the view.
int PageHeight(const RECT& inner) { return std::max<int>(inner.bottom - inner.top, 1); }
}  // namespace

void CContainerUI::LineUp() { ScrollView(this, 0, -m_nScrollStep); }
void CContainerUI::LineDown() { ScrollView(this, 0, m_nScrollStep); }
void CContainerUI::PageUp() { ScrollView(this, 0, -PageHeight(GetInnerRect())); }
void CContainerUI::PageDown() { ScrollView(this, 0, PageHeight(GetInnerRect())); }
// Scrolling by minus the position lands at 0. EndDown moves by range minus position: for example,
// range 200 and position 50 moves by 150.
void CContainerUI::HomeUp() { ScrollView(this, 0, -GetScrollPos().cy); }
void CContainerUI::EndDown() { ScrollView(this, 0, GetScrollRange().cy - GetScrollPos().cy); }
void CContainerUI::LineLeft() { ScrollView(this, -m_nScrollStep, 0); }
void CContainerUI::LineRight() { ScrollView(this, m_nScrollStep, 0); }

// The vertical bar is made through this virtual call, so a subclass can supply its own kind.
CScrollBarUI* CContainerUI::CreateVerticalScrollBar() { return new CScrollBarUI; }

void CContainerUI::EnableScrollBar(bool enableVertical, bool enableHorizontal) {
  // One bar per direction, styled by the window's "Default" list for its kind.
  auto update = [this](CScrollBarUI*& bar, bool wanted, bool horizontal) {
    // Nothing changes when the bar already exists as wanted. Turning a bar off deletes it.
    if (wanted == (bar != nullptr)) return;
    if (!wanted) {
      delete bar;
      bar = nullptr;
      return;
    }
    bar = horizontal ? new CScrollBarUI : CreateVerticalScrollBar();
    bar->SetHorizontal(horizontal);
    bar->SetOwner(this);
    bar->SetManager(m_pManager, this, false);
    // New bars start hidden; ProcessScrollBar shows them when the content overflows.
    bar->SetVisible(false);
    if (m_pManager) {
      if (LPCTSTR style = m_pManager->GetDefaultAttributeList(horizontal ? L"HScrollBar" : VerticalScrollBarStyle()))
        bar->ApplyAttributeList(style);
    }
    // The container's own vertical style is applied after the window default, so it overrides it.
    if (!horizontal && !m_sVerticalScrollBarStyle.IsEmpty()) bar->ApplyAttributeList(m_sVerticalScrollBarStyle);
  };
  update(m_pVerticalScrollBar, enableVertical, false);
  update(m_pHorizontalScrollBar, enableHorizontal, true);
  NeedUpdate();
}

}  // namespace kit
