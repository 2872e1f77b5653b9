/*
 * Rebuilds this process's command line from /proc and reduces it to switches: the module path and
 * name are cut off along with anything before the first dash, then comma-separated "-name:value"
 * pieces become Switch records and the known names fill a Switches result. ParseSwitches works on
 * text already cleaned this way.
 */
#include "CommandLine.h"

#include <fstream>
#include <iterator>

#include "framework/core/convert.h"
#include "framework/string.h"
#include "platform/encoding.h"

namespace upgrade {
namespace {

// Blank, tab, vertical tab, CR, LF, form feed, bell and backspace.
const wchar_t kSpace[] = L" \t\v\r\n\f\a\b";
// The quote is added so Trim also strips the quotes ProcessCommandLine puts around arguments.
const wchar_t kSpaceAndQuote[] = L"\" \t\v\r\n\f\a\b";

int NumberOrZero(const std::wstring& text) {
  std::int32_t value = 0;
  // Text that is not a number gives 0, so a switch without a value counts as off.
  return System::Convert::TryToInt32(text, &value) ? value : 0;
}

void DropThrough(std::wstring* text, const std::wstring& part) {
  if (part.empty()) return;
  const std::size_t at = text->find(part);
  // Erases through the first match: "/opt/x/Upgrade -da:1" with part "/opt/x/Upgrade" leaves "
  // -da:1".
  if (at != std::wstring::npos) text->erase(0, at + part.size());
}

}  // namespace

std::wstring ProcessCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::wstring line;
  std::size_t start = 0;
  // /proc/self/cmdline separates arguments with NUL; an argument holding whitespace, or an empty
  // one, is wrapped in quotes.
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    const std::wstring arg = platform::Utf8ToWide(raw.substr(start, end - start));
    if (!line.empty()) line += L' ';
    line += arg.find_first_of(kSpace) == std::wstring::npos && !arg.empty() ? arg : L"\"" + arg + L"\"";
    start = end + 1;
  }
  return line;
}

std::wstring CleanCommandLine(const std::wstring& commandLine, const std::wstring& modulePath,
                              const std::wstring& moduleName) {
  std::wstring text = commandLine;
  DropThrough(&text, modulePath);
  DropThrough(&text, moduleName);
  const std::size_t dash = text.find(L'-');
  // Drops anything before the first dash, such as a leftover quote; a dash at position 0 needs
  // nothing.
  if (dash != std::wstring::npos && dash > 0) text.erase(0, dash);
  return System::String::Trim(text, kSpaceAndQuote);
}

std::vector<Switch> SplitSwitches(const std::wstring& cleaned) {
  std::vector<Switch> out;
  std::size_t start = 0;
  // The <= lets the text after the last comma, even an empty one, become a piece; start passes the
  // end once end reaches the size.
  while (start <= cleaned.size()) {
    std::size_t end = cleaned.find(L',', start);
    if (end == std::wstring::npos) end = cleaned.size();
    std::wstring piece = System::String::Trim(cleaned.substr(start, end - start), kSpace);
    start = end + 1;
    while (!piece.empty() && piece.back() == L',') piece.pop_back();
    // Pieces shorter than two characters or not starting with a dash are skipped.
    if (piece.size() < 2 || piece[0] != L'-') continue;
    const std::size_t colon = piece.find(L':', 1);
    Switch s;
    // "-dlevel:3" gives name "dlevel" and value "3"; a colon at position 1, as in "-:x", fails the
    // test, so the name becomes ":x" with no value.
    if (colon != std::wstring::npos && colon >= 2) {
      s.name = piece.substr(1, colon - 1);
      s.value = piece.substr(colon + 1);
    } else {
      s.name = piece.substr(1);
    }
    out.push_back(std::move(s));
  }
  return out;
}

Switches ParseSwitches(const std::wstring& cleaned) {
  Switches result;
  for (const Switch& s : SplitSwitches(cleaned)) {
    auto is = [&](const wchar_t* name) { return System::String::Equals(s.name, name, true); };
    if (is(L"dmsgbox")) {
      // Only the value 1 turns a flag on; a later duplicate overrides an earlier one.
      result.messageBox = NumberOrZero(s.value) == 1;
    } else if (is(L"druntime")) {
      result.runTime = NumberOrZero(s.value) == 1;
    } else if (is(L"dskipVerCheck")) {
      result.skipVersionCheck = NumberOrZero(s.value) == 1;
    } else if (is(L"dautoUpgradMode")) {
      result.autoUpgradeMode = NumberOrZero(s.value) == 1;
    } else if (is(L"dtestUI") || is(L"duiTest")) {
      result.testPage = s.value;
    } else if (is(L"dlevel")) {
      result.logLevel = NumberOrZero(s.value);
    }
  }
  return result;
}

}  // namespace upgrade
