/*
 * Provides file, archive and process helpers for the update engine's tests on a Unix system.
 * ScratchDir gives each fixture a unique folder that its destructor deletes. WriteFile, ReadFile,
 * Exists and FileMode act on paths inside that folder, while MakeZip and DataFileBytes build the
 * package and data-file bytes that the engine reads. Event creates a uniquely named platform event
 * whose handle is passed to the download call. BinPath and RunAndRead find and run helper programs
 * built next to the tests.
 */
#include "test_helpers.h"

#include <Poco/DigestStream.h>
#include <Poco/MD5Engine.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace updatetest {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& tag) {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("LUMORA_TEST_DATA");
  const std::string root = base && *base ? base : fs::temp_directory_path().string();
  // The process id plus a per-process counter keeps names distinct across concurrent test
  // processes and across fixtures in one process. The remove_all that follows clears any folder
  // left behind by an earlier process that had the same id.
  path_ = root + "/update-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when the removal fails.
  fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
  // Missing parent folders are created first, so callers can pass nested paths such as
  // ".../pkg/lib/b.txt" directly.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  fs::create_directories(fs::path(path).parent_path());
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("cannot create " + path);
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    // kNoUnixMode leaves the high 16 bits of external_fa zero and marks the archive as made on
    // host 0, so a reader finds no Unix mode to apply.
    const bool unixMode = e.mode != kNoUnixMode;
    const unsigned mode = unixMode ? static_cast<unsigned>(e.mode) : 0u;
    // The Unix mode sits in the high 16 bits, so mode 0644 becomes (S_IFREG | 0644) << 16. A
    // symlink entry always gets 0777, and its content is written as the link target.
    info.external_fa = e.symlink ? ((S_IFLNK | 0777u) << 16) : unixMode ? ((S_IFREG | mode) << 16) : 0u;
    const bool isDir = !e.name.empty() && e.name.back() == '/';
    // A name ending in '/' is treated as a directory. 0x10 is the DOS directory attribute, and
    // when Unix modes are stored the mode is forced to 0755 whatever e.mode says.
    if (isDir) info.external_fa = unixMode ? (((S_IFDIR | 0755u) << 16) | 0x10) : 0x10u;
    const unsigned madeBy = unixMode ? (3u << 8) | 20u : 20u;  // host 3 = Unix, 0 = FAT
    if (zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                madeBy, 0, 0) != ZIP_OK) {
      // The archive is closed before throwing, so the half-written zip handle is released.
      zipClose(zip, nullptr);
      throw std::runtime_error("cannot add " + e.name);
    }
    // Entries with empty content, directories included, are added with no data written.
    if (!e.content.empty()) zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

std::string Md5Hex(const std::string& path) {
  Poco::MD5Engine md5;
  const std::string data = ReadFile(path);
  md5.update(data.data(), data.size());
  std::string hex = Poco::DigestEngine::digestToHex(md5.digest());
  // digestToHex yields lower case, so the result is upper-cased to give the form the tests compare
  // against.
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

int FileMode(const std::string& path) {
  struct stat st {};
  // stat follows links, so this reports the bits of the target. An executable script returns 0755,
  // for example.
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

std::string RunAndRead(const std::string& program) {
  // The single quotes keep a path containing spaces as one word, and 2>&1 sends stderr into the
  // same captured text.
  FILE* pipe = ::popen(("'" + program + "' 2>&1").c_str(), "r");
  if (!pipe) return "<cannot start>";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // The raw pclose status is appended, so any non-zero exit makes the text differ from the
  // expected output.
  if (status != 0) out += "<exit " + std::to_string(status) + ">";
  return out;
}

// Builds a zero-filled 72-byte header that begins with "EVNT" and appends the payload after it.
std::string DataFileBytes(const std::string& version, const std::string& payload) {
  std::string h(72, '\0');
  h.replace(0, 4, "EVNT");
  std::istringstream parts(version);
  std::string part;
  for (int i = 0; i < 4 && std::getline(parts, part, '.'); ++i) {
    const int v = std::stoi(part);
    h[14 + 2 * i] = static_cast<char>(v & 0xFF);
    h[15 + 2 * i] = static_cast<char>((v >> 8) & 0xFF);
  }
  h[64] = 72;
  const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
  // The payload size is stored as a little-endian 32-bit value in bytes 68 to 71. The default
  // "payload" gives the bytes 7, 0, 0, 0.
  for (int i = 0; i < 4; ++i) h[68 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return h + payload;
}

Event::Event() {
  static std::atomic<int> counter{0};
  // This uses the same process-id-plus-counter scheme as ScratchDir, so each Event in a run gets
  // its own name.
  const std::string name = "update-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  event_ = platform::NamedEvent::Create(name, true, false);
  if (!event_) throw std::runtime_error("cannot create event " + name);
}

std::string BinPath(const std::string& name) {
  const char* bin = std::getenv("LUMORA_BIN_DIR");
  // Without LUMORA_BIN_DIR, or when it is empty, the name is resolved against the current
  // directory.
  return std::string(bin && *bin ? bin : ".") + "/" + name;
}

std::int32_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // A value of -1 lets mktime decide whether daylight saving applies to that local time. The month
  // argument is 1-based and is converted to tm's 0-based month above.
  tm.tm_isdst = -1;
  return static_cast<std::int32_t>(std::mktime(&tm));
}

}  // namespace updatetest
