// What the pendant reports through the real libOperation.so to the reference
// server (a test program of its own: the statistics library is set up once
// per process and flushed at the end).
#include "ClientWindowsTestEnv.h"
#include "core/Companion.h"
#include "windows/PendantUI.h"

using namespace lumora;

namespace uiwin {
namespace {

// Counts the records with this code the statistics API received.
size_t Reported(ReferenceServer& server, const std::string& code) {
  const std::string all = server.Received("api/operation");
  size_t n = 0;
  for (size_t at = all.find("\\\"" + code + "\\\""); at != std::string::npos;
       at = all.find("\\\"" + code + "\\\"", at + 1))
    ++n;
  for (size_t at = all.find("\"" + code + "\""); at != std::string::npos; at = all.find("\"" + code + "\"", at + 1))
    ++n;
  return n;
}

TEST_F(ClientWindowsTest, ShowingAndHidingThePendantReportsTwiceEach) {
  ASSERT_TRUE(lumora::HaveStatisticsLibrary());
  InitStatistics(server_.BaseUrl());
  for (int i = 0; i < 2; ++i) {
    lumora::ShowPendant(false);
    lumora::ShowPendant(true);
  }
  ReportSoftStop(0);  // flushes the queue
  ASSERT_TRUE(WaitUntil([&] { return Reported(server_, "1008") >= 2 && Reported(server_, "1007") >= 2; }, 30000))
      << server_.Received("api/operation");
}

}  // namespace
}  // namespace uiwin
