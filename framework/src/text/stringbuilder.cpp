/*
 * Replaces every match of from in the held text through String::Replace and returns the builder so
 * calls can chain.
 */
#include "framework/text/stringbuilder.h"

#include "framework/string.h"

namespace System {
namespace Text {

StringBuilder& StringBuilder::Replace(std::wstring_view from, std::wstring_view to) {
  text_ = String::Replace(text_, from, to);
  return *this;
}

}  // namespace Text
}  // namespace System
