// Stands in for the product in the end-to-end tests.
//   standin                 runs until ended (at most two minutes)
//   standin record WORDS    appends WORDS to recorded.txt next to itself and ends
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "record") == 0) {
    char self[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
    dir = dir.substr(0, dir.rfind('/'));
    FILE* out = std::fopen((dir + "/recorded.txt").c_str(), "a");
    if (!out) return 1;
    for (int i = 2; i < argc; ++i) std::fprintf(out, i > 2 ? " %s" : "%s", argv[i]);
    std::fprintf(out, "\n");
    std::fclose(out);
    return 0;
  }
  for (int i = 0; i < 1200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
