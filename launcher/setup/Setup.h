// lumora-setup: installs a per-user copy of the program directory it lives
// in, with the registry entries, desktop entry and icons the product's
// installer makes, and removes all of it again.
//
// What an install made is listed in "install.manifest" in the installed
// folder; the uninstaller removes exactly that, plus the files the client
// writes next to itself, so a folder the user pointed it at keeps whatever
// else it held.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace lumora::setup {

constexpr const char* kManifestName = "install.manifest";

struct Options {
  bool uninstall = false;
  bool removePictures = false;  // uninstall: also the pictures in the save folder
  bool report = true;           // start the statistics tool
  bool quiet = false;
  std::string target;   // install folder; empty = default / from the registry
  std::string channel;  // empty = keep the existing one, else "default"
};

// Parses argv[1..]; false with *error for an unknown or incomplete option.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);
std::string Usage();

// $XDG_DATA_HOME/lumora/app
std::string DefaultTarget();

class Setup {
 public:
  // source: the program directory to copy (the one lumora-setup runs from).
  Setup(Options options, std::string source);

  // Exit codes: 0 done (also "nothing to remove"), 1 failed (with a message).
  int Install();
  int Uninstall();

  // Messages go here (stdout by default).
  std::function<void(const std::string&)> say;

 private:
  struct Made {
    std::vector<std::string> files;  // absolute paths
    std::vector<std::string> dirs;   // created by us, parents first
  };
  bool MakeDirs(const std::string& dir, Made* made, std::string* error);
  bool CopyTree(const std::string& from, const std::string& to, Made* made, std::string* error);
  bool CopyOne(const std::string& from, const std::string& to, Made* made, std::string* error);
  bool InstallDesktopFiles(const std::string& target, Made* made, std::string* error);
  bool WriteManifest(const std::string& target, const Made& made, std::string* error);
  void Undo(const Made& made);
  void StopClient(const std::string& dir);
  bool Report(const std::string& dir, bool install, bool wait);
  std::string FindInstalled();
  // Removes the client's picture folders; returns the save folder.
  std::string RemovePictures(const std::string& dir);
  void Say(const std::string& text);

  Options options_;
  std::string source_;
  std::string target_;
};

}  // namespace lumora::setup
