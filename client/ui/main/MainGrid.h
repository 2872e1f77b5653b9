// CMainGrid: the main window's paged grid of thumbnails. Every list the grid
// can show (a class, a sub-class, a colour, the search) is a ClassPages; its
// pages are built from one of the three page layouts as they come into view
// and filled from the wallpaper pages (request code 5001 here, 5017 through the
// search). Thumbnails, "setbz" and "stored" download through the window's
// DownloadRequests, each result to the picture or button that asked. Also the
// page-number and hover tips, and the preview of a picture ("pic").
#pragma once
#include <boost/signals2.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/WindowLife.h"
#include "core/Records.h"
#include "kit/UIlib.h"

namespace lumora {

class CAnimationPicUI;
class CListExUI;
class CMainUI;
class CScrollTipUI;
class CTabLayoutExUI;
class DownloadRequests;

// One list the grid can show (a class, a sub-class, a colour or the search).
struct ClassPages {
  CTabLayoutExUI* outerTab = nullptr;
  int outerIndex = 0;
  CTabLayoutExUI* innerTab = nullptr;
  int innerIndex = 0;
  CListExUI* list = nullptr;
  int total = 0;
  std::map<int, bool> arrived;                             // start -> records arrived
  std::map<int, kit::CControlUI*> built;                   // start -> page built
  std::map<int, std::pair<int, kit::CContainerUI*>> plan;  // start -> (layout, holder)
};

// What the grid shows: the class, sub-class (-1: none) and the word its pages
// are asked with, and the first record of the page in view.
struct GridSelection {
  int classId = 0;
  int subClassId = -1;
  int start = 0;
  std::wstring filterWord;
};

class CMainGrid {
 public:
  static constexpr int kPageSize = 10;
  // The three page layouts, in turn down a list.
  static constexpr int kPageLayouts[3] = {132, 201, 202};
  // A list's height before its first layout pass.
  static constexpr int kDefaultPageHeight = 531;
  static constexpr int kDragPageGapMs = 400;

  CMainGrid(CMainUI& window, DownloadRequests& downloads, WindowLife::Poster poster);
  ~CMainGrid();
  CMainGrid(const CMainGrid&) = delete;
  CMainGrid& operator=(const CMainGrid&) = delete;

  // InitWindow: the grid's notifications and its page-number tip.
  void Bind();
  void CreatePageTip();
  void DestroyPageTip();

  // The lists. A new class list replaces them all.
  ClassPages& AddList(int id);
  const ClassPages* FindPages(int id) const;
  ClassPages* FindPages(int id);
  void ClearLists();
  // The search list emptied for keyword; null without the controls.
  ClassPages* ResetSearchList(const std::wstring& keyword);
  // Shows a list (the outer and inner tabs slide to it).
  void SlideTo(ClassPages& pages);
  // Asks for the first page of the selection's list.
  void RequestFirstPage();
  // Lays out the page in view of a list whose pages have come.
  static void ShowCurrentPage(ClassPages& pages);

  GridSelection& Selection() { return m_selection; }
  const GridSelection& Selection() const { return m_selection; }
  const std::wstring& LastPageTip() const { return m_lastPageTip; }

  // A wallpaper page for a list (UI thread).
  void OnWallpaperPage(const std::vector<lumora_bizhi_struct>& records, int total, int start, int classId,
                       int subClassId, bool search);
  // Sets file as the wallpaper, asking to try again while it fails; copies it into copyFolder.
  void SetWallpaperWithRetry(const std::wstring& file, const std::wstring& copyFolder);

 private:
  kit::CControlUI* BuildPage(ClassPages& pages, int start);
  void FillPage(ClassPages& pages, int start, const std::vector<lumora_bizhi_struct>& records, bool search);
  void OnThumbnail(int id, bool search, bool failed, const std::wstring& localPath);
  void OnPageChanged(kit::TNotifyUI& msg, bool search);
  void ShowPageTip(CListExUI* list, int page, int pageCount);
  void ShowHoverTip(kit::CControlUI* button, bool favourite);
  void CloseHoverTip();
  void SetWallpaper(kit::CControlUI* sender);
  void Keep(kit::CControlUI* sender);
  void OnKept(int id, bool failed, const std::wstring& localPath);
  void ShowKeptLook(kit::CControlUI* button);
  void OpenPreview(int recordId);

  CMainUI& m_window;
  DownloadRequests& m_downloads;
  GridSelection m_selection;
  std::wstring m_searchKeyword;
  std::map<int, ClassPages> m_pages;
  std::map<int, CAnimationPicUI*> m_gridPictures;
  std::map<int, CAnimationPicUI*> m_searchPictures;
  // "stored" buttons whose picture is still downloading (by record id).
  std::map<int, kit::CControlUI*> m_pendingFavourites;
  DWORD m_lastDragPageMs = 0;
  std::wstring m_lastPageTip;
  CScrollTipUI* m_pageTip = nullptr;
  std::vector<boost::signals2::scoped_connection> m_connections;
};

}  // namespace lumora
