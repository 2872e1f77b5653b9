// The Run key of the current user, kept as XDG autostart entries:
// value "N" <-> $XDG_CONFIG_HOME/autostart/N.desktop with Exec= the command.
#pragma once
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace platform {
namespace detail {

LONG AutostartGet(const std::string& name, std::string* command);
LONG AutostartSet(const std::string& name, const std::string& command);
LONG AutostartDelete(const std::string& name);
LONG AutostartList(std::vector<std::string>* names);

}  // namespace detail
}  // namespace platform
