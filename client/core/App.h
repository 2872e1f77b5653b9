// The client application object. Run, the activation channel and the message
// loop come with the windows.
#pragma once

class CApp {
 public:
  CApp() = default;
  ~CApp() = default;
  CApp& operator=(const CApp&) = default;

  // 1 on a 64-bit machine, else 0.
  int isX64OS();
};
