// A test suite that shares one reference server, started before its first
// test and stopped after its last.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "test_helpers.h"
#include "testsupport/reference_server.h"
#include "update/update_api.h"
#include "update_paths.h"

namespace updatetest {

class ServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<lumora::testing::ReferenceServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  static inline std::unique_ptr<lumora::testing::ReferenceServer> server_;
};

// ... with the engine working in a scratch program directory that holds the
// argument recorder (package commands and installers write to recorded.txt).
class PackageSuite : public ServerSuite {
 protected:
  void SetUp() override {
    if (!server_->Running()) server_->Start();
    server_->ResetControl();
    update::SetProgramDirForTesting(prog_.Path());
    ::setenv("LUMORA_RECORDER_OUT", (prog_ / "recorded.txt").c_str(), 1);
    std::filesystem::copy_file(BinPath("update_arg_recorder"), prog_ / "recorder");
  }
  void TearDown() override {
    TarnDestroyUpdater();
    update::SetProgramDirForTesting("");
  }
  std::string ServerFile(const std::string& name) const { return server_->DataDir() + "/files/" + name; }
  int QueryNew(int* isInstaller = nullptr) {
    return TarnQueryUpdate(server_->BaseUrl().c_str(), "1.0.0.0", "default", isInstaller);
  }

  ScratchDir prog_{"prog"};
};

}  // namespace updatetest
