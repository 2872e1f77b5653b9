// A test suite that shares one reference server, started before its first
// test and stopped after its last.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "testsupport/reference_server.h"

namespace updatetest {

class ServerSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<lumora::testing::ReferenceServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  static inline std::unique_ptr<lumora::testing::ReferenceServer> server_;
};

}  // namespace updatetest
