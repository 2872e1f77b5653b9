/*
 * Parses and edits paths purely as text, without touching the file system, and accepts drive
 * prefixes such as "C:" and "//server/share" roots. Helpers find the root length, the last
 * separator, the file name's start and the extension's dot. Most public queries build on those
 * positions after CheckPath rejects blank input or illegal characters. ReplacePart splits a path
 * into drive, folder, name and extension, swaps one piece and joins them.
 */
#include "framework/io/path.h"

#include <cwctype>

#include "framework/pattern/ierror.h"
#include "framework/string.h"

namespace System {
namespace IO {

namespace {

bool HasDrive(std::wstring_view path) {
  // path[0] < 128 keeps the drive letter to ASCII, so a non-Latin letter before ':' is not a
  // drive.
  return path.size() >= 2 && path[1] == L':' && path[0] < 128 && std::iswalpha(static_cast<wint_t>(path[0]));
}

// Length of the root part: "/" 1, "X:" 2, "X:/" 3, "//server/share" up to the share's end.
std::size_t RootLength(std::wstring_view path) {
  if (path.size() >= 2 && Path::IsSeparator(path[0]) && Path::IsSeparator(path[1])) {
    // For "//srv/share/x" the scan stops at the second separator after the prefix, giving 11, the
    // length of "//srv/share"; with no such separator the whole string is the root.
    std::size_t i = 2;
    int parts = 0;
    while (i < path.size()) {
      if (Path::IsSeparator(path[i]) && ++parts == 2) break;
      ++i;
    }
    return i;
  }
  if (!path.empty() && Path::IsSeparator(path[0])) return 1;
  if (HasDrive(path)) return path.size() >= 3 && Path::IsSeparator(path[2]) ? 3 : 2;
  return 0;
}

std::size_t LastSeparator(std::wstring_view path) {
  for (std::size_t i = path.size(); i-- > 0;) {
    if (Path::IsSeparator(path[i])) return i;
  }
  return std::wstring_view::npos;
}

// Start of the file name: after the last separator or the drive colon.
std::size_t NameStart(std::wstring_view path) {
  const std::size_t sep = LastSeparator(path);
  if (sep != std::wstring_view::npos) return sep + 1;
  // With no separator, "C:a.txt" yields 2, so the drive stays out of the name.
  return HasDrive(path) ? 2 : 0;
}

// Position of the extension's dot inside the file name, or npos.
std::size_t ExtensionDot(std::wstring_view path) {
  const std::size_t start = NameStart(path);
  const std::size_t dot = path.rfind(L'.');
  // A dot in a folder, as in "d.x/file", lies before the name start and is ignored.
  if (dot == std::wstring_view::npos || dot < start) return std::wstring_view::npos;
  return dot;
}

}  // namespace

bool Path::IsIllegalPathChar(wchar_t c) {
  // c >= 0 matters where wchar_t is signed. Control characters 0 to 31 and the characters " < > |
  // are rejected.
  return (c >= 0 && c < 32) || c == L'"' || c == L'<' || c == L'>' || c == L'|';
}

bool Path::IsInvalidFileNameChar(wchar_t c) {
  return IsIllegalPathChar(c) || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?';
}

bool Path::HasIllegalCharacters(std::wstring_view path) {
  for (wchar_t c : path) {
    if (IsIllegalPathChar(c)) return true;
  }
  return false;
}

bool Path::HasInvalidFileNameChars(std::wstring_view name) {
  for (wchar_t c : name) {
    if (IsInvalidFileNameChar(c)) return true;
  }
  return false;
}

bool Path::CheckPath(std::wstring_view path, Pattern::IError* error) {
  const wchar_t* text = nullptr;
  if (String::IsEmptyOrWhiteSpace(path)) {
    text = L"!String::IsEmptyOrWhiteSpace(path)";
  } else if (HasIllegalCharacters(path)) {
    text = L"!HasIllegalCharacters(path)";
  }
  // Error is only set on failure and never reset here.
  if (text == nullptr) return true;
  if (error) error->SetError(Pattern::IError::kInvalidParameter, text);
  return false;
}

bool Path::IsPathRooted(std::wstring_view path) { return RootLength(path) > 0; }

std::wstring Path::Combine(std::wstring_view a, std::wstring_view b, Pattern::IError* error) {
  if (a.empty()) return CheckPath(b, error) ? std::wstring(b) : std::wstring();
  if (!CheckPath(a, error)) return std::wstring();
  if (b.empty()) return std::wstring(a);
  if (!CheckPath(b, error)) return std::wstring();
  if (IsPathRooted(b)) return std::wstring(b);
  std::wstring out(a);
  // No separator follows a bare drive, so "C:" and "x" give "C:x"; a rooted b has already replaced
  // a entirely.
  if (!IsSeparator(out.back()) && !(out.size() == 2 && HasDrive(out))) out += DirectorySeparatorChar;
  out.append(b);
  return out;
}

std::wstring Path::GetDirectoryName(std::wstring_view path, Pattern::IError* error) {
  if (!CheckPath(path, error)) return std::wstring();
  const std::size_t root = RootLength(path);
  const std::size_t sep = LastSeparator(path);
  // Traces: "/" gives empty and "/a" gives "/". "a/b//c" gives "a/b" once trailing separators are
  // trimmed, and "a" gives empty.
  if (sep == std::wstring_view::npos || path.size() <= root) return std::wstring();
  if (sep < root) return std::wstring(path.substr(0, root));
  std::size_t end = sep;
  while (end > root && IsSeparator(path[end - 1])) --end;
  return std::wstring(path.substr(0, end > root ? end : root));
}

std::wstring Path::GetFileName(std::wstring_view path, Pattern::IError* error) {
  if (!CheckPath(path, error)) return std::wstring();
  return std::wstring(path.substr(NameStart(path)));
}

std::wstring Path::GetFileNameWithoutExtension(std::wstring_view path, Pattern::IError* error) {
  if (!CheckPath(path, error)) return std::wstring();
  const std::size_t start = NameStart(path);
  const std::size_t dot = ExtensionDot(path);
  return std::wstring(path.substr(start, dot == std::wstring_view::npos ? std::wstring_view::npos : dot - start));
}

std::wstring Path::GetExtension(std::wstring_view path, Pattern::IError* error) {
  if (!CheckPath(path, error)) return std::wstring();
  const std::size_t dot = ExtensionDot(path);
  // A trailing dot counts as no extension; otherwise the dot is kept, so "a.tar.gz" gives ".gz".
  if (dot == std::wstring_view::npos || dot + 1 == path.size()) return std::wstring();
  return std::wstring(path.substr(dot));
}

std::wstring Path::GetPathRoot(std::wstring_view path, Pattern::IError* error) {
  if (!CheckPath(path, error)) return std::wstring();
  return std::wstring(path.substr(0, RootLength(path)));
}

std::wstring Path::ChangeExtension(std::wstring_view path, std::wstring_view extension, Pattern::IError* error) {
  if (!CheckPath(path, error)) return std::wstring();
  const std::size_t dot = ExtensionDot(path);
  // With no extension, substr(0, npos) keeps the whole path. For "a.txt", an empty extension gives
  // "a" and "log" gives "a.log".
  std::wstring out(path.substr(0, dot));
  if (!extension.empty()) {
    if (extension[0] != L'.') out += L'.';
    out.append(extension);
  }
  return out;
}

void Path::Split(std::wstring_view path, std::wstring* drive, std::wstring* folder, std::wstring* name,
                 std::wstring* extension) {
  // Unvalidated: "C:/d/f.txt" splits into "C:", "/d/", "f" and ".txt", so the folder keeps its
  // trailing separator and the extension its dot.
  const std::size_t driveEnd = HasDrive(path) ? 2 : 0;
  const std::size_t nameStart = NameStart(path);
  const std::size_t dot = ExtensionDot(path);
  const std::size_t nameEnd = dot == std::wstring_view::npos ? path.size() : dot;
  if (drive) drive->assign(path.substr(0, driveEnd));
  if (folder) folder->assign(path.substr(driveEnd, nameStart - driveEnd));
  if (name) name->assign(path.substr(nameStart, nameEnd - nameStart));
  if (extension) extension->assign(path.substr(nameEnd));
}

std::wstring Path::ReplacePart(std::wstring_view path, int part, std::wstring_view text, Pattern::IError* error) {
  if (error) error->Reset();
  if (!CheckPath(path, error)) return std::wstring();
  // The replacement text is checked for illegal path characters too, using the same message as the
  // path check.
  if (HasIllegalCharacters(text)) {
    if (error) error->SetError(Pattern::IError::kInvalidParameter, L"!HasIllegalCharacters(path)");
    return std::wstring();
  }
  std::wstring drive, folder, name, ext;
  Split(path, &drive, &folder, &name, &ext);
  switch (part) {
    case Drive:
      drive.assign(text);
      if (!drive.empty() && drive.back() != L':') drive += L':';
      break;
    case Folder:
      folder.assign(text);
      if (!folder.empty() && !IsSeparator(folder.back())) {
        // A folder written only with backslashes is closed with a backslash; any other gets
        // DirectorySeparatorChar.
        const bool windowsStyle = folder.find(L'\\') != std::wstring::npos && folder.find(L'/') == std::wstring::npos;
        folder += windowsStyle ? L'\\' : DirectorySeparatorChar;
      }
      break;
    case FileName: name.assign(text); break;
    case Extension: ext.assign(text); break;
    case FileNameAndExtension: {
      // Split at the last dot: "b.tar.gz" becomes name "b.tar" and extension ".gz". With no dot
      // the extension is cleared.
      const std::size_t dot = text.rfind(L'.');
      name.assign(text.substr(0, dot));
      ext = dot == std::wstring_view::npos ? std::wstring() : std::wstring(text.substr(dot));
      break;
    }
    default:
      if (error) error->SetError(Pattern::IError::kInvalidParameter, L"invalid argument of 'part'");
      return std::wstring();
  }
  std::wstring out = drive + folder + name;
  if (!ext.empty()) {
    if (ext[0] != L'.') out += L'.';
    out += ext;
  }
  // The limit applies to the joined result, after any added colon, dot or separator.
  if (out.size() > kMaxPath) {
    if (error) error->SetError(Pattern::IError::kInvalidParameter, L"path too long");
    return std::wstring();
  }
  return out;
}

}  // namespace IO
}  // namespace System
