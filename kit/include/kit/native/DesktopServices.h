// Desktop services the windows use, behind interfaces a test can answer
// without a display: the notification-area icon with its balloon, and the
// open-file and folder dialogs. The GTK host supplies the real ones.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/UIDefine.h"

namespace kit {

// One entry of the icon's own menu (run on the UI thread when chosen).
struct TrayMenuItem {
  std::wstring text;
  std::function<void()> action;
};

class ITrayIcon {
 public:
  virtual ~ITrayIcon() = default;
  // The menu the desktop shows for the icon (an AppIndicator has no other);
  // a right click goes to onRightClick instead when that is set.
  virtual void SetMenu(std::vector<TrayMenuItem> items) { menu = std::move(items); }
  std::vector<TrayMenuItem> menu;
  // The picture comes from a compiled resource (name, type) or a file (empty type).
  virtual bool SetIcon(const std::wstring& name, const std::wstring& type) = 0;
  virtual void SetTooltip(const std::wstring& text) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  // A desktop notification next to the icon.
  virtual bool ShowBalloon(const std::wstring& title, const std::wstring& text, int timeoutMs) = 0;

  // Called on the UI thread; the point is in screen coordinates.
  std::function<void(POINT)> onClick;
  std::function<void(POINT)> onDoubleClick;
  std::function<void(POINT)> onRightClick;
  std::function<void()> onBalloonClick;
};

struct FileFilter {
  std::wstring name;  // "图像文件"
  // Joined by ';': MIME types ("image/png") and name patterns ("*.jpg", which
  // match in any case).
  std::wstring patterns;
};

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  // False when the user cancels. Only existing files can be chosen.
  virtual bool OpenFiles(HWND owner, const std::wstring& title, const std::vector<FileFilter>& filters, bool multiple,
                         std::vector<std::wstring>* files) = 0;
  virtual bool ChooseFolder(HWND owner, const std::wstring& title, const std::wstring& startFolder,
                            std::wstring* folder) = 0;
};

class IDesktopServices {
 public:
  virtual ~IDesktopServices() = default;
  virtual std::unique_ptr<ITrayIcon> CreateTrayIcon() = 0;
  virtual IFileDialogs& FileDialogs() = 0;
};

// The services of this process: installed ones, else the GTK ones when the
// program links the GTK host and a display is there, else the stand-ins below.
IDesktopServices& Desktop();
void InstallDesktopServices(std::unique_ptr<IDesktopServices> services);
void SetDefaultDesktopFactory(std::unique_ptr<IDesktopServices> (*factory)());

// Stand-ins that remember what was asked and answer what a test queued.
class FakeTrayIcon : public ITrayIcon {
 public:
  bool SetIcon(const std::wstring& name, const std::wstring& type) override {
    icon = name + L"|" + type;
    return true;
  }
  void SetTooltip(const std::wstring& text) override { tooltip = text; }
  void SetVisible(bool v) override { visible = v; }
  bool IsVisible() const override { return visible; }
  bool ShowBalloon(const std::wstring& title, const std::wstring& text, int) override {
    balloons.push_back(title + L"\n" + text);
    return true;
  }
  std::wstring icon, tooltip;
  bool visible = false;
  std::vector<std::wstring> balloons;
};

class FakeFileDialogs : public IFileDialogs {
 public:
  bool OpenFiles(HWND, const std::wstring& title, const std::vector<FileFilter>& filters, bool multiple,
                 std::vector<std::wstring>* files) override;
  bool ChooseFolder(HWND, const std::wstring& title, const std::wstring& startFolder, std::wstring* folder) override;

  // Answers in order; an empty answer is a cancel.
  std::vector<std::vector<std::wstring>> fileAnswers;
  std::vector<std::wstring> folderAnswers;
  // What was asked.
  std::vector<std::wstring> titles;
  std::vector<FileFilter> lastFilters;
  bool lastMultiple = false;
};

class FakeDesktopServices : public IDesktopServices {
 public:
  std::unique_ptr<ITrayIcon> CreateTrayIcon() override;
  IFileDialogs& FileDialogs() override { return dialogs; }
  FakeFileDialogs dialogs;
  std::vector<FakeTrayIcon*> icons;  // the icons made, while they live
};

}  // namespace kit
