// Runs a command of an update package ("execute_befor_update" and the like).
#pragma once
#include <string>
#include <vector>

namespace update {

struct ParsedCommand {
  std::string program;  // resolved path
  std::string arguments;
};

// Macros are expanded; "\"prog\" args" or a bare program. A relative program
// is taken from the program directory. False when the text is invalid.
bool ParseCommand(const std::string& command, ParsedCommand* out);
// Starts the command and waits for it; true when it could be started (its
// exit code is not examined).
bool RunCommand(const std::string& command);

}  // namespace update
