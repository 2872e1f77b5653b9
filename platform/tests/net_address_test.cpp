// Which addresses count as this machine's or its local network's.
#include <gtest/gtest.h>

#include "platform/net_address.h"

namespace {

// Each row pairs a URL with the host and origin expected from it. The scheme and host are
// lowercased, userinfo and IPv6 brackets are dropped from the host but brackets stay in the
// origin, and a missing port is filled from the scheme (443, 80, 21). A text with no scheme yields
// empty strings for both.
TEST(NetAddress, HostsAndOrigins) {
  const struct {
    const char* url;
    const char* host;
    const char* origin;
  } cases[] = {
      {"http://127.0.0.1:8480/ads/1.html", "127.0.0.1", "http://127.0.0.1:8480"},
      {"HTTPS://Ads.Example.COM/x?y", "ads.example.com", "https://ads.example.com:443"},
      {"http://user:pw@[::1]:99/", "::1", "http://[::1]:99"},
      {"http://host", "host", "http://host:80"},
      {"ftp://h/x", "h", "ftp://h:21"},
      {"no scheme", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::UrlHost(c.url), c.host) << c.url;
    EXPECT_EQ(platform::UrlOrigin(c.url), c.origin) << c.url;
  }
}

// Every row with loopback true also has local true. 172.16 through 172.31 count as local, but
// 172.15 and 172.32 do not. Only subdomains of localhost count, not names that start with it.
// IPv4-mapped IPv6 addresses are judged by their IPv4 part.
TEST(NetAddress, LocalNetworks) {
  const struct {
    const char* host;
    bool loopback;
    bool local;
  } cases[] = {
      {"127.0.0.1", true, true},
      {"127.8.9.10", true, true},
      {"localhost", true, true},
      {"LOCALHOST", true, true},
      {"a.localhost", true, true},
      {"::1", true, true},
      {"10.1.2.3", false, true},
      {"172.16.0.1", false, true},
      {"172.31.255.255", false, true},
      {"172.32.0.1", false, false},
      {"172.15.0.1", false, false},
      {"192.168.1.1", false, true},
      {"169.254.169.254", false, true},
      {"0.0.0.0", false, true},
      {"100.64.0.1", false, true},
      {"fe80::1", false, true},
      {"fd00::1", false, true},
      {"::", false, true},
      {"::ffff:192.168.0.1", false, true},
      {"::ffff:8.8.8.8", false, false},
      {"8.8.8.8", false, false},
      {"2001:db8::1", false, false},
      {"example.com", false, false},
      {"localhost.example.com", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::IsLoopbackHost(c.host), c.loopback) << c.host;
    EXPECT_EQ(platform::IsLocalNetworkHost(c.host), c.local) << c.host;
  }
}

}  // namespace
