// CChildUI: the balloon popup under a category option with its sub-categories
// (two per row) or the ten colour swatches. It deletes itself when closed; a
// choice goes to the main window's SelectSubClass.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "core/Records.h"
#include "base/WindowImplBaseEx.h"

namespace lumora {

class CChildUI : public WindowImplBaseEx {
 public:
  static constexpr int kLayoutId = 135;
  // Over the main window, without a task-bar entry.
  static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
  static constexpr DWORD kExStyle = WS_EX_STATICEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  static constexpr int kDefaultWidth = 160;
  static constexpr int kDefaultPointer = 40;
  static constexpr int kRowHeight = 30;
  static constexpr BYTE kAlpha = 220;
  // The colours are the lists -3 ("红色") .. -12 ("白色"), five swatches a row.
  static constexpr int kFirstColourId = -3;
  static constexpr int kColourCount = 10;
  static constexpr int kColoursPerRow = 5;

  CChildUI();

  void AddSubClassRows(const std::vector<lumora_subclass_struct>& subClasses, const std::set<int>& selected);
  void AddColourRows();
  // Creates the window at (x, y) in screen coordinates with the balloon's tip
  // `pointer` px from its left edge, and shows it.
  void Show(HWND parent, int x, int y, int width, int pointer);
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  // The balloon outline for a popup of that size.
  static std::vector<POINT> BalloonRegion(int width, int height, int pointer);

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;

 private:
  struct Item {
    int id;
    std::wstring text;  // sub-category name; empty for a swatch
    int image = 0;      // swatch picture
    bool selected = false;
  };
  std::vector<std::vector<Item>> m_rows;
  bool m_colours = false;
};

}  // namespace lumora
