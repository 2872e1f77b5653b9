/*
 * Resolves a service's base URL from the service's own environment variable, then the shared
 * server variable, then the built-in default, and appends a slash when the URL lacks one.
 */
#include "platform/services.h"

#include "file_util.h"

namespace platform {

std::string ServiceBaseUrl(Service service) {
  const char* variable = nullptr;
  switch (service) {
    case Service::Catalogue: variable = "LUMORA_CATALOGUE_URL"; break;
    case Service::Update: variable = "LUMORA_UPDATE_URL"; break;
    case Service::Statistics: variable = "LUMORA_STATISTICS_URL"; break;
    case Service::Ads: variable = "LUMORA_AD_URL"; break;
    case Service::WebSite: variable = "LUMORA_WEBSITE_URL"; break;
  }
  // A service value outside the listed cases leaves `variable` null and goes straight to the
  // shared variable.
  std::string url = variable ? detail::GetEnv(variable) : std::string();
  if (url.empty()) url = detail::GetEnv("LUMORA_SERVER_URL");
  if (url.empty()) url = kDefaultServerUrl;
  if (url.back() != '/') url.push_back('/');
  return url;
}

}  // namespace platform
