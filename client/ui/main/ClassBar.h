// CClassBar: the main window's category bar ("class"): one option per class of
// the class list (request code 5000) and "主题色系" for the colours, each with
// its page of grid lists; the sub-category and colour popups (CChildUI) that
// open over an option; which class and sub-classes are chosen.
#pragma once
#include <boost/signals2.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/WindowLife.h"
#include "core/Records.h"
#include "kit/UIlib.h"

namespace lumora {

class CMainGrid;
class CMainUI;
struct ClassPages;

class CClassBar {
 public:
  // The colour option's class id; colours are the lists -3 .. -12.
  static constexpr int kColourClassId = -2;
  // After the list arrives the bar is built this much later, while the window shows.
  static constexpr int kBuildDelayMs = 350;

  CClassBar(CMainUI& window, CMainGrid& grid, WindowLife::Poster poster);
  ~CClassBar();
  CClassBar(const CClassBar&) = delete;
  CClassBar& operator=(const CClassBar&) = delete;

  // InitWindow: finds the bar and binds its options.
  void Bind();
  kit::CContainerUI* Bar() const { return m_bar; }
  // A class list waits for the window to show.
  bool HasPendingList() const { return m_pendingClasses != nullptr; }
  // Builds the bar from the waiting class list (a second list replaces the first).
  void Build();
  // From the sub-class and colour popups; deferred re-posts it (so the popup closes first).
  void SelectSubClass(int id, bool deferred);
  const std::map<int, std::set<int>>& SelectedSubClasses() const { return m_selectedSubClasses; }

 private:
  void OnClassList(std::vector<lumora_class_struct>* classes);
  kit::CControlUI* AddOption(int id, const std::wstring& text);
  ClassPages* AddPage(const std::vector<int>& listIds, int outerIndex, const wchar_t* inset);
  void SelectClass(int id);
  void OpenPopup(kit::CControlUI* option);

  CMainUI& m_window;
  CMainGrid& m_grid;
  kit::CContainerUI* m_bar = nullptr;
  std::unique_ptr<std::vector<lumora_class_struct>> m_pendingClasses;
  bool m_built = false;
  std::map<int, kit::CControlUI*> m_options;
  std::map<int, std::set<int>> m_selectedSubClasses;
  std::vector<boost::signals2::scoped_connection> m_connections;
};

}  // namespace lumora
