/*
 * Drops text and byte writes whose level Enabled rejects, widens UTF-8 text before it reaches
 * helper_, and passes Flush and Clear straight to helper_ without a level check.
 */
#include "framework/io/textlog.h"

#include "platform/encoding.h"

namespace System {
namespace IO {

void TextLog::WriteText(unsigned level, const std::wstring& text) {
  if (!Enabled(level)) return;
  helper_.WriteLine(text);
}

void TextLog::WriteText(unsigned level, const std::string& utf8) {
  if (!Enabled(level)) return;
  WriteText(level, platform::Utf8ToWide(utf8));
}

void TextLog::WriteBytes(unsigned level, const void* data, std::size_t length) {
  if (!Enabled(level)) return;
  helper_.WriteBytes(data, length);
}

void TextLog::Flush() { helper_.Flush(); }

void TextLog::Clear() { helper_.Clear(); }

}  // namespace IO
}  // namespace System
