// Path text helpers. Both '/' and '\' separate parts when a path is read;
// built paths use '/'. A "X:" drive prefix is recognised so that paths
// written for Windows split the same way.
//
// Every operation checks its argument first: empty or blank text fails with
// "!String::IsEmptyOrWhiteSpace(path)", a path with an illegal character with
// "!HasIllegalCharacters(path)" (code 87 in `error` when one is given); the
// result is then empty.
#pragma once
#include <string>
#include <string_view>

namespace System {
namespace Pattern {
class IError;
}
namespace IO {

class Path {
 public:
  static constexpr wchar_t DirectorySeparatorChar = L'/';
  static constexpr wchar_t AltDirectorySeparatorChar = L'\\';
  // Longest path ReplacePart builds (PATH_MAX without the terminator).
  static constexpr std::size_t kMaxPath = 4095;

  enum Part { Drive = 1, Folder = 2, FileName = 4, Extension = 8, FileNameAndExtension = 12 };

  static bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
  // Code points 0 to 31, double quote, '<', '>', '|'.
  static bool IsIllegalPathChar(wchar_t c);
  // Backslash, '/', ':', '*', '?', double quote, '<', '>', '|' (and 0 to 31).
  static bool IsInvalidFileNameChar(wchar_t c);
  static bool HasIllegalCharacters(std::wstring_view path);
  static bool HasInvalidFileNameChars(std::wstring_view name);
  // The argument check every operation starts with.
  static bool CheckPath(std::wstring_view path, Pattern::IError* error);

  // b when it is rooted, else a + '/' + b (no doubled separator).
  static std::wstring Combine(std::wstring_view a, std::wstring_view b, Pattern::IError* error = nullptr);
  // Everything before the last separator; "/" for a file in the root; empty for a root or a bare name.
  static std::wstring GetDirectoryName(std::wstring_view path, Pattern::IError* error = nullptr);
  static std::wstring GetFileName(std::wstring_view path, Pattern::IError* error = nullptr);
  static std::wstring GetFileNameWithoutExtension(std::wstring_view path, Pattern::IError* error = nullptr);
  // The extension with its dot, or empty.
  static std::wstring GetExtension(std::wstring_view path, Pattern::IError* error = nullptr);
  // "/" for an absolute path, "X:" or "X:\" for a drive path, "\\server\share" for UNC, else empty.
  static std::wstring GetPathRoot(std::wstring_view path, Pattern::IError* error = nullptr);
  static bool IsPathRooted(std::wstring_view path);
  // Replaces the extension (with or without its dot); an empty one removes it.
  static std::wstring ChangeExtension(std::wstring_view path, std::wstring_view extension,
                                      Pattern::IError* error = nullptr);

  // Splits into drive ("X:" or empty), folder (with its final separator),
  // file name and extension (with its dot).
  static void Split(std::wstring_view path, std::wstring* drive, std::wstring* folder, std::wstring* name,
                    std::wstring* extension);
  // Replaces one part: Drive, Folder (a separator is added when missing),
  // FileName, Extension, or FileNameAndExtension (from a full file name).
  // Another part fails with "invalid argument of 'part'".
  static std::wstring ReplacePart(std::wstring_view path, int part, std::wstring_view text,
                                  Pattern::IError* error = nullptr);
};

}  // namespace IO
}  // namespace System
