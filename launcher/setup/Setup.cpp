/*
 * Installs a copy of the program directory into a per-user folder and removes it again. Install
 * checks the source and uninstalls an earlier copy marked by a manifest. It then creates the
 * target folders, copies the tree, writes the desktop entry and icons, and finally writes the
 * registry entries and the manifest. Each file and folder it creates is recorded in a Made list,
 * so a failure can undo it in reverse. Uninstall finds the folder, stops programs running from it,
 * reports, and deletes what the manifest lists plus the client's runtime files and the registry
 * keys it owns. target_ is set by Install and read by CopyTree.
 */
#include "Setup.h"

#include <json/json.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "core/FirstRun.h"
#include "platform/folders.h"
#include "platform/ini.h"
#include "platform/process.h"
#include "platform/product_files.h"
#include "platform/registry.h"
#include "platform/services.h"

namespace fs = std::filesystem;

namespace lumora::setup {
namespace {

using platform::RegRoot;
using Clock = std::chrono::steady_clock;

// Files the client writes next to itself; not copied, removed on uninstall.
const char* const kRuntimeEntries[] = {"config.ini", "log", "Data", "update"};
// Not part of a copy either: screenshots of scripts/run.sh, an older manifest.
const char* const kNotCopied[] = {"screenshots", kManifestName};
// The client's picture folders below the save folder.
const char* const kPictureFolders[] = {"small", "big", "bizhi", "stored", "change", "autochange", "local"};
// Value name under the current user's run key; Uninstall deletes it only when it points into the
// removed folder.
constexpr const char* kAutoRunValue = "Lumora";
// Sent as "softType" in the statistics tool's parameters.
constexpr int kSoftType = 4;

// Makes the path absolute and lexically normal, then strips trailing slashes except a lone root,
// so two spellings of one folder compare equal. From /home/u, "app/../app/" gives "/home/u/app".
// If fs::absolute fails, the result is empty.
std::string Normalise(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec).lexically_normal();
  std::string text = p.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Exact match against a fixed C array of n names; CopyTree uses it for top-level names it skips.
bool Contains(const char* const* list, size_t n, const std::string& name) {
  return std::find(list, list + n, name) != list + n;
}

std::string ErrorText(const std::error_code& ec) { return ec.message(); }

// Exec= value of a desktop entry: quoted when it has to be, '%' doubled.
std::string DesktopExec(const std::string& path) {
  // A character from the list forces quoting; inside quotes, double quote, backquote, dollar and
  // backslash get a backslash first. "/my apps/lumora" has a blank and becomes "\"/my
  // apps/lumora\"", as the tests expect.
  std::string quoted;
  bool needQuotes = false;
  for (char c : path) {
    if (std::strchr(" \t\n\"'\\><~|&;$*?#()`", c)) needQuotes = true;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  // The unquoted path is used when nothing forces quotes; every escaped character is also in the
  // quoting list, so such a path has nothing to escape.
  std::string text = needQuotes ? "\"" + quoted + "\"" : path;
  // '%' is doubled so a literal percent is not read as a desktop-entry field code such as %f.
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  // The key file format escapes the backslashes once more.
  std::string escaped;
  for (char c : out) {
    escaped += c;
    if (c == '\\') escaped += '\\';
  }
  return escaped;
}

// The folder of an "UninstallString": "\"DIR/lumora-setup\" --uninstall".
std::string DirectoryOfCommand(const std::string& command) {
  // For a quoted command the program is the text up to the closing quote, or the rest if there is
  // none; otherwise it is the text up to the first blank.
  std::string program = command;
  if (!program.empty() && program[0] == '"') {
    size_t end = program.find('"', 1);
    program = program.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    program = program.substr(0, program.find(' '));
  }
  size_t slash = program.rfind('/');
  // Empty when there is no slash or the only slash is the leading one.
  // "\"/opt/lumora/lumora-setup\" --uninstall" gives "/opt/lumora"; "/lumora-setup" gives "".
  return slash == std::string::npos || slash == 0 ? std::string() : program.substr(0, slash);
}

// Empty when the UninstallString value cannot be read.
std::string InstalledDirectoryFromRegistry() {
  std::string command;
  if (platform::RegGetString(RegRoot::LocalMachine, kProductUninstallKey, "UninstallString", &command) != ERROR_SUCCESS)
    return {};
  return DirectoryOfCommand(command);
}

// One registry value captured before Install writes its entries: where it lives, whether it could
// be read, and its text.
struct SavedValue {
  const char* key;
  const char* name;
  bool existed = false;
  std::string value;
};

// Two product-key values and five uninstall-key values are captured; this set is exactly what
// RestoreEntries puts back after a failed write.
std::vector<SavedValue> SaveEntries() {
  std::vector<SavedValue> saved;
  for (const char* name : {"Channel", "InstallTime"}) saved.push_back({kProductKey, name, false, {}});
  for (const char* name : {"DisplayName", "DisplayVersion", "DisplayIcon", "InstallLocation", "UninstallString"})
    saved.push_back({kProductUninstallKey, name, false, {}});
  for (SavedValue& v : saved)
    v.existed = platform::RegGetString(RegRoot::LocalMachine, v.key, v.name, &v.value) == ERROR_SUCCESS;
  return saved;
}

// Values that existed get their old text back and the others are deleted. A key is deleted whole
// only if it did not exist before, so a key that existed keeps any values outside the saved set.
void RestoreEntries(const std::vector<SavedValue>& saved, bool productKeyExisted, bool uninstallKeyExisted) {
  for (const SavedValue& v : saved) {
    if (v.existed) platform::RegSetString(RegRoot::LocalMachine, v.key, v.name, v.value);
    else platform::RegDeleteValue(RegRoot::LocalMachine, v.key, v.name);
  }
  if (!productKeyExisted) platform::RegDeleteKey(RegRoot::LocalMachine, kProductKey);
  if (!uninstallKeyExisted) platform::RegDeleteKey(RegRoot::LocalMachine, kProductUninstallKey);
}

// Elapsed seconds with two decimals, for example "1.25 s"; 32 bytes holds any such text.
std::string Seconds(Clock::time_point start) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", std::chrono::duration<double>(Clock::now() - start).count());
  return text;
}

// Writes a whole file through a temporary one, so it is there complete or not at all.
bool WriteWhole(const std::string& path, const std::string& text, std::string* error) {
  // The temporary file sits next to the target, so rename stays on one filesystem and replaces the
  // file in one step.
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << text;
    // A stream that could not be opened also fails to flush, so an unwritable folder is reported
    // here.
    if (!out.flush()) {
      *error = "cannot write " + temp + ": " + std::strerror(errno);
      ::unlink(temp.c_str());
      return false;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Built at call time because DefaultTarget depends on the environment's data folder.
std::string Usage() {
  return "usage: lumora-setup [--target DIR] [--channel NAME] [--no-report] [--quiet]\n"
         "       lumora-setup --uninstall [--target DIR] [--remove-pictures] [--no-report] [--quiet]\n"
         "Installs a per-user copy of Lumora (default " +
         DefaultTarget() +
         ") with its menu entry, icons and registry entries, or removes it.\n"
         "The pictures in the save folder stay unless --remove-pictures is given.\n";
}

// Arguments are read left to right: a later --install or --uninstall overrides an earlier one, and
// a repeated --target keeps the last value.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it. A missing or empty next
    // argument is refused, so "--channel ''" fails.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = a + " needs a value";
        return false;
      }
      *out = args[++i];
      return true;
    };
    if (a == "--uninstall") options->uninstall = true;
    else if (a == "--install") options->uninstall = false;
    else if (a == "--remove-pictures") options->removePictures = true;
    else if (a == "--no-report") options->report = false;
    else if (a == "--quiet") options->quiet = true;
    else if (a == "--target") {
      if (!value(&options->target)) return false;
    } else if (a == "--channel") {
      if (!value(&options->channel)) return false;
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  // Checked after the loop, so "--remove-pictures --uninstall" is accepted in either order.
  if (options->removePictures && !options->uninstall) {
    *error = "--remove-pictures belongs to --uninstall";
    return false;
  }
  return true;
}

std::string DefaultTarget() { return platform::GetKnownFolder(platform::KnownFolder::AppData) + "/lumora/app"; }

// The source is normalised so it compares equal with the target and with the paths CopyTree
// builds.
Setup::Setup(Options options, std::string source) : options_(std::move(options)), source_(Normalise(source)) {
  // Each message is flushed, so it lands in order with stderr text when both go to one file.
  say = [](const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  };
}

// Both quiet and an empty say silence messages; fail in Install writes to stderr regardless.
void Setup::Say(const std::string& text) {
  if (!options_.quiet && say) say(text);
}

// Walks the path one component at a time from the root. Existing folders are passed over, and a
// component that is not a folder stops the walk. Each folder created is appended, so made->dirs
// lists parents before children. With an existing .../share, target .../share/lumora/app records
// ".../lumora" and then ".../lumora/app".
bool Setup::MakeDirs(const std::string& dir, Made* made, std::string* error) {
  fs::path path(dir);
  fs::path current;
  for (const fs::path& part : path) {
    current /= part;
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        *error = "cannot create the folder " + dir + ": " + current.string() + " is not a folder";
        return false;
      }
      continue;
    }
    // Mode 0755 as reduced by the process umask.
    if (::mkdir(current.c_str(), 0755) != 0) {
      *error = "cannot create the folder " + current.string() + ": " + std::strerror(errno);
      return false;
    }
    made->dirs.push_back(current.string());
  }
  return true;
}

// Symlinks are recreated with the same link text rather than followed. Folders are created and
// filled recursively. Other entries are copied with copy_options::none, which fails when `to`
// exists, so an existing entry is reported rather than replaced.
bool Setup::CopyOne(const std::string& from, const std::string& to, Made* made, std::string* error) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(from, ec);
  if (fs::is_symlink(status)) {
    fs::path link = fs::read_symlink(from, ec);
    if (!ec) fs::create_symlink(link, to, ec);
  } else if (fs::is_directory(status)) {
    if (::mkdir(to.c_str(), 0755) != 0) {
      *error = "cannot create the folder " + to + ": " + std::strerror(errno);
      return false;
    }
    // The folder is recorded before its contents, so Undo, working backwards, empties it before
    // removing it.
    made->dirs.push_back(to);
    return CopyTree(from, to, made, error);
  } else {
    // Never over a file that is not ours.
    fs::copy_file(from, to, fs::copy_options::none, ec);
  }
  if (ec) {
    *error = "cannot write " + to + ": " + ErrorText(ec);
    return false;
  }
  // Only a link or file that was actually created is recorded, so Undo never deletes an entry that
  // existed before.
  made->files.push_back(to);
  return true;
}

// Names are sorted so the copy always runs in the same order.
bool Setup::CopyTree(const std::string& from, const std::string& to, Made* made, std::string* error) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) {
    *error = "cannot read " + from + ": " + ErrorText(ec);
    return false;
  }
  std::sort(names.begin(), names.end());
  // Skipping by name applies only directly inside the source; a nested "log" folder is still
  // copied.
  const bool top = from == source_;
  for (const std::string& name : names) {
    const std::string src = from + "/" + name;
    if (top && (Contains(kRuntimeEntries, std::size(kRuntimeEntries), name) ||
                Contains(kNotCopied, std::size(kNotCopied), name)))
      continue;
    // A target inside the source is not copied into itself.
    if (src == target_) continue;
    // The manifest holds one path per line, so a name with a newline would break its "file"/"dir"
    // lines.
    if (name.find('\n') != std::string::npos) continue;
    if (!CopyOne(src, to + "/" + name, made, error)) return false;
  }
  return true;
}

// Copies the template's lines, pointing Exec= and TryExec= at target/lumora; rfind(..., 0) tests
// for a line prefix.
bool Setup::InstallDesktopFiles(const std::string& target, Made* made, std::string* error) {
  const std::string data = platform::GetKnownFolder(platform::KnownFolder::AppData);
  const std::string templatePath = source_ + "/share/applications/lumora.desktop";
  std::ifstream in(templatePath);
  if (!in) {
    *error = "no desktop entry in " + templatePath;
    return false;
  }
  std::ostringstream entry;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Exec=", 0) == 0) line = "Exec=" + DesktopExec(target + "/lumora");
    else if (line.rfind("TryExec=", 0) == 0) line = "TryExec=" + DesktopExec(target + "/lumora");
    entry << line << '\n';
  }
  const std::string applications = data + "/applications";
  if (!MakeDirs(applications, made, error)) return false;
  const std::string desktop = applications + "/lumora.desktop";
  // Recorded so that Undo and the manifest-driven uninstall remove it.
  if (!WriteWhole(desktop, entry.str(), error)) return false;
  made->files.push_back(desktop);

  // Icons of the hicolor theme, size by size.
  const std::string icons = source_ + "/share/icons/hicolor";
  std::error_code ec;
  // If the icon folder is missing, the iterator sets ec and nothing is copied, with no error.
  // Icons are copied with overwrite_existing, unlike the program files.
  for (fs::recursive_directory_iterator it(icons, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string rel = fs::relative(it->path(), icons).string();
    const std::string dest = data + "/icons/hicolor/" + rel;
    // Only the icon folders that MakeDirs creates are recorded, such as icons/hicolor/48x48/apps.
    if (!MakeDirs(fs::path(dest).parent_path().string(), made, error)) return false;
    std::error_code copyError;
    fs::copy_file(it->path(), dest, fs::copy_options::overwrite_existing, copyError);
    if (copyError) {
      *error = "cannot write " + dest + ": " + ErrorText(copyError);
      return false;
    }
    made->files.push_back(dest);
  }
  return true;
}

// Folders are listed before files. Uninstall deletes files as it reads them and folders
// afterwards; the manifest itself is not listed but is removed by name.
bool Setup::WriteManifest(const std::string& target, const Made& made, std::string* error) {
  std::ostringstream text;
  text << "# Made by lumora-setup; the uninstaller removes what is listed here.\n";
  for (const std::string& d : made.dirs) text << "dir " << d << '\n';
  for (const std::string& f : made.files) text << "file " << f << '\n';
  return WriteWhole(target + "/" + kManifestName, text.str(), error);
}

// Files go first, newest first, then folders from the last created back, so each rmdir sees an
// emptied folder. A folder still holding something fails rmdir and stays.
void Setup::Undo(const Made& made) {
  for (auto it = made.files.rbegin(); it != made.files.rend(); ++it) ::unlink(it->c_str());
  for (auto it = made.dirs.rbegin(); it != made.dirs.rend(); ++it) ::rmdir(it->c_str());
}

void Setup::StopClient(const std::string& dir) {
  std::error_code ec;
  // The trailing '/' keeps "/a/app" from matching programs in "/a/app2".
  const std::string prefix = fs::weakly_canonical(dir, ec).string() + "/";
  std::vector<platform::ProcessId> running;
  for (const platform::ProcessInfo& p : platform::ListProcesses()) {
    if (p.pid == ::getpid() || p.exePath.rfind(prefix, 0) != 0) continue;
    // Only the product's programs; the statistics tool is left to finish.
    if (p.exeName == "Statistics") continue;
    running.push_back(p.pid);
  }
  if (running.empty()) return;
  Say("stopping the running Lumora programs");
  // All processes get SIGTERM at once and share one 3-second deadline. If the first takes 2.5 s,
  // the second has 0.5 s before SIGKILL.
  for (platform::ProcessId pid : running) ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  for (platform::ProcessId pid : running) {
    while (platform::IsProcessAlive(pid) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (platform::IsProcessAlive(pid)) ::kill(pid, SIGKILL);
  }
}

// True only when the tool started and ended within the wait. The parameters go as one unindented
// JSON argument, and the tool runs with dir as its working folder.
bool Setup::Report(const std::string& dir, bool install, bool wait) {
  if (!options_.report) return false;
  const std::string tool = dir + "/Statistics";
  if (::access(tool.c_str(), X_OK) != 0) {
    Say("no statistics tool in " + dir + "; the " + (install ? "install" : "uninstall") + " is not reported");
    return false;
  }
  Json::Value params(Json::objectValue);
  params["result"] = install ? 1 : 0;
  params["softType"] = kSoftType;
  params["softRegName"] = "lumora";
  params["sotfUninstallRegName"] = "lumoraSetup";
  params["serviceUrl"] = platform::ServiceBaseUrl(platform::Service::Statistics);
  if (!install) params["reason"] = "";
  Json::Value root(Json::objectValue);
  root["action"] = install ? "install" : "uninstall";
  root["intialize"] = params;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string json = Json::writeString(writer, root);
  platform::ProcessId pid = platform::StartProgram(tool, {json}, dir);
  if (pid <= 0) {
    Say("cannot start " + tool + ": " + std::strerror(errno));
    return false;
  }
  // The tool gives its report at most ten seconds; an install does not wait
  // that long, an uninstall must, because it removes the tool afterwards.
  if (!platform::WaitProcess(pid, wait ? 12000 : 3000)) {
    Say("the statistics server did not answer yet; the report is left to finish on its own");
    return false;
  }
  return true;
}

int Setup::Install() {
  const auto start = Clock::now();
  const std::string target = Normalise(options_.target.empty() ? DefaultTarget() : options_.target);
  // Set before CopyTree, which skips a target lying inside the source.
  target_ = target;
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "lumora-setup: %s\nlumora-setup: nothing was installed\n", why.c_str());
    return 1;
  };
  // Both files must be readable in the source, or nothing is touched.
  for (const char* needed : {"lumora", "libLumoraBus.so"}) {
    if (::access((source_ + "/" + needed).c_str(), R_OK) != 0)
      return fail(source_ + " is not a Lumora program directory (no " + needed + ")");
  }
  // A channel set before (also by the copy replaced below) stays.
  std::string channel = options_.channel;
  // Read before the earlier copy's uninstall below, which deletes the product key when that copy
  // owns the entries.
  if (channel.empty()) platform::RegGetString(RegRoot::LocalMachine, kProductKey, "Channel", &channel);
  struct stat st {};
  // A manifest marks an earlier install. It is removed by a nested Setup running in uninstall
  // mode, without a report, that shares the same message sink.
  if (::stat((target + "/" + kManifestName).c_str(), &st) == 0) {
    Say("replacing the copy in " + target);
    Options quiet = options_;
    quiet.uninstall = true;
    quiet.report = false;
    quiet.target = target;
    Setup old(quiet, source_);
    old.say = say;
    if (old.Uninstall() != 0) return fail("cannot remove the earlier copy in " + target);
  }

  Made made;
  std::string error;
  Say("installing Lumora " + std::string(ProductVersion()) + " into " + target);
  if (!MakeDirs(target, &made, &error)) return fail(error);
  // Checked after MakeDirs because a folder that already existed may still be read-only.
  if (::access(target.c_str(), W_OK) != 0) {
    Undo(made);
    return fail("the folder " + target + " is not writable");
  }
  // Installing into the source folder itself copies nothing; only the desktop files, registry
  // entries and manifest are written.
  const bool inPlace = target == source_;
  if (!inPlace && !CopyTree(source_, target, &made, &error)) {
    Undo(made);
    return fail(error);
  }
  if (!InstallDesktopFiles(target, &made, &error)) {
    Undo(made);
    return fail(error);
  }

  // Key existence is taken before writing, so a failed write can delete keys it created.
  const bool productKeyExisted = platform::RegKeyExists(RegRoot::LocalMachine, kProductKey);
  const bool uninstallKeyExisted = platform::RegKeyExists(RegRoot::LocalMachine, kProductUninstallKey);
  const std::vector<SavedValue> saved = SaveEntries();
  InstallEntries entries;
  entries.programDir = target;
  if (!channel.empty()) entries.channel = channel;
  // The registry is written before the manifest; if either step fails, both the registry and the
  // files are rolled back.
  if (!WriteInstallEntries(entries, false, &error) || !WriteManifest(target, made, &error)) {
    RestoreEntries(saved, productKeyExisted, uninstallKeyExisted);
    Undo(made);
    return fail(error);
  }
  Say("installed " + std::to_string(made.files.size()) + " files in " + Seconds(start));
  // The report's result is ignored; the install has succeeded either way.
  Report(target, true, false);
  Say("start it from the menu (Lumora) or with " + target + "/lumora; remove it with " + UninstallCommand(target));
  return 0;
}

// The given target comes first. Next is this program's own folder if it holds a manifest, as when
// the installed copy runs. Last is the registry's UninstallString; the result is empty when none
// applies.
std::string Setup::FindInstalled() {
  if (!options_.target.empty()) return Normalise(options_.target);
  struct stat st {};
  if (::stat((source_ + "/" + kManifestName).c_str(), &st) == 0) return source_;
  return InstalledDirectoryFromRegistry();
}

// savepath comes from the user settings file, then from config.ini in the program folder, then
// defaults to the data folder's "lumora". Only the listed picture folders are removed, and errors
// are ignored.
std::string Setup::RemovePictures(const std::string& dir) {
  // The user's settings; an earlier version kept them in the program folder.
  std::string save = platform::IniGetString(platform::UserSettingsFile(), "config", "savepath",
                                            platform::IniGetString(dir + "/config.ini", "config", "savepath", ""));
  if (save.empty()) save = platform::GetKnownFolder(platform::KnownFolder::AppData) + "/lumora";
  std::error_code ec;
  for (const char* name : kPictureFolders) fs::remove_all(save + "/" + name, ec);
  Say("removed the pictures in " + save);
  return save;
}

int Setup::Uninstall() {
  const auto start = Clock::now();
  const std::string dir = FindInstalled();
  const std::string registered = InstalledDirectoryFromRegistry();
  // The keys are deleted only when they name this folder, so another install's entries stay.
  const bool ownsEntries = !registered.empty() && Normalise(registered) == dir;
  // With no folder the stream opens "" and fails; together with !ownsEntries, that means nothing
  // to remove.
  std::ifstream manifest(dir.empty() ? std::string() : dir + "/" + kManifestName);
  if (!manifest && !ownsEntries) {
    Say("Lumora is not installed" + (dir.empty() ? std::string() : " in " + dir) + "; nothing to remove");
    return 0;
  }
  Say("removing Lumora from " + dir);
  // Programs are stopped before their files are deleted.
  StopClient(dir);
  // Reported while the keys the tool reads (the install time) still exist.
  Report(dir, false, true);
  const std::string saveFolder = options_.removePictures ? RemovePictures(dir) : std::string();

  size_t removed = 0;
  std::vector<std::string> dirs;
  for (std::string line; std::getline(manifest, line);) {
    // c_str() + 5 skips "file "; each successful unlink adds one to the count.
    if (line.rfind("file ", 0) == 0) removed += ::unlink(line.c_str() + 5) == 0;
    else if (line.rfind("dir ", 0) == 0) dirs.push_back(line.substr(4));
  }
  if (manifest.is_open()) {
    std::error_code ec;
    for (const char* name : kRuntimeEntries) fs::remove_all(dir + "/" + name, ec);
    ::unlink((dir + "/" + kManifestName).c_str());
    // Deepest first; a folder that still holds something of the user's stays.
    std::sort(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) { return a > b; });
    for (const std::string& d : dirs) ::rmdir(d.c_str());
  }

  if (ownsEntries) {
    platform::RegDeleteKey(RegRoot::LocalMachine, kProductKey);
    platform::RegDeleteKey(RegRoot::LocalMachine, kProductUninstallKey);
  }
  std::string autorun;
  // Deleted only when the auto-start command names a file in this folder.
  if (platform::RegGetString(RegRoot::CurrentUser, platform::kRunKey, kAutoRunValue, &autorun) == ERROR_SUCCESS &&
      autorun.find(dir + "/") != std::string::npos)
    platform::RegDeleteValue(RegRoot::CurrentUser, platform::kRunKey, kAutoRunValue);
  if (!saveFolder.empty()) ::rmdir(saveFolder.c_str());  // only when nothing else is left in it
  Say("removed " + std::to_string(removed) + " files in " + Seconds(start));
  return 0;
}

}  // namespace lumora::setup
