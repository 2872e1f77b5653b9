/*
 * Holds the process-wide desktop services object and the behaviour of its fakes. Desktop() creates
 * the object lazily under a lock: the registered factory is tried only when DISPLAY is set, and
 * the fake is the fallback whenever that yields nothing. InstallDesktopServices replaces the
 * object outright. The fake file dialogs replay queued answers in order and record what they were
 * asked. Fake tray icons list themselves in the services' icons vector while they exist.
 */
#include "kit/native/DesktopServices.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace kit {
namespace {
std::mutex g_lock;
std::unique_ptr<IDesktopServices> g_services;
std::unique_ptr<IDesktopServices> (*g_factory)() = nullptr;

class TrackedTrayIcon : public FakeTrayIcon {
 public:
  // Adds itself on construction and removes itself on destruction, so the list holds exactly the
  // live icons; the list must outlive every icon.
  explicit TrackedTrayIcon(std::vector<FakeTrayIcon*>* list) : m_list(list) { m_list->push_back(this); }
  ~TrackedTrayIcon() override { m_list->erase(std::remove(m_list->begin(), m_list->end(), this), m_list->end()); }

 private:
  std::vector<FakeTrayIcon*>* m_list;
};
}  // namespace

IDesktopServices& Desktop() {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_services) {
    if (g_factory && getenv("DISPLAY")) g_services = g_factory();
    if (!g_services) g_services = std::make_unique<FakeDesktopServices>();
  }
  return *g_services;
}

void InstallDesktopServices(std::unique_ptr<IDesktopServices> services) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_services = std::move(services);
}

void SetDefaultDesktopFactory(std::unique_ptr<IDesktopServices> (*factory)()) { g_factory = factory; }

bool FakeFileDialogs::OpenFiles(HWND, const std::wstring& title, const std::vector<FileFilter>& filters, bool multiple,
                                std::vector<std::wstring>* files) {
  titles.push_back(title);
  lastFilters = filters;
  lastMultiple = multiple;
  // An empty queue, or an empty queued answer, is reported as a cancelled dialog.
  if (fileAnswers.empty()) return false;
  std::vector<std::wstring> answer = fileAnswers.front();
  fileAnswers.erase(fileAnswers.begin());
  if (answer.empty()) return false;
  // With multiple off, only the first queued path is returned, e.g. {a, b} gives {a}.
  if (!multiple) answer.resize(1);
  if (files) *files = answer;
  return true;
}

bool FakeFileDialogs::ChooseFolder(HWND, const std::wstring& title, const std::wstring&, std::wstring* folder) {
  titles.push_back(title);
  if (folderAnswers.empty()) return false;
  std::wstring answer = folderAnswers.front();
  folderAnswers.erase(folderAnswers.begin());
  if (answer.empty()) return false;
  if (folder) *folder = answer;
  return true;
}

std::unique_ptr<ITrayIcon> FakeDesktopServices::CreateTrayIcon() { return std::make_unique<TrackedTrayIcon>(&icons); }

}  // namespace kit
