/*
 * Builds and runs the balloon popup. A caller fills m_rows with AddSubClassRows or AddColourRows
 * and then calls Show, which sizes the window from the row count and clips it to the balloon
 * outline. When the window is created, InitWindow turns each row into a horizontal line of option
 * buttons or image swatches, and each one carries its list id as user data. A click on any of them
 * sends that id to the main window's SelectSubClass and closes the popup. Losing focus, the
 * pointer leaving or Escape also close it, and the object deletes itself after its final message.
 */
#include "main/ChildUI.h"

#include "main/MainUI.h"

namespace lumora {

using kit::CControlUI;

// Because of this, callers create the popup with new and must not delete it once Show has created
// the window.
CChildUI::CChildUI() : WindowImplBaseEx(kLayoutId, L"ChildUI") { SetDeleteOnFinalMessage(true); }

void CChildUI::AddSubClassRows(const std::vector<lumora_subclass_struct>& subClasses, const std::set<int>& selected) {
  for (size_t i = 0; i < subClasses.size(); ++i) {
    // A new row starts at every even index, so sub-classes pair up: five sub-classes give rows of
    // 2, 2 and 1 items.
    if (i % 2 == 0) m_rows.emplace_back();
    m_rows.back().push_back(Item{subClasses[i].id, subClasses[i].name, 0, selected.count(subClasses[i].id) > 0});
  }
}

void CChildUI::AddColourRows() {
  static const int kImages[kColourCount] = {176, 177, 178, 179, 180, 181, 182, 183, 192, 193};
  m_colours = true;
  // This makes two empty rows. Dividing i by kColoursPerRow puts swatches 0-4, with ids -3 .. -7,
  // in the first row and swatches 5-9, with ids -8 .. -12, in the second.
  m_rows.assign(kColourCount / kColoursPerRow, {});
  for (int i = 0; i < kColourCount; ++i)
    m_rows[i / kColoursPerRow].push_back(Item{kFirstColourId - i, L"", kImages[i], false});
}

std::vector<POINT> CChildUI::BalloonRegion(int width, int height, int pointer) {
  // The seven points are the tip at (pointer, 0), the notch base 10 px to either side at y 12, and
  // the body from y 12 down to the bottom. For width 160 and pointer 40, the notch spans x 30..50.
  return {{pointer, 0}, {pointer - 10, 12}, {0, 12}, {0, height}, {width, height}, {width, 12}, {pointer + 10, 12}};
}

void CChildUI::Show(HWND parent, int x, int y, int width, int pointer) {
  // The height is 20 px more than the rows need, so two rows give 80 px.
  const int height = RowCount() * kRowHeight + 20;
  if (!Create(parent, L"Lumora", kStyle, kExStyle, x, y, width, height)) {
    // A failed Create produces no final message to delete the object, so it deletes itself here,
    // and the caller must not touch it after Show.
    delete this;
    return;
  }
  kit::SetWindowRgn(m_hWnd, BalloonRegion(width, height, pointer));
  SetAlpha(kAlpha);
  kit::MoveWindow(m_hWnd, x, y, width, height);
  kit::ShowWindow(m_hWnd, SW_SHOW);
  kit::SetForegroundWindow(m_hWnd);
}

void CChildUI::InitWindow() {
  auto* container = dynamic_cast<kit::CContainerUI*>(FindControl(L"container"));
  if (!container) return;
  for (const std::vector<Item>& row : m_rows) {
    auto* line = new kit::CHorizontalLayoutUI();
    line->SetFixedHeight(kRowHeight);
    if (m_colours) line->SetInset(RECT{16, 0, 16, 0});
    container->Add(line);
    for (size_t i = 0; i < row.size(); ++i) {
      const Item& item = row[i];
      if (m_colours) {
        // A 20 px spacer goes between swatches. Five 16 px swatches and four gaps make 144 px, and
        // the 16 px insets on each side bring the row to 176 px.
        if (i > 0) {
          auto* gap = new CControlUI();
          gap->SetFixedWidth(20);
          line->Add(gap);
        }
        auto* swatch = new kit::CButtonUI();
        line->Add(swatch);
        swatch->SetFixedWidth(16);
        swatch->SetFixedHeight(16);
        swatch->SetPadding(RECT{0, 7, 0, 0});
        swatch->SetName(L"childclassbtn");
        swatch->SetUserData(std::to_wstring(item.id).c_str());
        swatch->SetNormalImage((L"res='" + std::to_wstring(item.image) + L"' restype='png'").c_str());
      } else {
        auto* option = new kit::COptionUI();
        line->Add(option);
        option->ApplyAttributeList(
            L"name=\"childclassbtn\" group=\"childclassbtn\" selectedtextcolor=\"#ffff7200\" "
            L"selectedbkcolor=\"#fff5f5f5\" hottextcolor=\"#ff0097e2\" font=\"0\" textcolor=\"#ff555555\"");
        option->SetText(item.text.c_str());
        option->SetUserData(std::to_wstring(item.id).c_str());
        if (item.selected) option->Selected(true, false);
      }
    }
  }
  BindNotify(L"childclassbtn", L"click", [this](kit::TNotifyUI msg) {
    // The id is read back from the user data written above, and it is negative for swatches. The
    // main window is looked up by its class name.
    const int id = std::wcstol(msg.pSender->GetUserData().GetData(), nullptr, 10);
    if (auto* main = dynamic_cast<CMainUI*>(FindWindowByClass(CMainUI::kClassName))) main->SelectSubClass(id, true);
    Close();
  });
}

LRESULT CChildUI::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Gone when it loses focus or the pointer leaves it.
  if (uMsg == WM_KILLFOCUS || uMsg == WM_MOUSELEAVE) {
    Close();
    return 0;
  }
  return WindowImplBaseEx::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CChildUI::ResponseDefaultKeyEvent(WPARAM wParam) {
  // Returning TRUE marks Escape as handled, while every other key is reported as unhandled.
  if (wParam == kit::VK_ESCAPE) {
    Close();
    return TRUE;
  }
  return FALSE;
}

}  // namespace lumora
