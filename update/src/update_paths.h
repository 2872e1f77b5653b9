// Folders of the update engine and the path macros ("${NAME}") that update
// answers and packages use.
#pragma once
#include <string>

namespace update {

// Directory of the host program, without a trailing '/'.
std::string ProgramDir();
// Lets in-process tests run the engine in a folder of their own ("" = off);
// unless SetStateDirForTesting says otherwise, the working files go there too.
void SetProgramDirForTesting(const std::string& dir);
// Where the engine keeps its working files and its log: $XDG_STATE_HOME/lumora,
// which may be on another file system than the program directory.
std::string StateDir();
void SetStateDirForTesting(const std::string& dir);

std::string UpdateDir();    // <state>/update
std::string DownloadDir();  // <state>/update/download

// Whether the package manager owns the program directory: the engine then
// installs nothing there (the system's package manager updates it).
bool ProgramDirIsPackageManaged();

// Replaces the known macros; unknown ones stay in the text. Backslashes of
// the Windows-written texts are not touched here (see NormalizeSeparators).
std::string ExpandMacros(const std::string& text);
std::string NormalizeSeparators(std::string path);

// A product path from an answer or a package: macros expanded, '\' turned
// into '/'. A path that a macro made absolute stays as it is; anything else
// is taken relative to the program directory (leading separators removed).
std::string ResolveProductPath(const std::string& raw, bool expandMacros = true);
// A file named by a package's manifest: "update/..." is a file the package
// brought, in the update folder (wherever that is); anything else is a
// product path as above.
std::string ResolvePackagePath(const std::string& raw);

// Whether a target folder (and file name) from an answer may be used: no
// ".." step, only macros this system knows ("${INSTDIR}", ...), and no
// absolute path ("/...", "\\...", "C:...") except one a macro begins.
bool IsSafeTargetPath(const std::string& raw);

// True when a step of the path ('/' or '\\' separated) is "..".
bool HasParentStep(const std::string& path);
// The path with "." steps and doubled separators removed (no file access).
std::string LexicalPath(const std::string& path);

std::string JoinPath(const std::string& dir, const std::string& name);
std::string ParentDir(const std::string& path);

// "os" of the query: kernel "major.minor".
std::string OsVersionText();
// Name of the system for the log ("Debian GNU/Linux 12 (bookworm)").
std::string DescribeSystem();

}  // namespace update
