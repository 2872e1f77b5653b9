// CMainSearch: the main window's search: the word in "edit" ("search" or
// Enter), its list on the third page of "ttab" (request code 5017), the
// nothing-found page, and the edit's hint ("edittip").
#pragma once
#include <boost/signals2.hpp>
#include <string>
#include <vector>

#include "base/WindowLife.h"
#include "core/Records.h"

namespace lumora {

class CMainGrid;
class CMainUI;

class CMainSearch {
 public:
  CMainSearch(CMainUI& window, CMainGrid& grid, WindowLife::Poster poster);
  ~CMainSearch();
  CMainSearch(const CMainSearch&) = delete;
  CMainSearch& operator=(const CMainSearch&) = delete;

  void Bind();
  void Search();
  // The search request failed with text (the server's words).
  void OnFailed(const std::wstring& text);

 private:
  void OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int total, int start, int classId,
                       int subClassId);
  // Lets the word be searched again; shows the results (0) or the nothing-found page (1).
  void ShowOutcome(int page);

  CMainUI& m_window;
  CMainGrid& m_grid;
  std::vector<boost::signals2::scoped_connection> m_connections;
};

}  // namespace lumora
