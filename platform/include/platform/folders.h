// Known folders and the program directory.
//
//   Windows folder                 Linux
//   user application data          $XDG_DATA_HOME (~/.local/share)
//   local application data         $XDG_DATA_HOME
//   common application data        /var/lib
//   temporary folder               $TMPDIR (/tmp)
//   desktop, documents, pictures,  XDG user dirs (~/.config/user-dirs.dirs),
//   music, videos                  falling back to ~/Desktop, ~/Documents, ...
//   Windows folder                 /usr
//   system folder                  /usr/lib
//   program files                  /opt
//   startup (per user)             $XDG_CONFIG_HOME/autostart
//   user profile                   $HOME
//   per-user state (logs, queues)  $XDG_STATE_HOME (~/.local/state)
#pragma once
#include <string>

namespace platform {

enum class KnownFolder {
  AppData,
  LocalAppData,
  CommonAppData,
  Temp,
  Desktop,
  Documents,
  Pictures,
  Music,
  Videos,
  Windows,
  System,
  ProgramFiles,
  Startup,
  Profile,
  ConfigHome,  // $XDG_CONFIG_HOME (~/.config)
  StateHome,   // $XDG_STATE_HOME (~/.local/state)
  RuntimeDir,  // $XDG_RUNTIME_DIR when ours, else /tmp/lumora-$UID (0700), else a private mkdtemp folder
};

// Absolute path without a trailing slash. Never empty.
std::string GetKnownFolder(KnownFolder folder);

// Directory of /proc/self/exe, without a trailing slash.
std::string ProgramDirectory();
// Full path of the running program.
std::string ProgramPath();
// Directory holding the shared object that contains `address` (dladdr).
std::string ModuleDirectory(const void* address);

}  // namespace platform
