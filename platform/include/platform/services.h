// Base addresses of the product's web services. Loopback defaults point at the
// repository's reference server; LUMORA_<SERVICE>_URL overrides one service and
// LUMORA_SERVER_URL all of them. Always ends with '/'.
#pragma once
#include <string>

namespace platform {

constexpr const char* kDefaultServerUrl = "http://127.0.0.1:8480/";

enum class Service { Catalogue, Update, Statistics, Ads, WebSite };

// LUMORA_CATALOGUE_URL, LUMORA_UPDATE_URL, LUMORA_STATISTICS_URL, LUMORA_AD_URL, LUMORA_WEBSITE_URL.
std::string ServiceBaseUrl(Service service);

}  // namespace platform
