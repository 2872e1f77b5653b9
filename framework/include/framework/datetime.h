// A date and time of day in ticks of 100 ns since 0001-01-01 00:00:00, years
// 1 to 9999, without a time zone (Now() is local time).
//
// Bad arguments throw ArgumentOutOfRangeException whose text names the check:
// "ticks:ArgumentOutOfRange_DateTimeBadTicks", "year:ArgumentOutOfRange_Year",
// "month:ArgumentOutOfRange_Month", "day:ArgumentOutOfRange_Day",
// "ArgumentOutOfRange_BadHourMinuteSecond", "millisecond:ArgumentOutOfRange_Range",
// "months:ArgumentOutOfRange_DateTimeBadMonths",
// "years:ArgumentOutOfRange_DateTimeBadYears",
// "value:ArgumentOutOfRange_DateArithmetic". TryCreate reports the same texts
// through an IError instead.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "framework/timespan.h"

namespace System {
namespace Pattern {
class IError;
}

class DateTime {
 public:
  static constexpr std::int64_t MinTicks = 0;
  static constexpr std::int64_t MaxTicks = 3155378975999999999LL;  // 9999-12-31 23:59:59.9999999
  static constexpr std::int64_t UnixEpochTicks = 621355968000000000LL;

  constexpr DateTime() = default;
  explicit DateTime(std::int64_t ticks);
  DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);
  // The same checks without throwing: false with code 87 and the check's text in `error`.
  static bool TryCreate(int year, int month, int day, int hour, int minute, int second, int millisecond, DateTime* out,
                        Pattern::IError* error = nullptr);

  static DateTime Now();
  static DateTime UtcNow();
  static DateTime Today() { return Now().Date(); }
  // Local time of a Unix time stamp.
  static DateTime FromTimeT(std::time_t t);
  static bool IsLeapYear(int year);
  static int DaysInMonth(int year, int month);

  constexpr std::int64_t Ticks() const { return ticks_; }
  int Year() const;
  int Month() const;
  int Day() const;
  int DayOfYear() const;
  // 0 = Sunday ... 6 = Saturday.
  int DayOfWeek() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerDay + 1) % 7); }
  int Hour() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerHour) % 24); }
  int Minute() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMinute) % 60); }
  int Second() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerSecond) % 60); }
  int Millisecond() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMillisecond) % 1000); }
  DateTime Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay); }
  TimeSpan TimeOfDay() const { return TimeSpan(ticks_ % TimeSpan::TicksPerDay); }

  DateTime AddTicks(std::int64_t value) const;
  DateTime Add(const TimeSpan& value) const { return AddTicks(value.Ticks()); }
  DateTime AddMilliseconds(double value) const { return AddScaled(value, 1); }
  DateTime AddSeconds(double value) const { return AddScaled(value, 1000); }
  DateTime AddMinutes(double value) const { return AddScaled(value, 60000); }
  DateTime AddHours(double value) const { return AddScaled(value, 3600000); }
  DateTime AddDays(double value) const { return AddScaled(value, 86400000); }
  DateTime AddMonths(int months) const;
  DateTime AddYears(int years) const;

  TimeSpan operator-(const DateTime& other) const { return TimeSpan(ticks_ - other.ticks_); }
  DateTime operator+(const TimeSpan& value) const { return Add(value); }
  DateTime operator-(const TimeSpan& value) const { return AddTicks(-value.Ticks()); }
  constexpr bool operator==(const DateTime& o) const { return ticks_ == o.ticks_; }
  constexpr bool operator!=(const DateTime& o) const { return ticks_ != o.ticks_; }
  constexpr bool operator<(const DateTime& o) const { return ticks_ < o.ticks_; }
  constexpr bool operator<=(const DateTime& o) const { return ticks_ <= o.ticks_; }
  constexpr bool operator>(const DateTime& o) const { return ticks_ > o.ticks_; }
  constexpr bool operator>=(const DateTime& o) const { return ticks_ >= o.ticks_; }

  // Formats with the tokens yyyy yyy yy y MMM MM M dd d HH H hh h mm m ss s
  // fff ff f EEE (longest first at each place; other characters are copied).
  // An empty format means "yyyy-MM-dd HH:mm:ss". MMM and EEE give English
  // short names with `englishNames`, Chinese names otherwise.
  std::wstring ToString(const std::wstring& format = std::wstring(), bool englishNames = false) const;

 private:
  DateTime AddScaled(double value, std::int64_t msPerUnit) const;
  void GetDate(int* year, int* month, int* day, int* dayOfYear) const;
  std::int64_t ticks_ = 0;
};

}  // namespace System
