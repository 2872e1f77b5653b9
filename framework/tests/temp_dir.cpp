/*
 * Creates a uniquely named scratch directory under LUMORA_TEST_DATA, or /tmp, and deletes it
 * recursively on destruction. The free helpers read, write and test files by narrow path; the wide
 * variants convert from UTF-8.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/encoding.h"

TempDir::TempDir() {
  const char* base = std::getenv("LUMORA_TEST_DATA");
  // An unset or empty variable falls back to /tmp.
  std::string root = base && *base ? base : "/tmp";
  std::filesystem::create_directories(root);
  std::string tmpl = root + "/framework-XXXXXX";
  // mkdtemp replaces the trailing XXXXXX in place, so tmpl holds the created path afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

std::wstring TempDir::wpath() const { return platform::Utf8ToWide(path_); }

std::wstring TempDir::WFile(const std::string& name) const { return platform::Utf8ToWide(File(name)); }

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A missing file leaves nothing to copy, so the result is empty.
  out << in.rdbuf();
  return out.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }
