// Number texts that do not depend on the process locale. GTK and the update
// engine take the locale from the environment, and under one with a decimal
// comma printf writes "1,50" and strtod stops at the ".". Texts the product
// compares, stores or sends are written and read the "C" way.
#pragma once
#include <locale.h>

#include <string>

namespace platform {

// While alive, the C library formats and parses numbers on this thread the
// "C" way (printf, scanf and strtod families, narrow and wide).
class ClassicNumericScope {
 public:
  ClassicNumericScope();
  ~ClassicNumericScope();
  ClassicNumericScope(const ClassicNumericScope&) = delete;
  ClassicNumericScope& operator=(const ClassicNumericScope&) = delete;

 private:
  locale_t previous_ = nullptr;
};

// One printf conversion of a double ("%.2f", "%0.2f"), "C" style.
std::string FormatDouble(const char* format, double value);

}  // namespace platform
