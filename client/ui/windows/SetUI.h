// CSetUI: the settings window (layout 184, class "SetUI"): one scrolling list
// with the basic settings, the classes of the automatic change and the
// version, and the section options on the left. Every change takes effect at
// once. Run modally by the main window.
#pragma once
#include <boost/signals2.hpp>
#include <cstdint>
#include <string>

#include "base/WindowImplBaseEx.h"
#include "base/WindowLife.h"

namespace lumora {

class CSetUI : public WindowImplBaseEx {
 public:
  static constexpr const wchar_t* kClassName = L"SetUI";
  static constexpr int kLayoutId = 184;
  static constexpr kit::UINT_PTR kFirstSectionTimer = 1255;
  static constexpr int kSectionPos[3] = {0, 300, 540};
  static constexpr int kButtonsPerRow = 6;
  static constexpr int kRows = 3;
  static constexpr const wchar_t* kFinished = L"finished";

  // firstSection 0: basic settings, 1: the automatic change scrolled into view.
  explicit CSetUI(int firstSection = 0);
  ~CSetUI() override;

  // Runs the window modally over parent; returns the close result.
  UINT ShowSettings(HWND parent);

  // The section option the list's scroll position selects, or -1 to keep the current one.
  static int SectionForScroll(int pos);
  // "壁纸所在磁盘剩余空间:" and the space free to the user on the disk of folder (0 when unknown).
  static std::wstring SpaceText(const std::wstring& folder);
  // The settings window and the preview refuse folders they cannot write into.
  static bool IsWritableFolder(const std::wstring& folder);

  // The class buttons (rebuilt from the settings).
  void BuildSelectedClasses();
  void BuildCandidateClasses();

  kit::CPaintManagerUI& PaintManager() { return m_PaintManager; }

 protected:
  void InitWindow() override;
  void OnTimer(kit::UINT_PTR id) override;

 private:
  void BindHandlers();
  void JumpTo(int section);
  void SelectSection(int section);
  void OnDisplayChanged(bool show);
  void ChooseSaveFolder();
  void OnClear();
  void OnCacheState(int code, int state);
  kit::CButtonUI* MakeClassButton(int id, const std::wstring& text, const wchar_t* name);

  int m_firstSection;
  WindowLife m_life{this};
  boost::signals2::scoped_connection m_cacheConnection;
};

}  // namespace lumora
