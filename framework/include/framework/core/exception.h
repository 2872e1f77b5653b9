// Exceptions of the value classes (DateTime, TimeSpan). The text is the
// argument check that failed, e.g. "month:ArgumentOutOfRange_Month".
#pragma once
#include <stdexcept>
#include <string>

namespace System {

class ArgumentOutOfRangeException : public std::out_of_range {
 public:
  explicit ArgumentOutOfRangeException(const std::string& text) : std::out_of_range(text) {}
};

class OverflowException : public std::overflow_error {
 public:
  explicit OverflowException(const std::string& text) : std::overflow_error(text) {}
};

}  // namespace System
