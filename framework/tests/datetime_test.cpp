/*
 * Tests a calendar date-time type and a duration type. It covers pattern-token formatting in two
 * name sets, calendar fields round-tripping through ticks, month, year and day arithmetic, the
 * exact text each range check throws, local-time construction, and duration components, text and
 * overflow refusal. Cases sit in tables walked by loops. A helper turns a throwing action into its
 * what() text, so a thrown check and a clean run can both be compared as plain strings.
 */
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <functional>
#include <string>

#include "framework/core/exception.h"
#include "framework/datetime.h"
#include "framework/pattern/ierror.h"
#include "framework/timespan.h"

using System::DateTime;
using System::TimeSpan;

namespace {

// The check text an action throws, or "" when it does not throw.
std::string ThrownText(const std::function<void()>& action) {
  // Only exceptions derived from std::exception are caught; any other throw escapes and fails the
  // test, and an empty result is what a case row uses to say the action must succeed.
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Every row formats the same fixed moment twice; the bool argument picks the English name set when
// true, so only the MMM and EEE tokens differ between the two columns.
TEST(DateTimeFormat, EveryTokenWithBothNameSets) {
  const DateTime wednesday(2024, 3, 6, 14, 7, 9, 123);
  struct Case {
    std::wstring format;
    std::wstring chinese;
    std::wstring english;
  } cases[] = {
      {L"", L"2024-03-06 14:07:09", L"2024-03-06 14:07:09"},
      {L"yyyy", L"2024", L"2024"},
      {L"yyy", L"2024", L"2024"},
      {L"yy", L"24", L"24"},
      {L"y", L"24", L"24"},
      {L"MMM", L"三月", L"Mar"},
      {L"MM", L"03", L"03"},
      {L"M", L"3", L"3"},
      {L"dd", L"06", L"06"},
      {L"d", L"6", L"6"},
      {L"HH", L"14", L"14"},
      {L"H", L"14", L"14"},
      {L"hh", L"02", L"02"},
      {L"h", L"2", L"2"},
      {L"mm", L"07", L"07"},
      {L"m", L"7", L"7"},
      {L"ss", L"09", L"09"},
      {L"s", L"9", L"9"},
      {L"fff", L"123", L"123"},
      {L"ff", L"12", L"12"},
      {L"f", L"1", L"1"},
      {L"EEE", L"星期三", L"Web"},
      {L"yy/MM/dd HH:mm:ss", L"24/03/06 14:07:09", L"24/03/06 14:07:09"},
      // A month name is never read again as tokens ("Mar" keeps its M).
      {L"EEE, d MMM yyyy", L"星期三, 6 三月 2024", L"Web, 6 Mar 2024"},
      {L"[yyyy年M月d日]", L"[2024年3月6日]", L"[2024年3月6日]"},
  };
  for (const Case& c : cases) {
    // The format's length identifies the failing row in the failure message.
    EXPECT_EQ(wednesday.ToString(c.format, false), c.chinese) << "format " << c.format.size();
    EXPECT_EQ(wednesday.ToString(c.format, true), c.english) << "format " << c.format.size();
  }

  // Year 5 at hour 0 with 7 ms shows the padding rules: yyyy pads to four digits (0005), yyy to
  // three, yy to two and y not at all; hh prints hour 0 as 12 on the 12-hour clock while HH prints
  // 00; fff gives 007 and f gives the tenths digit, 0.
  const DateTime early(5, 1, 9, 0, 0, 0, 7);
  EXPECT_EQ(early.ToString(L"yyyy|yyy|yy|y|hh|h|HH|fff|f"), L"0005|005|05|5|12|12|00|007|0");
  EXPECT_EQ(DateTime(2024, 5, 1).ToString(L"MMM", true), L"May");
}

TEST(DateTimeFormat, MonthAndWeekdayNames) {
  const wchar_t* monthsEn[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                               L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  const wchar_t* monthsCn[] = {L"一月", L"二月", L"三月", L"四月", L"五月",   L"六月",
                               L"七月", L"八月", L"九月", L"十月", L"十一月", L"十二月"};
  // Day 15 is valid in every month, so only the month name varies.
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(DateTime(2023, m, 15).ToString(L"MMM", true), monthsEn[m - 1]);
    EXPECT_EQ(DateTime(2023, m, 15).ToString(L"MMM", false), monthsCn[m - 1]);
  }
  const wchar_t* daysEn[] = {L"Sun", L"Mon", L"Tue", L"Web", L"Thu", L"Fri", L"Sat"};
  const wchar_t* daysCn[] = {L"星期日", L"星期一", L"星期二", L"星期三", L"星期四", L"星期五", L"星期六"};
  for (int i = 0; i < 7; ++i) {
    // DayOfWeek counts from 0 for Sunday, so it doubles as the index into both name arrays.
    const DateTime day(2024, 3, 3 + i);  // 2024-03-03 is a Sunday
    EXPECT_EQ(day.DayOfWeek(), i);
    EXPECT_EQ(day.ToString(L"EEE", true), daysEn[i]);
    EXPECT_EQ(day.ToString(L"EEE", false), daysCn[i]);
  }
}

TEST(DateTime, CalendarRoundTrip) {
  // Midnight at the start of 1970 must land exactly on the epoch constant the type exposes.
  EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::UnixEpochTicks);
  // One millisecond is 10000 ticks, so the last representable millisecond plus 9999 ticks reaches
  // MaxTicks, the last tick of that millisecond.
  EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).Ticks() + 9999, DateTime::MaxTicks);
  // Stepping 97 years visits 104 years from 1 to 9992, mixing leap and common years; ASSERT stops
  // at the first mismatch instead of repeating it thousands of times.
  for (int year = 1; year <= 9999; year += 97) {
    for (int month = 1; month <= 12; ++month) {
      const int last = DateTime::DaysInMonth(year, month);
      for (int day : {1, 15, last}) {
        const DateTime d(year, month, day, 13, 14, 15, 16);
        ASSERT_EQ(d.Year(), year);
        ASSERT_EQ(d.Month(), month);
        ASSERT_EQ(d.Day(), day);
        ASSERT_EQ(d.Hour(), 13);
        ASSERT_EQ(d.Minute(), 14);
        ASSERT_EQ(d.Second(), 15);
        ASSERT_EQ(d.Millisecond(), 16);
      }
    }
  }
  EXPECT_EQ(DateTime::DaysInMonth(2024, 2), 29);
  // 1900 is divisible by 100 but not 400, so February has 28 days; 2000 is divisible by 400 and
  // gets 29.
  EXPECT_EQ(DateTime::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DateTime::DaysInMonth(2000, 2), 29);
  // AddMonths keeps the day unless the target month is shorter, then clamps to its last day: 31
  // becomes 29 in a leap February and 30 in November.
  EXPECT_EQ(DateTime(2024, 1, 31).AddMonths(1), DateTime(2024, 2, 29));
  EXPECT_EQ(DateTime(2024, 1, 31).AddMonths(-2), DateTime(2023, 11, 30));
  // AddYears clamps the same way, turning a leap day into the 28th of a common year.
  EXPECT_EQ(DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28));
  // Fractional days are honored: 1.5 days is 36 hours, landing at noon on the following day.
  EXPECT_EQ(DateTime(2024, 3, 6).AddDays(1.5), DateTime(2024, 3, 7, 12, 0, 0));
}

// Each expected text is the parameter name, a colon and a resource key; the hour-minute-second
// check carries no parameter name.
TEST(DateTime, ChecksNameTheirTexts) {
  struct Case {
    std::function<void()> action;
    std::string text;
  } cases[] = {
      {[] { DateTime(-1); }, "ticks:ArgumentOutOfRange_DateTimeBadTicks"},
      {[] { DateTime(DateTime::MaxTicks + 1); }, "ticks:ArgumentOutOfRange_DateTimeBadTicks"},
      {[] { DateTime(0, 1, 1); }, "year:ArgumentOutOfRange_Year"},
      {[] { DateTime(10000, 1, 1); }, "year:ArgumentOutOfRange_Year"},
      {[] { DateTime(2024, 13, 1); }, "month:ArgumentOutOfRange_Month"},
      {[] { DateTime(2024, 0, 1); }, "month:ArgumentOutOfRange_Month"},
      {[] { DateTime(2023, 2, 29); }, "day:ArgumentOutOfRange_Day"},
      {[] { DateTime(2024, 1, 1, 24, 0, 0); }, "ArgumentOutOfRange_BadHourMinuteSecond"},
      {[] { DateTime(2024, 1, 1, 0, 60, 0); }, "ArgumentOutOfRange_BadHourMinuteSecond"},
      {[] { DateTime(2024, 1, 1, 0, 0, 0, 1000); }, "millisecond:ArgumentOutOfRange_Range"},
      {[] { DateTime(2024, 1, 1).AddMonths(120001); }, "months:ArgumentOutOfRange_DateTimeBadMonths"},
      {[] { DateTime(2024, 1, 1).AddYears(-10001); }, "years:ArgumentOutOfRange_DateTimeBadYears"},
      {[] { DateTime(9999, 12, 31).AddDays(1); }, "value:ArgumentOutOfRange_DateArithmetic"},
      {[] { DateTime(1, 1, 1).AddTicks(-1); }, "value:ArgumentOutOfRange_DateArithmetic"},
      {[] { DateTime(9999, 1, 1).AddYears(1); }, "months:ArgumentOutOfRange_DateArithmetic"},
      {[] { DateTime(2024, 2, 29); }, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ThrownText(c.action), c.text);

  // TryCreate reports through IError instead of throwing, with code 87 and the same text the
  // constructor would throw.
  DateTime out;
  System::Pattern::IError error;
  EXPECT_FALSE(DateTime::TryCreate(2024, 13, 1, 0, 0, 0, 0, &out, &error));
  EXPECT_EQ(error.Code(), 87);
  EXPECT_EQ(error.Message(), L"month:ArgumentOutOfRange_Month");
  // A successful TryCreate resets the code to 0 as well as filling the output.
  EXPECT_TRUE(DateTime::TryCreate(2024, 12, 1, 10, 20, 0, 0, &out, &error));
  EXPECT_EQ(error.Code(), 0);
  EXPECT_EQ(out, DateTime(2024, 12, 1, 10, 20, 0));
}

// Now is bracketed by two time() reads; the upper bound is after + 1 because Now carries the
// fraction of the last second, which FromTimeT drops.
TEST(DateTime, NowIsLocalTime) {
  const std::time_t before = std::time(nullptr);
  const DateTime now = DateTime::Now();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now, DateTime::FromTimeT(before));
  EXPECT_LT(now, DateTime::FromTimeT(after + 1));
  EXPECT_EQ(DateTime::Today(), now.Date());
}

// Minutes() is the minute component within the hour, not the total, and its sign follows the span:
// 1 day 2 h 25 min gives 25, and the reverse gives -25.
TEST(TimeSpan, MinutesComponent) {
  struct Case {
    TimeSpan span;
    int minutes;
  } cases[] = {
      {DateTime(2024, 3, 7, 12, 45, 0) - DateTime(2024, 3, 6, 10, 20, 0), 25},  // 10:20 on a day, 12:45 later
      {DateTime(2024, 3, 6, 10, 20, 0) - DateTime(2024, 3, 7, 12, 45, 0), -25},
      {TimeSpan(0, 59, 59), 59},
      {TimeSpan(1, 0, 0, 0, 0), 0},
      {TimeSpan(0, 0, 61), 1},
      {TimeSpan(599999999), 0},
      {TimeSpan(600000000), 1},
      {TimeSpan::FromMinutes(125), 5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.span.Minutes(), c.minutes) << c.span.Ticks();
  // The five-argument constructor takes days, hours, minutes, seconds and milliseconds; ToString
  // prints days, a dot, hh:mm:ss and seven fractional digits, so 6 ms (60000 ticks) shows as
  // .0060000.
  const TimeSpan span(2, 3, 4, 5, 6);
  EXPECT_EQ(span.Days(), 2);
  EXPECT_EQ(span.Hours(), 3);
  EXPECT_EQ(span.Seconds(), 5);
  EXPECT_EQ(span.Milliseconds(), 6);
  EXPECT_EQ(span.ToString(), L"2.03:04:05.0060000");
  // A negative span gets a leading minus, and a zero fraction and zero days are both left out.
  EXPECT_EQ(TimeSpan(-TimeSpan::TicksPerMinute * 90).ToString(), L"-01:30:00");
}

// Spans must fit signed 64-bit ticks: 1e10 days is about 8.6e23 ticks and overflows, while 1e7
// days is 8.64e18, just under the limit of about 9.22e18; the minimum cannot be negated or taken
// as an absolute value, so those checks carry their own texts.
TEST(TimeSpan, TooLongSpansAreRefused) {
  struct Case {
    std::function<void()> action;
    std::string text;
  } cases[] = {
      {[] { TimeSpan::FromDays(1e10); }, "Overflow_TimeSpanTooLong"},
      {[] { TimeSpan::FromMilliseconds(-1e300); }, "Overflow_TimeSpanTooLong"},
      {[] { TimeSpan(INT_MAX, 0, 0, 0, 0); }, "Overflow_TimeSpanTooLong"},
      {[] { TimeSpan::MaxValue().Add(TimeSpan(1)); }, "Overflow_TimeSpanTooLong"},
      {[] { TimeSpan::MinValue().Subtract(TimeSpan(1)); }, "Overflow_TimeSpanTooLong"},
      {[] { TimeSpan::MinValue().Negate(); }, "Overflow_NegateTwosCompNum"},
      {[] { TimeSpan::MinValue().Duration(); }, "Overflow_Duration"},
      {[] { TimeSpan(INT_MAX, INT_MAX, INT_MAX); }, "Overflow_TimeSpanTooLong"},
      {[] { TimeSpan(1000, 0, 0); }, ""},
      {[] { TimeSpan::FromDays(10000000); }, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ThrownText(c.action), c.text);
  // Besides its text, the overflow has System::OverflowException as its type.
  EXPECT_THROW(TimeSpan::FromDays(1e10), System::OverflowException);
}

}  // namespace
