// COptionUI: a button that stays selected. Options sharing a "group" select
// one at a time; every change sends "selectchanged".
#pragma once
#include "kit/controls/ButtonUI.h"

namespace kit {

// Adds a selected flag to a button, along with selected images and colours for painting and text.
// An option belongs to a group through m_sGroupName, and the paint manager keeps those groups by
// name. SetManager, SetGroup and the destructor are all overridden next to that membership.
class COptionUI : public CButtonUI {
 public:
  ~COptionUI() override;
  LPCTSTR GetClass() const override { return L"OptionUI"; }
  void* GetInterface(LPCTSTR name) override;

  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  bool Activate() override;

  const CDuiString& GetGroup() const { return m_sGroupName; }
  void SetGroup(LPCTSTR group);
  bool IsSelected() const { return m_bSelected; }
  // Passing false for triggerEvent changes the selected state without sending a notification.
  virtual void Selected(bool selected, bool triggerEvent = true);

  void SetSelectedImage(LPCTSTR image) {
    m_sSelectedImage = image;
    Invalidate();
  }
  void SetSelectedTextColor(DWORD color) {
    m_dwSelectedTextColor = color;
    Invalidate();
  }
  void SetSelectedBkColor(DWORD color) {
    m_dwSelectedBkColor = color;
    Invalidate();
  }

  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintBkColor(HDC hDC) override;

 protected:
  DWORD CurrentTextColor() const override;

  bool m_bSelected = false;
  CDuiString m_sGroupName;
  CDuiString m_sSelectedImage, m_sSelectedHotImage, m_sSelectedPushedImage, m_sSelectedForeImage;
  DWORD m_dwSelectedTextColor = 0;
  DWORD m_dwSelectedBkColor = 0;
};

}  // namespace kit
