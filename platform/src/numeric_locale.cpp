#include "platform/numeric_locale.h"

#include <cstdio>

namespace platform {
namespace {

// One "C" locale object for the whole process; it is never freed, as threads
// may still be inside a scope while the process ends.
locale_t ClassicLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}

}  // namespace

ClassicNumericScope::ClassicNumericScope() {
  if (locale_t classic = ClassicLocale()) previous_ = uselocale(classic);
}

ClassicNumericScope::~ClassicNumericScope() {
  if (previous_) uselocale(previous_);
}

std::string FormatDouble(const char* format, double value) {
  ClassicNumericScope classic;
  char text[64];
  int n = std::snprintf(text, sizeof text, format, value);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof text) return std::string(text, static_cast<size_t>(n));
  std::string wide(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(&wide[0], wide.size(), format, value);
  wide.resize(static_cast<size_t>(n));
  return wide;
}

}  // namespace platform
