// A signed time interval in ticks of 100 ns.
#pragma once
#include <cstdint>
#include <string>

namespace System {

class TimeSpan {
 public:
  // Each unit builds on the one before, so one millisecond is 10,000 ticks of 100 ns and
  // TicksPerDay comes to 864,000,000,000.
  static constexpr std::int64_t TicksPerMillisecond = 10000;
  static constexpr std::int64_t TicksPerSecond = TicksPerMillisecond * 1000;
  static constexpr std::int64_t TicksPerMinute = TicksPerSecond * 60;
  static constexpr std::int64_t TicksPerHour = TicksPerMinute * 60;
  static constexpr std::int64_t TicksPerDay = TicksPerHour * 24;

  constexpr TimeSpan() = default;
  // Explicit, so a bare integer never becomes a span without naming it as ticks.
  constexpr explicit TimeSpan(std::int64_t ticks) : ticks_(ticks) {}
  // Too long a span throws OverflowException("Overflow_TimeSpanTooLong").
  TimeSpan(int hours, int minutes, int seconds);
  TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0);

  // Each From* helper hands Interval the tick count of its unit as the scale.
  static TimeSpan FromDays(double value) { return Interval(value, TicksPerDay); }
  static TimeSpan FromHours(double value) { return Interval(value, TicksPerHour); }
  static TimeSpan FromMinutes(double value) { return Interval(value, TicksPerMinute); }
  static TimeSpan FromSeconds(double value) { return Interval(value, TicksPerSecond); }
  static TimeSpan FromMilliseconds(double value) { return Interval(value, TicksPerMillisecond); }
  static constexpr TimeSpan FromTicks(std::int64_t ticks) { return TimeSpan(ticks); }
  static constexpr TimeSpan Zero() { return TimeSpan(0); }
  // The int64 limits; MinValue has no positive counterpart, which is why Negate and Duration throw
  // for it.
  static constexpr TimeSpan MaxValue() { return TimeSpan(INT64_MAX); }
  static constexpr TimeSpan MinValue() { return TimeSpan(INT64_MIN); }

  constexpr std::int64_t Ticks() const { return ticks_; }
  // Components; negative for a negative span.
  constexpr int Days() const { return static_cast<int>(ticks_ / TicksPerDay); }
  // Division and % truncate toward zero, so each component keeps the span's sign. Example: -90
  // minutes is -54,000,000,000 ticks, which gives Hours() -1 and Minutes() -30.
  constexpr int Hours() const { return static_cast<int>((ticks_ / TicksPerHour) % 24); }
  constexpr int Minutes() const { return static_cast<int>((ticks_ / TicksPerMinute) % 60); }
  constexpr int Seconds() const { return static_cast<int>((ticks_ / TicksPerSecond) % 60); }
  constexpr int Milliseconds() const { return static_cast<int>((ticks_ / TicksPerMillisecond) % 1000); }
  // Unlike the components, the Total* values keep the fraction: 90 minutes gives TotalHours() 1.5.
  double TotalDays() const { return static_cast<double>(ticks_) / TicksPerDay; }
  double TotalHours() const { return static_cast<double>(ticks_) / TicksPerHour; }
  double TotalMinutes() const { return static_cast<double>(ticks_) / TicksPerMinute; }
  double TotalSeconds() const { return static_cast<double>(ticks_) / TicksPerSecond; }
  double TotalMilliseconds() const { return static_cast<double>(ticks_) / TicksPerMillisecond; }

  // Throw OverflowException("Overflow_TimeSpanTooLong") when the result does not fit.
  TimeSpan Add(const TimeSpan& other) const;
  TimeSpan Subtract(const TimeSpan& other) const;
  // Throws OverflowException("Overflow_NegateTwosCompNum") for MinValue.
  TimeSpan Negate() const;
  // Throws OverflowException("Overflow_Duration") for MinValue.
  TimeSpan Duration() const;

  // The operators forward to Add, Subtract and Negate, so they throw on overflow in the same way.
  TimeSpan operator+(const TimeSpan& other) const { return Add(other); }
  TimeSpan operator-(const TimeSpan& other) const { return Subtract(other); }
  TimeSpan operator-() const { return Negate(); }
  // Comparisons look only at the raw tick count.
  constexpr bool operator==(const TimeSpan& o) const { return ticks_ == o.ticks_; }
  constexpr bool operator!=(const TimeSpan& o) const { return ticks_ != o.ticks_; }
  constexpr bool operator<(const TimeSpan& o) const { return ticks_ < o.ticks_; }
  constexpr bool operator<=(const TimeSpan& o) const { return ticks_ <= o.ticks_; }
  constexpr bool operator>(const TimeSpan& o) const { return ticks_ > o.ticks_; }
  constexpr bool operator>=(const TimeSpan& o) const { return ticks_ >= o.ticks_; }

  // "[-][d.]hh:mm:ss[.fffffff]"
  std::wstring ToString() const;

 private:
  // Converts a count of units into ticks, using `scale` ticks per unit.
  static TimeSpan Interval(double value, std::int64_t scale);
  // The only state; every component and total is derived from this count.
  std::int64_t ticks_ = 0;
};

}  // namespace System
