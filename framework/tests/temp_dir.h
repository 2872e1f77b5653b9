// A scratch directory for one test, removed with everything in it afterwards.
#pragma once
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::wstring wpath() const;
  // path() + "/" + name
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::wstring WFile(const std::string& name) const;

 private:
  std::string path_;
};

// Whole file contents, or "" when missing.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
