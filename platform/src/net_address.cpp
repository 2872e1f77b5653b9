/*
 * Pulls the host and origin out of URL strings and sorts hosts into loopback or local-network.
 * Authority strips the scheme, path, query, fragment and user info. UrlHost removes IPv6 brackets
 * and the port, and UrlOrigin adds a default port. The checks accept localhost names and literal
 * IPv4 or IPv6 addresses, and never resolve names.
 */
#include "platform/net_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace platform {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Case-sensitive; both callers lower-case the host first. "localhost." and "app.localhost" both
// match.
bool IsLocalhostName(const std::string& host) {
  std::string h = host;
  if (!h.empty() && h.back() == '.') h.pop_back();
  return h == "localhost" || EndsWith(h, ".localhost");
}

// a is in host byte order. The ranges covered are 127/8, 10/8, 0/8, 172.16/12, 192.168/16,
// 169.254/16 and 100.64/10.
bool IsLocalV4(std::uint32_t a) {
  const std::uint32_t top = a >> 24;
  return top == 127 || top == 10 || top == 0 || (a >> 20) == ((172u << 4) | 1) || (a >> 16) == ((192u << 8) | 168) ||
         (a >> 16) == ((169u << 8) | 254) || (a >> 22) == ((100u << 2) | 1);
}

// The authority of an address and where its host begins and ends.
std::string Authority(const std::string& url, std::string* scheme) {
  // Without "://" the result is empty and scheme is left untouched. User info is cut at the last
  // '@'.
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return std::string();
  *scheme = Lower(url.substr(0, sep));
  const size_t begin = sep + 3;
  const size_t end = url.find_first_of("/?#", begin);
  std::string authority = url.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  const size_t at = authority.rfind('@');
  return at == std::string::npos ? authority : authority.substr(at + 1);
}

}  // namespace

std::string UrlHost(const std::string& url) {
  std::string scheme;
  const std::string authority = Authority(url, &scheme);
  // "[::1]:8080" gives "::1", and a missing ']' gives an empty host.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    return close == std::string::npos ? std::string() : Lower(authority.substr(1, close - 1));
  }
  return Lower(authority.substr(0, authority.find(':')));
}

std::string UrlOrigin(const std::string& url) {
  std::string scheme;
  const std::string authority = Authority(url, &scheme);
  const std::string host = UrlHost(url);
  if (host.empty()) return std::string();
  const size_t close = authority.find(']');
  const size_t colon = authority.find(':', close == std::string::npos ? 0 : close);
  std::string port = colon == std::string::npos ? std::string() : authority.substr(colon + 1);
  if (port.empty()) port = scheme == "https" ? "443" : scheme == "ftp" ? "21" : "80";
  const bool v6 = host.find(':') != std::string::npos;
  return scheme + "://" + (v6 ? "[" + host + "]" : host) + ":" + port;
}

bool IsLoopbackHost(const std::string& host) {
  const std::string h = Lower(host);
  if (IsLocalhostName(h)) return true;
  in_addr v4{};
  // For IPv4 only 127/8 counts as loopback.
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, h.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool IsLocalNetworkHost(const std::string& host) {
  const std::string h = Lower(host);
  if (IsLocalhostName(h)) return true;
  in_addr v4{};
  if (::inet_pton(AF_INET, h.c_str(), &v4) == 1) return IsLocalV4(ntohl(v4.s_addr));
  in6_addr v6{};
  if (::inet_pton(AF_INET6, h.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6)) return true;
  if ((v6.s6_addr[0] & 0xFE) == 0xFC) return true;  // fc00::/7
  // An IPv4-mapped address (::ffff:a.b.c.d) is judged by its last four bytes against the IPv4
  // ranges.
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    const std::uint32_t a = (std::uint32_t(v6.s6_addr[12]) << 24) | (std::uint32_t(v6.s6_addr[13]) << 16) |
                            (std::uint32_t(v6.s6_addr[14]) << 8) | v6.s6_addr[15];
    return IsLocalV4(a);
  }
  return false;
}

}  // namespace platform
