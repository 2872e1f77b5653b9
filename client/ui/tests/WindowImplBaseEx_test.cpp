// The window base on the headless host: registry, notification table, task queue.
#include <gtest/gtest.h>

#include "base/WindowImplBaseEx.h"
#include "kit/host/HeadlessHost.h"

TEST(WindowImplBaseEx, ConstructionRegistersTheClassName) {
  kit::HeadlessHost::Install();
  WindowImplBaseEx window(157, L"TestWindowClass");
  EXPECT_EQ(WindowImplBaseEx::FindWindowByClass(L"TestWindowClass"), &window);
}
