/*
 * Downloads a 300 KiB random file from a local nginx with CToolsDownload over two connections,
 * with its log sent to stderr. It then checks the final state and the MD5, and prints every access
 * log line.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "TestServers.h"
#include "downloader/ToolsDownload.h"
using namespace dltest;
static void Sink(bool e, const char* f, int l, const char* t) { std::fprintf(stderr, "%s[%s(%d)] %s\n", e ? "E" : "I", f, l, t); }
TEST(Smoke, Basic) {
  CToolsDownload::SetLogSink(&Sink);
  ScratchDir dir("dlsmoke");
  std::string root = dir / "www";
  system(("mkdir -p " + root + "/files").c_str());
  WriteRandomFile(root + "/files/f300.bin", 300 * 1024, 1);
  NginxServer nginx(dir.path(), root);
  ASSERT_TRUE(nginx.ok());
  CToolsDownload d;
  d.SetUrl(nginx.Url("/files/f300.bin"));
  d.SetLocalPath(dir / "out.bin");
  d.SetConnectionCount(2);
  ASSERT_TRUE(d.Start());
  d.WaitAndClose();
  EXPECT_EQ(d.GetFinalState(), DownloadState::Complete);
  EXPECT_EQ(Md5OfFile(dir / "out.bin"), Md5OfFile(root + "/files/f300.bin"));
  for (auto& l : nginx.AccessLog("/")) std::printf("%s\n", l.c_str());
}
