// The GTK host: every kit window is a GTK 3 toplevel on X11 that the kit
// paints itself. Timers are GLib timeouts, posted messages run from the GLib
// main context, modal runs are nested main-loop iterations. SIGTERM, SIGINT and
// SIGHUP end the message loop (the program leaves by its usual road).
#pragma once
#include <memory>

#include "kit/native/Backend.h"

namespace kit {

// Starts GTK (X11 backend) and makes it this process's host. False when no
// display can be opened; the caller may then use the headless host.
bool InstallGtkHost(int* argc = nullptr, char*** argv = nullptr);

// The host of a program with windows (the client, Upgrade): the one already
// installed, else the headless host when the test setting
// LUMORA_KIT_HEADLESS=1 asks for it, else GTK on the X display. Without a
// display it prints one line to standard error ("<program>: no display: ...")
// and returns false; the program then ends with 1.
bool InstallProgramHost(const char* program, int* argc = nullptr, char*** argv = nullptr);

// The GTK host object, for hosts that need it explicitly.
std::unique_ptr<IWindowBackend> MakeGtkBackend();

}  // namespace kit
