// Addresses of the local machine and its networks, as outside content must
// not reach them.
#pragma once
#include <string>

namespace platform {

// The host of an address ("https://user@[::1]:8080/x" -> "::1"), lower case;
// "" when the address has no "scheme://".
std::string UrlHost(const std::string& url);
// "scheme://host:port" of an address, lower case, the port always written
// (80/443/21 when the address has none); "" when it has no host.
std::string UrlOrigin(const std::string& url);

// 127.0.0.0/8, ::1, "localhost" and names below it.
bool IsLoopbackHost(const std::string& host);
// Loopback, link-local (169.254/16, fe80::/10), private (10/8, 172.16/12,
// 192.168/16, fc00::/7, 100.64/10), unspecified (0.0.0.0/8, ::) address
// literals (IPv4 also inside ::ffff:), and localhost names.
bool IsLocalNetworkHost(const std::string& host);

}  // namespace platform
