/*
 * Converts the engine's UTF-16 task record into the fixed-size UTF-8 TaskState that callers see.
 * ToTaskState zeroes the record, then copies each text through CopyField, which truncates at a
 * character boundary. Fields used only inside the engine are not copied.
 */
#include "update_task.h"

#include <cstring>

#include "platform/encoding.h"

namespace update {

namespace {

// Copies UTF-8 text into a fixed field, never cutting a character in half.
void CopyField(char* dest, size_t capacity, const std::string& text) {
  // Keeps one byte for the terminator, then backs off over continuation bytes (10xxxxxx). With
  // capacity 4 and "a" followed by a 3-byte character, n goes 3→2→1, and only "a" is copied.
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

}  // namespace

std::u16string U16(const std::string& text) { return platform::Utf8ToUtf16(text); }
std::string U8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

void ToTaskState(const UpdateTask& task, TaskState* out) {
  // Zeroing first leaves the unused tail of every text field zero-filled.
  std::memset(out, 0, sizeof(*out));
  CopyField(out->name, sizeof(out->name), U8(task.name));
  CopyField(out->dir, sizeof(out->dir), U8(task.dir));
  CopyField(out->url, sizeof(out->url), U8(task.url));
  CopyField(out->localPath, sizeof(out->localPath), U8(task.localPath));
  out->state = task.state;
  CopyField(out->md5, sizeof(out->md5), U8(task.md5));
  out->received = task.received;
  out->total = task.total;
  out->isDataTask = task.isDataTask;
  out->needRestart = task.needRestart;
  out->singleFile = task.singleFile;
}

}  // namespace update
