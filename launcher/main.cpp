// lumora: loads libLumoraBus.so from the program directory, constructs the
// application object and runs it with the arguments joined by blanks.
#include <dlfcn.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "core/App.h"
#include "platform/encoding.h"
#include "platform/folders.h"

int main(int argc, char** argv) {
  // A full disk (or a file size limit) fails a write instead of ending the
  // process, from the first write on; the client tells the user.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::string library = platform::ProgramDirectory() + "/" + lumora::kClientLibraryName;
  void* module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "lumora: %s\n", ::dlerror());
    return 1;
  }
  using RunFunction = int (*)(lumora::CApp*, HINSTANCE, wchar_t*, int);
  auto run = reinterpret_cast<RunFunction>(::dlsym(module, lumora::kRunSymbol));
  if (!run) {
    std::fprintf(stderr, "lumora: %s has no CApp::Run\n", library.c_str());
    return 1;
  }
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  std::wstring wide = platform::Utf8ToWide(commandLine);
  lumora::CApp app;
  // The library stays loaded until the process ends: the core lives as long.
  return run(&app, module, wide.data(), 1);
}
