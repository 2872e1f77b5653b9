// A program that links only libLumoraBus.so reaches the core through it.
#include <gtest/gtest.h>

#include "core/App.h"
#include "core/ConfigModule.h"
#include "core/CoreModule.h"
#include "TestEnv.h"
#include "platform/encoding.h"

using namespace lumora;
using namespace lumora::testing;

TEST(LumoraBus, CoreAndAppThroughTheSharedLibrary) {
  TempHome home("bus");
  CApp app;
  EXPECT_EQ(app.isX64OS(), 1);  // the build machine is x86_64
  auto core = CCoreModule::Create(home.Options());
  EXPECT_EQ(CCoreModule::Instance(), core);
  core->GetConfig()->SetAutoChangeTime(3);
  EXPECT_EQ(core->GetConfig()->GetAutoChangeTime(), 3);
  core.reset();
  CCoreModule::Release();
  EXPECT_EQ(CCoreModule::Instance(), nullptr);
}
