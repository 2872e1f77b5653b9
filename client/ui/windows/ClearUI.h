// CClearUI: the prompt that offers to clear the picture cache when the disk
// runs low or the cache grows to 512 MB (layout 210, class "ClearUI"). Not
// modal; it deletes itself when its window goes.
#pragma once
#include <boost/signals2.hpp>
#include <string>

#include "base/WindowImplBaseEx.h"
#include "base/WindowLife.h"

namespace lumora {

class CClearUI : public WindowImplBaseEx {
 public:
  static constexpr const wchar_t* kClassName = L"ClearUI";
  static constexpr int kLayoutId = 210;
  static constexpr UINT kCleared = 1;
  static constexpr UINT kDeclined = 2;

  explicit CClearUI(const std::wstring& question);
  ~CClearUI() override;

  // Creates the prompt over parent, centred and in front. The object then
  // owns itself. Returns the window or null (the object is then deleted).
  HWND ShowPrompt(HWND parent);

  kit::CPaintManagerUI& PaintManager() { return m_PaintManager; }

 protected:
  void InitWindow() override;

 private:
  std::wstring m_question;
  WindowLife m_life{this};
  boost::signals2::scoped_connection m_cacheConnection;
};

}  // namespace lumora
