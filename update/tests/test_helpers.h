// Shared pieces of the update engine's tests: scratch folders, zip builders,
// data files with an "EVNT" header and the completion event.
#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/named_objects.h"
#include "update/update_api.h"

// Failures print task states by name.
inline void PrintTo(TaskStateCode state, std::ostream* out) {
  switch (state) {
    case kTaskCreated: *out << "kTaskCreated"; return;
    case kTaskPrepared: *out << "kTaskPrepared"; return;
    case kTaskDownloading: *out << "kTaskDownloading"; return;
    case kTaskReady: *out << "kTaskReady"; return;
    case kTaskFailed: *out << "kTaskFailed"; return;
    case kTaskCancelled: *out << "kTaskCancelled"; return;
    case kTaskCheckFailed: *out << "kTaskCheckFailed"; return;
  }
  *out << "task state " << static_cast<int>(state);
}

namespace updatetest {

// The states of copied tasks, to compare with a list of names.
using TaskStates = std::vector<TaskStateCode>;

// A fresh folder below $LUMORA_TEST_DATA (or the temp folder), removed on destruction.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct ZipEntry {
  std::string name;
  std::string content;
  bool symlink = false;  // stored as a Unix symbolic link to `content`
  // Permission bits stored with the entry; kNoUnixMode stores none (an
  // archive made on a system without Unix modes).
  int mode = 0644;
};
constexpr int kNoUnixMode = -1;

void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeZip(const std::string& path, const std::vector<ZipEntry>& entries);
std::string Md5Hex(const std::string& path);  // upper case
// Permission bits of a file (st_mode & 07777), -1 when it does not exist.
int FileMode(const std::string& path);
// Runs a program without arguments and returns what it wrote to stdout.
std::string RunAndRead(const std::string& program);
// A product data file of the given version ("1.0.0.2") with `payload` as data.
std::string DataFileBytes(const std::string& version, const std::string& payload = "payload");

// The completion event handed to TarnDownloadUpdate.
class Event {
 public:
  Event();
  void* Handle() const { return event_.get(); }
  bool Wait(int ms) { return event_->Wait(ms); }
  bool IsSet() { return event_->Wait(0); }
  void Reset() { event_->Reset(); }

 private:
  std::unique_ptr<platform::NamedEvent> event_;
};

// Seconds since the epoch of a local date and time (mktime).
std::int32_t LocalTime(int y, int mo, int d, int h, int mi, int s);

// Path of a program or library next to the tests ($LUMORA_BIN_DIR).
std::string BinPath(const std::string& name);

}  // namespace updatetest
