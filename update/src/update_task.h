// The engine's record of one download-and-install task.
#pragma once
#include <cstdint>
#include <string>

#include "update/update_api.h"

namespace update {

struct UpdateTask {
  std::u16string name;  // file name from the URL (data tasks: the item's filename)
  std::u16string dir;   // where the result belongs
  std::u16string url;
  std::u16string file;       // data tasks: file name taken from the URL
  std::u16string localPath;  // where the download is written
  std::int32_t state = kTaskCreated;
  std::int32_t error = 0;
  std::u16string md5;
  std::int32_t received = 0;
  std::int32_t total = 0;
  std::uint8_t isDataTask = 0;
  std::uint8_t needRestart = 0;
  std::uint8_t singleFile = 0;
  // Data tasks: the item's fields its signature covers and the signature
  // (engine-internal, not in TaskState).
  std::string version;
  std::string path;  // the target folder as the answer sent it
  std::string condition;
  std::uint32_t rate = 0;
  std::string signature;
};

// Fills the caller-visible record (zero-filled, texts truncated to fit).
void ToTaskState(const UpdateTask& task, TaskState* out);

// UTF-8 <-> UTF-16 shorthands for the task's texts.
std::u16string U16(const std::string& text);
std::string U8(const std::u16string& text);

}  // namespace update
