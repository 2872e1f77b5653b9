// INI profile files with the rules of the Windows profile functions: section
// and key names compare without case, integer reads take the leading digits
// (an optional sign, then digits; none gives 0; an absent key gives the
// default), each write rewrites the one key at once, atomically, keeping
// every other line (comments included). A missing file is created by the
// first write. Files are UTF-8.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Missing section or key gives `def`. Surrounding blanks and one pair of
// matching quotes around the value are removed.
std::string IniGetString(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& def = "");
int IniGetInt(const std::string& path, const std::string& section, const std::string& key, int def);
// Writes key=value into section (created at the end when missing). Returns
// false when the file cannot be written. A null-like erase: IniDeleteKey.
bool IniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);
bool IniDeleteKey(const std::string& path, const std::string& section, const std::string& key);
bool IniDeleteSection(const std::string& path, const std::string& section);
std::vector<std::string> IniSectionNames(const std::string& path);
std::vector<std::string> IniKeyNames(const std::string& path, const std::string& section);

// Parses a file strictly for tools that must tell a broken file from a good
// one: false with a message naming the line when a line is neither blank, a
// comment (';' or '#'), a "[section]" nor "key=value".
bool IniValidate(const std::string& path, std::string* error);

}  // namespace platform
