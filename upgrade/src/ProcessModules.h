// Stopping the product's processes before an install and starting the
// product again afterwards.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace upgrade {

// Ends every process of this user whose executable name equals one of
// `names` (without case), in order; up to 11 rounds per name while one is left.
void QuitModules(const std::vector<std::wstring>& names);

// Starts each program (relative to `installDirectory`) that exists. A program
// that cannot be started is reported through `onFailure` with the reason;
// a missing one is logged.
void StartModules(const std::vector<std::wstring>& names, const std::wstring& installDirectory,
                  const std::function<void(const std::wstring&)>& onFailure);

}  // namespace upgrade
