// Stand-in for installers and package commands: appends one line with its
// arguments (joined by '|') and its working folder to $LUMORA_RECORDER_OUT.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* out = std::getenv("LUMORA_RECORDER_OUT");
  if (!out || !*out) return 2;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += '|';
    line += argv[i];
  }
  char cwd[4096] = {0};
  if (!::getcwd(cwd, sizeof(cwd) - 1)) cwd[0] = '\0';
  std::FILE* f = std::fopen(out, "a");
  if (!f) return 3;
  std::fprintf(f, "%s @%s\n", line.c_str(), cwd);
  std::fclose(f);
  return 0;
}
