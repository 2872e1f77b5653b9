// Addresses from outside content and server answers: any text must parse or
// be refused cleanly, and the answers must agree with each other.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/http_client.h"
#include "platform/net_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string host = platform::UrlHost(url);
  const std::string origin = platform::UrlOrigin(url);
  if (!origin.empty() && host.empty()) __builtin_trap();
  if (!host.empty() && origin.empty()) __builtin_trap();
  // Loopback is a local network; a local host is one as a bare name, too.
  if (platform::IsLoopbackHost(host) && !platform::IsLocalNetworkHost(host)) __builtin_trap();
  // Plain http is allowed only to loopback (no vendor config in the fuzz run).
  if (url.rfind("http://", 0) == 0 && platform::HttpAddressAllowed(url) && !platform::IsLoopbackHost(host))
    __builtin_trap();
  return 0;
}
