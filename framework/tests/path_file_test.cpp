/*
 * Tests static path helpers on slash and backslash forms, including drive letters and UNC shares.
 * It also covers their argument checks, path combining, replacing one part of a path, and file and
 * directory operations inside a temporary directory. Path functions signal bad input by returning
 * an empty string and setting code 87 with the failed check's text in IError. File operations
 * return a bool and leave codes such as 2 for a missing file or 80 for an existing target.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/io/file.h"
#include "framework/io/path.h"
#include "framework/pattern/ierror.h"
#include "temp_dir.h"

using System::IO::Directory;
using System::IO::File;
using System::IO::Path;
using System::Pattern::IError;

namespace {

// Both separators are recognized in every string. A trailing separator leaves an empty file name,
// and a trailing dot gives an empty extension. A leading-dot name is all extension with an empty
// stem, and the root is "/", a drive with its backslash, or the server and share.
TEST(Path, PartsOfAPath) {
  struct Case {
    std::wstring path;
    std::wstring directory, fileName, withoutExtension, extension, root;
  } cases[] = {
      {L"/opt/lumora/Upgrade", L"/opt/lumora", L"Upgrade", L"Upgrade", L"", L"/"},
      {L"/opt/lumora/configure.xml", L"/opt/lumora", L"configure.xml", L"configure", L".xml", L"/"},
      {L"/a.b/c", L"/a.b", L"c", L"c", L"", L"/"},
      {L"/file.tar.gz", L"/", L"file.tar.gz", L"file.tar", L".gz", L"/"},
      {L"/", L"", L"", L"", L"", L"/"},
      {L"relative/dir/", L"relative/dir", L"", L"", L"", L""},
      {L"name.", L"", L"name.", L"name", L"", L""},
      {L".hidden", L"", L".hidden", L"", L".hidden", L""},
      {L"C:\\Program Files\\lumora\\Upgrade.exe", L"C:\\Program Files\\lumora", L"Upgrade.exe", L"Upgrade", L".exe",
       L"C:\\"},
      {L"C:\\a.exe", L"C:\\", L"a.exe", L"a", L".exe", L"C:\\"},
      {L"mixed\\sep/file.txt", L"mixed\\sep", L"file.txt", L"file", L".txt", L""},
      {L"\\\\server\\share\\x.ini", L"\\\\server\\share", L"x.ini", L"x", L".ini", L"\\\\server\\share"},
  };
  for (const Case& c : cases) {
    IError error;
    // Only GetDirectoryName is handed the IError here, and the path length identifies the failing
    // row.
    EXPECT_EQ(Path::GetDirectoryName(c.path, &error), c.directory) << c.path.size();
    EXPECT_EQ(Path::GetFileName(c.path), c.fileName);
    EXPECT_EQ(Path::GetFileNameWithoutExtension(c.path), c.withoutExtension);
    EXPECT_EQ(Path::GetExtension(c.path), c.extension);
    EXPECT_EQ(Path::GetPathRoot(c.path), c.root);
    EXPECT_EQ(error.Code(), 0);
  }
}

TEST(Path, BadArgumentsFailWithTheirCheckText) {
  // The explicit length 3 keeps the embedded NUL; a bare literal would stop at it.
  const std::wstring withNul(L"a\0b", 3);
  struct Case {
    std::wstring path;
    std::wstring text;
  } cases[] = {
      {L"", L"!String::IsEmptyOrWhiteSpace(path)"},
      {L"  \t", L"!String::IsEmptyOrWhiteSpace(path)"},
      {L"a\"b", L"!HasIllegalCharacters(path)"},
      {L"a<b", L"!HasIllegalCharacters(path)"},
      {L"a>b", L"!HasIllegalCharacters(path)"},
      {L"a|b", L"!HasIllegalCharacters(path)"},
      {L"a\tb", L"!HasIllegalCharacters(path)"},
      {withNul, L"!HasIllegalCharacters(path)"},
      {std::wstring(L"x") + wchar_t(31), L"!HasIllegalCharacters(path)"},
  };
  // All five operations run the same checks, empty or whitespace first and then illegal
  // characters: quote, angle brackets, bar and controls below 32, including tab and NUL.
  const std::function<std::wstring(const std::wstring&, IError*)> operations[] = {
      [](const std::wstring& p, IError* e) { return Path::GetDirectoryName(p, e); },
      [](const std::wstring& p, IError* e) { return Path::GetFileName(p, e); },
      [](const std::wstring& p, IError* e) { return Path::GetExtension(p, e); },
      [](const std::wstring& p, IError* e) { return Path::GetPathRoot(p, e); },
      [](const std::wstring& p, IError* e) { return Path::ReplacePart(p, Path::Extension, L".x", e); },
  };
  for (const Case& c : cases) {
    for (const auto& op : operations) {
      IError error;
      // Rejected input always yields an empty string, never a partial result.
      EXPECT_EQ(op(c.path, &error), L"");
      EXPECT_EQ(error.Code(), 87);
      EXPECT_EQ(error.Message(), c.text);
    }
  }
  // '*', '?' and ':' are allowed in paths but not in file names.
  EXPECT_FALSE(Path::HasIllegalCharacters(L"/a*b?c:d"));
  // File names additionally reject both separators, the colon and the wildcards.
  for (wchar_t c : std::wstring(L"\\/:*?\"<>|")) EXPECT_TRUE(Path::IsInvalidFileNameChar(c)) << int(c);
  EXPECT_FALSE(Path::HasInvalidFileNameChars(L"file name.txt"));
}

// Combine returns the second path as it is when it is rooted, returns the non-empty side when one
// side is empty, and adds a separator only when the first part lacks one. After a bare drive
// nothing is added, so "C:" and "x" give "C:x".
TEST(Path, Combine) {
  struct Case {
    std::wstring a, b, want;
  } cases[] = {
      {L"/opt/lumora", L"configure.xml", L"/opt/lumora/configure.xml"},
      {L"/opt/lumora/", L"log/Operation.log", L"/opt/lumora/log/Operation.log"},
      {L"/opt", L"/etc/passwd", L"/etc/passwd"},
      {L"", L"x", L"x"},
      {L"dir", L"", L"dir"},
      {L"C:", L"x", L"C:x"},
      {L"C:\\dir\\", L"x", L"C:\\dir\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Path::Combine(c.a, c.b), c.want);
  IError error;
  // Illegal characters in either argument make Combine return empty with the same check text.
  EXPECT_EQ(Path::Combine(L"/base", L"a|b", &error), L"");
  EXPECT_EQ(error.Message(), L"!HasIllegalCharacters(path)");
  EXPECT_EQ(Path::Combine(L"<base>", L"a", &error), L"");
  EXPECT_EQ(error.Message(), L"!HasIllegalCharacters(path)");
}

// An extension is accepted with or without its dot, and an empty one removes the dot too. A new
// folder may end with a separator, an empty drive drops the letter and colon, and a path without
// an extension gains one.
TEST(Path, ReplacePart) {
  struct Case {
    std::wstring path;
    int part;
    std::wstring text;
    std::wstring want;
  } cases[] = {
      {L"/opt/lumora/Upgrade.log", Path::FileName, L"Statistics", L"/opt/lumora/Statistics.log"},
      {L"/opt/lumora/Upgrade.log", Path::Extension, L".txt", L"/opt/lumora/Upgrade.txt"},
      {L"/opt/lumora/Upgrade.log", Path::Extension, L"txt", L"/opt/lumora/Upgrade.txt"},
      {L"/opt/lumora/Upgrade.log", Path::Extension, L"", L"/opt/lumora/Upgrade"},
      {L"/opt/lumora/Upgrade.log", Path::FileNameAndExtension, L"configure.xml", L"/opt/lumora/configure.xml"},
      {L"/opt/lumora/Upgrade.log", Path::FileNameAndExtension, L"README", L"/opt/lumora/README"},
      {L"/opt/lumora/Upgrade.log", Path::Folder, L"/var/log", L"/var/log/Upgrade.log"},
      {L"/opt/lumora/Upgrade.log", Path::Folder, L"/var/log/", L"/var/log/Upgrade.log"},
      {L"C:\\app\\Upgrade.exe", Path::Drive, L"D", L"D:\\app\\Upgrade.exe"},
      {L"C:\\app\\Upgrade.exe", Path::Drive, L"", L"\\app\\Upgrade.exe"},
      {L"C:\\app\\Upgrade.exe", Path::Folder, L"\\other", L"C:\\other\\Upgrade.exe"},
      {L"plain", Path::Extension, L".g", L"plain.g"},
  };
  for (const Case& c : cases) {
    IError error;
    EXPECT_EQ(Path::ReplacePart(c.path, c.part, c.text, &error), c.want);
    EXPECT_EQ(error.Code(), 0) << error.MessageUtf8();
  }
  // None of these values names a single part, so each is rejected with the 'part' text and an
  // empty result.
  for (int part : {0, 3, 5, 16, -1}) {
    IError error;
    EXPECT_EQ(Path::ReplacePart(L"/a/b.c", part, L"x", &error), L"");
    EXPECT_EQ(error.Message(), L"invalid argument of 'part'");
  }
  IError error;
  // A 5000-character file name makes the replacement fail with a nonzero code and an empty result.
  EXPECT_EQ(Path::ReplacePart(L"/a/b.c", Path::FileName, std::wstring(5000, L'n'), &error), L"");
  EXPECT_NE(error.Code(), 0);
}

TEST(FileAndDirectory, CopyReadDelete) {
  TempDir dir;
  const std::wstring source = dir.WFile("source.txt");
  const std::wstring target = dir.WFile("sub/target.txt");
  IError error;
  EXPECT_FALSE(File::Exists(source));
  // Copying a missing source fails with code 2 and the text of the failed existence check.
  EXPECT_FALSE(File::Copy(source, dir.WFile("x"), false, &error));
  EXPECT_EQ(error.Code(), 2);
  EXPECT_EQ(error.Message(), L"\"source file is not exist\" && Exists(sourceFileName)");

  ASSERT_TRUE(File::WriteAllText(source, L"内容 text", &error));
  EXPECT_TRUE(File::Exists(source));
  EXPECT_FALSE(Directory::Exists(source));
  // CreateDirectory also creates the missing intermediate "sub" directory.
  ASSERT_TRUE(Directory::CreateDirectory(dir.WFile("sub/deeper"), &error));
  EXPECT_TRUE(Directory::Exists(dir.WFile("sub")));
  ASSERT_TRUE(File::Copy(source, target, false, &error)) << error.MessageUtf8();
  // Copy without overwrite refuses an existing target with code 80; passing true replaces it.
  EXPECT_FALSE(File::Copy(source, target, false, &error));
  EXPECT_EQ(error.Code(), 80);
  EXPECT_TRUE(File::Copy(source, target, true, &error));
  std::wstring text;
  ASSERT_TRUE(File::ReadAllText(target, &text, &error));
  EXPECT_EQ(text, L"内容 text");
  // The text is stored as UTF-8: the two Chinese characters take 3 bytes each, plus 5 for " text",
  // making 11 bytes.
  EXPECT_EQ(File::GetSize(target), 11);
  // GetFiles returns full paths of files only, while the deeper directory appears only in
  // GetDirectories.
  EXPECT_EQ(Directory::GetFiles(dir.WFile("sub")), std::vector<std::wstring>{target});
  EXPECT_EQ(Directory::GetDirectories(dir.WFile("sub")), std::vector<std::wstring>{dir.WFile("sub/deeper")});

  EXPECT_TRUE(File::Delete(target, &error));
  EXPECT_FALSE(File::Exists(target));
  // Deleting a file that is already gone still counts as success, but reading it fails with code
  // 2.
  EXPECT_TRUE(File::Delete(target, &error));  // already gone
  EXPECT_FALSE(File::ReadAllText(target, &text, &error));
  EXPECT_EQ(error.Code(), 2);
  // The true argument deletes the directory together with its contents.
  EXPECT_TRUE(Directory::Delete(dir.WFile("sub"), true, &error));
  EXPECT_FALSE(Directory::Exists(dir.WFile("sub")));

  // A directory cannot be created where a file stands.
  EXPECT_FALSE(Directory::CreateDirectory(source + L"/child", &error));
  EXPECT_NE(error.Code(), 0);
}

}  // namespace
