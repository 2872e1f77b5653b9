// Small text helpers shared by the update engine's parsers and updaters.
#pragma once
#include <string>
#include <string_view>

namespace update {

bool IsValidUtf8(std::string_view text);
std::string ToUpperAscii(std::string text);
std::string ToLowerAscii(std::string text);
std::string TrimBlanks(std::string_view text);
bool EndsWith(std::string_view text, std::string_view suffix);
bool StartsWith(std::string_view text, std::string_view prefix);
// Replaces every occurrence of `from` (non-empty) by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
// Text after the last '/' or '\' of a URL or path.
std::string FileNameOfUrl(std::string_view url);
// True for names that can be used as a single file name in a folder: not
// empty, not "." or "..", no separators.
bool IsUsableFileName(std::string_view name);

}  // namespace update
