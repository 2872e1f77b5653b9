// Files only their user may read: logs, the statistics queue and the update
// engine's working files hold the machine id and whole server answers.
#pragma once
#include <cstdio>
#include <string>

namespace platform {

// Opens `path` for appending ("a" of fopen), creating it with mode 0600; a
// file that already exists is set to 0600 too. The stream is close-on-exec.
// Null (errno set) when it cannot be opened.
std::FILE* OpenPrivateForAppend(const std::string& path);

// Creates `path` empty with mode 0600 when it does not exist yet, and sets an
// existing one to 0600 (for files another library opens, such as SQLite's).
bool MakePrivateFile(const std::string& path);

}  // namespace platform
