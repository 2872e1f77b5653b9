/*
 * Implements a date type held as one tick count of 100-nanosecond units since January 1 of year 1,
 * for years 1 through 9999. DateToTicks and TimeToTicks turn calendar fields into ticks and throw
 * ArgumentOutOfRangeException on bad fields. GetDate reverses this with the 400, 100, 4 and 1 year
 * Gregorian cycles, and each of the Year, Month, Day and DayOfYear accessors runs it once. The
 * const arithmetic methods return new values and reject results outside MinTicks and MaxTicks.
 */
#include "framework/datetime.h"

#include <time.h>

#include <cstring>

#include "framework/core/exception.h"
#include "framework/pattern/ierror.h"
#include "framework/text/format.h"

namespace System {

namespace {

// Cumulative days before each month, with index 12 holding the year's total; neighbours differ by
// a month's length, e.g. kDaysToMonth365[2] - kDaysToMonth365[1] = 28.
constexpr int kDaysToMonth365[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kDaysToMonth366[13] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
constexpr std::int64_t kMaxMillis = 315537897600000LL;  // days up to year 10000, in milliseconds

const wchar_t* const kMonthNamesEn[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                          L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
const wchar_t* const kMonthNamesCn[12] = {L"一月", L"二月", L"三月", L"四月", L"五月",   L"六月",
                                          L"七月", L"八月", L"九月", L"十月", L"十一月", L"十二月"};
// "Web" is the spelling the product's logs and peers have always carried.
const wchar_t* const kDayNamesEn[7] = {L"Sun", L"Mon", L"Tue", L"Web", L"Thu", L"Fri", L"Sat"};
const wchar_t* const kDayNamesCn[7] = {L"星期日", L"星期一", L"星期二", L"星期三", L"星期四", L"星期五", L"星期六"};

[[noreturn]] void OutOfRange(const char* text) { throw ArgumentOutOfRangeException(text); }

// Counts 365 days per earlier year plus its leap days (every 4th, not every 100th, again every
// 400th), then the days before the month and the day. January 1 of year 1 gives 0 and January 1 of
// year 2 gives 365 days.
std::int64_t DateToTicks(int year, int month, int day) {
  if (year < 1 || year > 9999) OutOfRange("year:ArgumentOutOfRange_Year");
  if (month < 1 || month > 12) OutOfRange("month:ArgumentOutOfRange_Month");
  const int* days = DateTime::IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
  if (day < 1 || day > days[month] - days[month - 1]) OutOfRange("day:ArgumentOutOfRange_Day");
  const std::int64_t y = year - 1;
  const std::int64_t n = y * 365 + y / 4 - y / 100 + y / 400 + days[month - 1] + day - 1;
  return n * TimeSpan::TicksPerDay;
}

std::int64_t TimeToTicks(int hour, int minute, int second) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    OutOfRange("ArgumentOutOfRange_BadHourMinuteSecond");
  }
  return hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute + second * TimeSpan::TicksPerSecond;
}

// A leap second of 60 is clamped to 59 because TimeToTicks rejects it; nanoseconds become 100 ns
// ticks.
DateTime FromTm(const struct tm& t, long nanoseconds) {
  const std::int64_t ticks = DateToTicks(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) +
                             TimeToTicks(t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec) + nanoseconds / 100;
  return DateTime(ticks);
}

// Zero-pads to at least digits characters without cutting wider values: 5 with 2 gives "05", 123
// with 2 gives "123".
void AppendNumber(std::wstring* out, long long value, int digits) { *out += Format(L"%0*lld", digits, value); }

}  // namespace

DateTime::DateTime(std::int64_t ticks) : ticks_(ticks) {
  if (ticks < MinTicks || ticks > MaxTicks) OutOfRange("ticks:ArgumentOutOfRange_DateTimeBadTicks");
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  if (millisecond < 0 || millisecond > 999) OutOfRange("millisecond:ArgumentOutOfRange_Range");
  ticks_ =
      DateToTicks(year, month, day) + TimeToTicks(hour, minute, second) + millisecond * TimeSpan::TicksPerMillisecond;
}

// Turns the constructor's range exceptions into a false return plus an IError message; *out is
// only assigned on success.
bool DateTime::TryCreate(int year, int month, int day, int hour, int minute, int second, int millisecond, DateTime* out,
                         Pattern::IError* error) {
  try {
    *out = DateTime(year, month, day, hour, minute, second, millisecond);
    if (error) error->Reset();
    return true;
  } catch (const ArgumentOutOfRangeException& e) {
    if (error) error->SetError(Pattern::IError::kInvalidParameter, "%s", e.what());
    return false;
  }
}

DateTime DateTime::Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t {};
  localtime_r(&ts.tv_sec, &t);
  return FromTm(t, ts.tv_nsec);
}

DateTime DateTime::UtcNow() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return DateTime(UnixEpochTicks + static_cast<std::int64_t>(ts.tv_sec) * TimeSpan::TicksPerSecond + ts.tv_nsec / 100);
}

DateTime DateTime::FromTimeT(std::time_t value) {
  struct tm t {};
  localtime_r(&value, &t);
  return FromTm(t, 0);
}

bool DateTime::IsLeapYear(int year) {
  if (year < 1 || year > 9999) OutOfRange("year:ArgumentOutOfRange_Year");
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DateTime::DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) OutOfRange("month:ArgumentOutOfRange_Month");
  const int* days = IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
  return days[month] - days[month - 1];
}

void DateTime::GetDate(int* year, int* month, int* day, int* dayOfYear) const {
  // Days are split into 400-year cycles of 146097 days, 100-year cycles of 36524, 4-year cycles of
  // 1461 and years of 365. The 100 and 1 year quotients reach 4 only on a longer cycle's final
  // leap day, so capping them at 3 keeps that day in the last year.
  std::int64_t n = ticks_ / TimeSpan::TicksPerDay;
  const std::int64_t y400 = n / 146097;
  n -= y400 * 146097;
  std::int64_t y100 = n / 36524;
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  const std::int64_t y4 = n / 1461;
  n -= y4 * 1461;
  std::int64_t y1 = n / 365;
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  if (year) *year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  if (dayOfYear) *dayOfYear = static_cast<int>(n + 1);
  // Leap when this is the last year of its 4-year block, except the block ending a century (y4 ==
  // 24) unless that century is the last of the 400 (y100 == 3).
  const bool leap = y1 == 3 && (y4 != 24 || y100 == 3);
  const int* days = leap ? kDaysToMonth366 : kDaysToMonth365;
  // Dividing by 32 never overshoots, since no month exceeds 31 days; the loop then steps forward.
  // Zero-based day 59 in a common year starts at m = 2, moves to 3 because days[2] is 59, and
  // gives March 1.
  int m = static_cast<int>(n >> 5) + 1;
  while (n >= days[m]) ++m;
  if (month) *month = m;
  if (day) *day = static_cast<int>(n - days[m - 1] + 1);
}

int DateTime::Year() const {
  int v = 0;
  GetDate(&v, nullptr, nullptr, nullptr);
  return v;
}

int DateTime::Month() const {
  int v = 0;
  GetDate(nullptr, &v, nullptr, nullptr);
  return v;
}

int DateTime::Day() const {
  int v = 0;
  GetDate(nullptr, nullptr, &v, nullptr);
  return v;
}

int DateTime::DayOfYear() const {
  int v = 0;
  GetDate(nullptr, nullptr, nullptr, &v);
  return v;
}

DateTime DateTime::AddTicks(std::int64_t value) const {
  // Compared against the limits by subtraction, so ticks_ + value is only formed once it is known
  // to stay in range.
  if (value > MaxTicks - ticks_ || value < MinTicks - ticks_) OutOfRange("value:ArgumentOutOfRange_DateArithmetic");
  return DateTime(ticks_ + value);
}

DateTime DateTime::AddScaled(double value, std::int64_t msPerUnit) const {
  // Adding half away from zero before truncation rounds to the nearest millisecond: 0.0006 with
  // msPerUnit 1000 gives 1 ms. The negated test also rejects NaN.
  const double millis = value * static_cast<double>(msPerUnit) + (value >= 0 ? 0.5 : -0.5);
  if (!(millis > -static_cast<double>(kMaxMillis) && millis < static_cast<double>(kMaxMillis))) {
    OutOfRange("value:ArgumentOutOfRange_AddValue");
  }
  return AddTicks(static_cast<std::int64_t>(millis) * TimeSpan::TicksPerMillisecond);
}

DateTime DateTime::AddMonths(int months) const {
  if (months < -120000 || months > 120000) OutOfRange("months:ArgumentOutOfRange_DateTimeBadMonths");
  int y = 0, m = 0, d = 0;
  GetDate(&y, &m, &d, nullptr);
  // Zero-based month index. For negatives, (i + 1) % 12 and (i - 11) / 12 round toward minus
  // infinity: i = -1 gives December of the previous year and i = -13 December two years back.
  const int i = m - 1 + months;
  if (i >= 0) {
    m = i % 12 + 1;
    y += i / 12;
  } else {
    m = 12 + (i + 1) % 12;
    y += (i - 11) / 12;
  }
  if (y < 1 || y > 9999) OutOfRange("months:ArgumentOutOfRange_DateArithmetic");
  const int dim = DaysInMonth(y, m);
  // Clamped to the target month, so January 31 plus one month lands on February's last day; the
  // time of day is carried from ticks_.
  if (d > dim) d = dim;
  return DateTime(DateToTicks(y, m, d) + ticks_ % TimeSpan::TicksPerDay);
}

DateTime DateTime::AddYears(int years) const {
  if (years < -10000 || years > 10000) OutOfRange("years:ArgumentOutOfRange_DateTimeBadYears");
  return AddMonths(years * 12);
}

std::wstring DateTime::ToString(const std::wstring& format, bool englishNames) const {
  static const wchar_t* const kTokens[] = {L"yyyy", L"yyy", L"yy", L"y",   L"MMM", L"MM", L"M",
                                           L"dd",   L"d",   L"HH", L"H",   L"hh",  L"h",  L"mm",
                                           L"m",    L"ss",  L"s",  L"fff", L"ff",  L"f",  L"EEE"};
  const std::wstring& fmt = format.empty() ? std::wstring(L"yyyy-MM-dd HH:mm:ss") : format;
  int year = 0, month = 0, day = 0;
  GetDate(&year, &month, &day, nullptr);
  // Hours 0 and 12 map to 12, and hour 13 to 1.
  const int hour12 = Hour() % 12 == 0 ? 12 : Hour() % 12;
  // fff, ff and f truncate this: a fraction of 1234567 ticks prints 123, 12 and 1.
  const std::int64_t fraction = ticks_ % TimeSpan::TicksPerSecond;  // 100 ns units

  // One pass, longest token first at each place, so a replaced name
  // ("Mar", "May") is never read again as tokens.
  std::wstring out;
  for (std::size_t pos = 0; pos < fmt.size();) {
    const wchar_t* token = nullptr;
    // Longer forms of each letter come first in kTokens, so "yyyy" is never read as "yy" twice.
    // Text matching no token is copied as is.
    for (const wchar_t* candidate : kTokens) {
      if (fmt.compare(pos, std::wcslen(candidate), candidate) == 0) {
        token = candidate;
        break;
      }
    }
    if (token == nullptr) {
      out += fmt[pos++];
      continue;
    }
    const std::wstring t(token);
    pos += t.size();
    if (t == L"yyyy") AppendNumber(&out, year, 4);
    else if (t == L"yyy") AppendNumber(&out, year, 3);
    else if (t == L"yy") AppendNumber(&out, year % 100, 2);
    else if (t == L"y") AppendNumber(&out, year % 100, 1);
    else if (t == L"MMM") out += englishNames ? kMonthNamesEn[month - 1] : kMonthNamesCn[month - 1];
    else if (t == L"MM") AppendNumber(&out, month, 2);
    else if (t == L"M") AppendNumber(&out, month, 1);
    else if (t == L"dd") AppendNumber(&out, day, 2);
    else if (t == L"d") AppendNumber(&out, day, 1);
    else if (t == L"HH") AppendNumber(&out, Hour(), 2);
    else if (t == L"H") AppendNumber(&out, Hour(), 1);
    else if (t == L"hh") AppendNumber(&out, hour12, 2);
    else if (t == L"h") AppendNumber(&out, hour12, 1);
    else if (t == L"mm") AppendNumber(&out, Minute(), 2);
    else if (t == L"m") AppendNumber(&out, Minute(), 1);
    else if (t == L"ss") AppendNumber(&out, Second(), 2);
    else if (t == L"s") AppendNumber(&out, Second(), 1);
    else if (t == L"fff") AppendNumber(&out, fraction / 10000, 3);
    else if (t == L"ff") AppendNumber(&out, fraction / 100000, 2);
    else if (t == L"f") AppendNumber(&out, fraction / 1000000, 1);
    else if (t == L"EEE") out += englishNames ? kDayNamesEn[DayOfWeek()] : kDayNamesCn[DayOfWeek()];
  }
  return out;
}

}  // namespace System
