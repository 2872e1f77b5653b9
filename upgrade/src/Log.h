// The program's text log ("Upgrader:", debugger output), shared by every part.
#pragma once
#include "framework/io/textlog.h"

namespace upgrade {

System::IO::TextLog& Log();

}  // namespace upgrade
