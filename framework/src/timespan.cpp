/*
 * Builds and combines tick-based time spans and throws instead of wrapping whenever a result would
 * leave the 64-bit tick range. The constructors and Interval work in milliseconds against bounds
 * derived from the tick limits, then scale back to ticks. Add, Subtract, Negate and Duration check
 * overflow on the ticks directly. ToString renders an optional sign and day count, then hh:mm:ss
 * and any fraction of a second.
 */
#include "framework/timespan.h"

#include <cmath>
#include <cstdlib>

#include "framework/core/exception.h"
#include "framework/text/format.h"

namespace System {

namespace {

// These limits are the tick range divided down, so any millisecond count inside them multiplies
// back by TicksPerMillisecond without overflow.
constexpr std::int64_t kMaxMilliseconds = INT64_MAX / TimeSpan::TicksPerMillisecond;
constexpr std::int64_t kMinMilliseconds = INT64_MIN / TimeSpan::TicksPerMillisecond;
constexpr const char* kTooLong = "Overflow_TimeSpanTooLong";

}  // namespace

TimeSpan::TimeSpan(int hours, int minutes, int seconds) : TimeSpan(0, hours, minutes, seconds, 0) {}

TimeSpan::TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds) {
  // Every factor fits in 64 bits for any int input; only the total can be too long.
  const std::int64_t totalSeconds = static_cast<std::int64_t>(days) * 86400 + static_cast<std::int64_t>(hours) * 3600 +
                                    static_cast<std::int64_t>(minutes) * 60 + seconds;
  // Milliseconds are added after scaling, so a negative value borrows from the seconds; e.g. 0:0:1
  // with -500 ms gives 500 ms.
  const std::int64_t totalMs = totalSeconds * 1000 + milliseconds;
  if (totalMs > kMaxMilliseconds || totalMs < kMinMilliseconds) throw ArgumentOutOfRangeException(kTooLong);
  ticks_ = totalMs * TicksPerMillisecond;
}

TimeSpan TimeSpan::Interval(double value, std::int64_t scale) {
  if (std::isnan(value)) throw ArgumentOutOfRangeException("value:Arg_CannotBeNaN");
  const double ms = value * static_cast<double>(scale / TicksPerMillisecond);
  // Adding half then truncating rounds half away from zero: 1.5 ms becomes 2 and -1.5 ms becomes
  // -2.
  const double rounded = ms + (value >= 0 ? 0.5 : -0.5);
  if (rounded > static_cast<double>(kMaxMilliseconds) || rounded < static_cast<double>(kMinMilliseconds)) {
    throw OverflowException(kTooLong);
  }
  return TimeSpan(static_cast<std::int64_t>(rounded) * TicksPerMillisecond);
}

TimeSpan TimeSpan::Add(const TimeSpan& other) const {
  std::int64_t result = 0;
  // The builtin reports signed wrap as true instead of letting the undefined overflow happen.
  if (__builtin_add_overflow(ticks_, other.ticks_, &result)) throw OverflowException(kTooLong);
  return TimeSpan(result);
}

TimeSpan TimeSpan::Subtract(const TimeSpan& other) const {
  std::int64_t result = 0;
  if (__builtin_sub_overflow(ticks_, other.ticks_, &result)) throw OverflowException(kTooLong);
  return TimeSpan(result);
}

TimeSpan TimeSpan::Negate() const {
  // INT64_MIN has no positive counterpart in two's complement, so negating it is refused.
  if (ticks_ == INT64_MIN) throw OverflowException("Overflow_NegateTwosCompNum");
  return TimeSpan(-ticks_);
}

TimeSpan TimeSpan::Duration() const {
  if (ticks_ == INT64_MIN) throw OverflowException("Overflow_Duration");
  return TimeSpan(ticks_ < 0 ? -ticks_ : ticks_);
}

std::wstring TimeSpan::ToString() const {
  std::wstring out;
  const bool negative = ticks_ < 0;
  // Work on the magnitude without overflowing for MinValue.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(ticks_ + 1)) + 1 : static_cast<std::uint64_t>(ticks_);
  const std::uint64_t days = magnitude / TicksPerDay;
  const std::uint64_t rest = magnitude % TicksPerDay;
  if (negative) out += L'-';
  if (days) out += Format(L"%u.", days);
  // Hours come straight from rest because rest is under a day, while minutes and seconds take %
  // 60.
  out += Format(L"%02u:%02u:%02u", rest / TicksPerHour, (rest / TicksPerMinute) % 60, (rest / TicksPerSecond) % 60);
  const std::uint64_t fraction = rest % TicksPerSecond;
  if (fraction) out += Format(L".%07u", fraction);
  return out;
}

}  // namespace System
