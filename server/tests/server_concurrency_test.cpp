// 50 clients fetch pages and pictures in parallel for ten seconds; every answer must be right.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "TestHttp.h"
#include "testsupport/reference_server.h"

using namespace lumora::servertest;

TEST(ServerConcurrency, FiftyClientsForTenSeconds) {
  lumora::testing::ReferenceServer server;
  const int port = server.Port();
  const std::string base = server.BaseUrl();
  std::atomic<long> pages{0}, pictures{0}, errors{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < 50; ++c) {
    // Each client thread loops until stop is set. Every failed check or thrown exception counts as
    // one error, and round still advances.
    clients.emplace_back([&, c] {
      int round = 0;
      while (!stop) {
        try {
          // The class cycles through 1 to 10 and differs between clients. For c=12 and round=3,
          // the class is 1+15%10=6.
          const int classId = 1 + (c + round) % 10;
          Answer page = Get(port, "/api/getwallpaper?classid=" + std::to_string(classId) +
                                      "&start=" + std::to_string((round % 4) * 10) + "&count=10");
          if (page.status != 200 || page.json["errno"].asInt() != 0 || page.json["data"].size() != 10) {
            ++errors;
            continue;
          }
          ++pages;
          // Small pictures from the page; all clients share the same few, so
          // first requests race on drawing the same files.
          const std::string url = page.json["data"][round % 10][round % 2 ? "url_thumb" : "url_mid"].asString();
          Answer pic =
              Get(port, "/" + url.substr(base.size()), round % 3 == 0 ? Headers{{"Range", "bytes=0-99"}} : Headers{});
          bool ok = round % 3 == 0 ? (pic.status == 206 && pic.body.size() == 100)
                                   : (pic.status == 200 && pic.body.size() > 100 &&
                                      pic.Header("content-length") == std::to_string(pic.body.size()));
          if (!ok) ++errors;
          else ++pictures;
        } catch (const std::exception&) {
          ++errors;
        }
        ++round;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(10));
  stop = true;
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(errors.load(), 0);
  // The 10-second run must complete more than 50 pages and more than 50 pictures.
  EXPECT_GT(pages.load(), 50);
  EXPECT_GT(pictures.load(), 50);
  std::printf("pages %ld, pictures %ld in 10 s\n", pages.load(), pictures.load());
}
