/*
 * Turns platform::Is64BitOs into the 1 or 0 isX64OS returns.
 */
#include "App.h"

#include "platform/sysinfo.h"

int CApp::isX64OS() { return platform::Is64BitOs() ? 1 : 0; }
