// Calendar arithmetic of Date, Time and Timestamp and their engine encodings.
#include "dbc_internals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>

namespace {

using DBC::Date;
using DBC::Time;

// Checks the conversions between calendar fields, day and tick numbers and the engine's encodings,
// mostly at the ends of their ranges. Dates are day numbers with day 0 at 1899-12-31, times are
// ten-thousandths of a second since midnight, and a timestamp joins both. Values that cannot be
// represented raise an exception, and the tests check that the object then keeps its old value.
// ContextOf returns the context and the full rest of the message, so expected texts end in two
// line breaks.
std::string ContextOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DBC::LogicException& e) {
        return e.Context() + std::string(" / ")
            + std::string(e.what()).substr(std::string(e.what()).find("Message: ") + 9);
    }
    return "no exception";
}

TEST(Date, DayNumbers)
{
    // Example: 2000-01-01 is 100 * 365 days plus the 24 leap days of 1904 to 1996 after day 1, so
    // 36525. February 29 is 59 days later, 36584.
    struct Case {
        int y, m, d, n;
    } cases[] = {
        {1899, 12, 31, 0},     {1900, 1, 1, 1},    {2000, 1, 1, 36525},     {2000, 2, 29, 36584},
        {2015, 10, 17, 42293}, {1, 1, 1, -693594}, {9999, 12, 31, 2958464},
    };
    for (const Case& c : cases) {
        Date date(c.y, c.m, c.d);
        EXPECT_EQ(date.GetDate(), c.n) << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(date.Year(), c.y);
        EXPECT_EQ(date.Month(), c.m);
        EXPECT_EQ(date.Day(), c.d);
    }
}

TEST(Date, OutOfRangeAndRollOver)
{
    // Years run from 1 to 9999; the first day beyond either end is refused.
    EXPECT_EQ(ContextOf([] { Date(10000, 1, 1); }), "Date::SetDate / Out of range\n\n");
    EXPECT_EQ(ContextOf([] { Date(0, 12, 31); }), "Date::SetDate / Out of range\n\n");
    // A default Date holds no valid day, so reading a part of it fails.
    EXPECT_EQ(ContextOf([] { Date().Year(); }), "Date::Year / Out of range\n\n");
    // Days and months outside the calendar are carried over: February 30 in a leap year becomes
    // March 1, day 0 the last day of the month before, month 13 the next January.
    struct Case {
        int y, m, d, ey, em, ed;
    } cases[] = {
        {2000, 2, 30, 2000, 3, 1},
        {2000, 1, 0, 1999, 12, 31},
        {2000, 13, 1, 2001, 1, 1},
        {2000, 0, 1, 1999, 12, 1},
    };
    for (const Case& c : cases) {
        Date date(c.y, c.m, c.d);
        int y, m, d;
        date.GetDate(y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.ey * 10000 + c.em * 100 + c.ed);
    }
}

TEST(Date, AddAndMonthEnds)
{
    Date last(9999, 12, 31);
    EXPECT_EQ(ContextOf([&] { last.Add(1); }), "Date::Add() / Out of range\n\n");
    // The failed Add left the date on the last valid day.
    EXPECT_EQ(last.GetDate(), 2958464);
    Date d(2000, 2, 10);
    d.EndOfMonth();
    EXPECT_EQ(d.Day(), 29);
    // 2100 is divisible by 100 but not by 400, so February has 28 days; 2000 above has 29. The
    // next check packs month and day as 2 * 100 + 28.
    Date e(2100, 2, 10);
    e.EndOfMonth();
    EXPECT_EQ(e.Month() * 100 + e.Day(), 228);
    e.StartOfMonth();
    EXPECT_EQ(e.Day(), 1);
    Date december(9999, 12, 5);
    EXPECT_EQ(ContextOf([&] { december.EndOfMonth(); }), "Date::EndOfMonth() / Out of range\n\n");
    // The failed call kept the day.
    EXPECT_EQ(december.Day(), 5);
    Date plus(2015, 10, 17);
    plus.Add(-42293);
    EXPECT_EQ(plus.GetDate(), 0);
}

TEST(Date, FormulasAreInverseOverTheWholeRange)
{
    // Covers all 3652059 valid days. The assertions stop at the first mismatch instead of
    // reporting each later one.
    for (int n = -693594; n <= 2958464; ++n) {
        int y, m, d, back = 0;
        ASSERT_TRUE(Date::DayToYmd(n, &y, &m, &d));
        ASSERT_TRUE(Date::YmdToDay(&back, y, m, d));
        ASSERT_EQ(back, n);
    }
    // One day beyond either end returns false before any output is written, so null pointers do no
    // harm here.
    EXPECT_FALSE(Date::DayToYmd(-693595, nullptr, nullptr, nullptr));
    EXPECT_FALSE(Date::DayToYmd(2958465, nullptr, nullptr, nullptr));
}

TEST(Date, EngineEncoding)
{
    ISC_DATE value = 0;
    dbc_internals::ToIscDate(value, Date(1900, 1, 1));
    // The engine counts from 1858-11-17, which is 15019 days before day 0 here, so day 1 becomes
    // 15020.
    EXPECT_EQ(value, 15020);
    Date d;
    dbc_internals::FromIscDate(d, 0);
    EXPECT_EQ(d.Year() * 10000 + d.Month() * 100 + d.Day(), 18581117);
    Date untouched(2001, 1, 1);
    EXPECT_EQ(ContextOf([&] { dbc_internals::FromIscDate(untouched, 99999999); }),
              "Date::SetDate / Out of range\n\n");
    // A value the engine encoding allows but Date does not leaves the target unchanged.
    EXPECT_EQ(untouched.Year(), 2001);
}

TEST(Time, TicksAndChecks)
{
    Time t(23, 59, 59, 9999);
    // The last tick of the day: 24 * 60 * 60 * 10000 - 1.
    EXPECT_EQ(t.GetTime(), 863999999);
    int h, m, s, f;
    t.GetTime(h, m, s, f);
    EXPECT_EQ(h * 1000000 + m * 10000 + s * 100, 23595900);
    EXPECT_EQ(f, 9999);
    // Each row has a single bad field, just outside its range, so every limit is tested on its
    // own.
    const int bad[][4] = {{24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 10000}};
    for (const auto& b : bad)
        EXPECT_EQ(ContextOf([&] { t.SetTime(b[0], b[1], b[2], b[3]); }),
                  "Time::SetTime / Invalid hour, minute, second values\n\n");
    EXPECT_EQ(t.GetTime(), 863999999);
    // 864000000 ticks are exactly 24 hours, the first value that is too large.
    EXPECT_EQ(ContextOf([&] { dbc_internals::FromIscTime(t, 864000000u); }),
              "Time::SetTime / Invalid time value\n\n");
    EXPECT_EQ(ContextOf([&] { t.SetTime(-1); }), "Time::SetTime / Invalid time value\n\n");
    dbc_internals::FromIscTime(t, 0);
    EXPECT_EQ(t.Hour() + t.Minute() + t.Second() + t.TenThousandths(), 0);
}

TEST(Timestamp, PartsAndEncoding)
{
    DBC::Timestamp ts(2015, 10, 17, 12, 30, 15, 5);
    ISC_TIMESTAMP value;
    dbc_internals::ToIscTimestamp(value, ts);
    // The date part is shifted by the 15019 days between the two day counts; the time part uses
    // the same ticks on both sides, 36000000 to the hour.
    EXPECT_EQ(value.timestamp_date, 42293 + 15019);
    EXPECT_EQ(value.timestamp_time, 12u * 36000000 + 30 * 600000 + 15 * 10000 + 5);
    DBC::Timestamp back;
    dbc_internals::FromIscTimestamp(back, value);
    EXPECT_EQ(back.GetDate(), 42293);
    EXPECT_EQ(back.Minute(), 30);
    Date dateOnly;
    // Assigning a timestamp to a Date or a Time takes just that part.
    dateOnly = back;
    EXPECT_EQ(dateOnly.Day(), 17);
    Time timeOnly;
    timeOnly = back;
    EXPECT_EQ(timeOnly.Second(), 15);

    // A failing date leaves the time part as it was.
    ISC_TIMESTAMP bad {99999999, 5};
    EXPECT_THROW(dbc_internals::FromIscTimestamp(back, bad), DBC::LogicException);
    // The rejected value's 5 ticks would have made the minute 0.
    EXPECT_EQ(back.Minute(), 30);
}

TEST(DateTime, TodayAndNowUseLocalTime)
{
    Date today;
    today.Today();
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    // Just the year is compared, so midnight passing between the two clock readings matters at New
    // Year alone.
    EXPECT_EQ(today.Year(), local.tm_year + 1900);
    Time t;
    t.SetNow();
    // SetNow works in whole seconds.
    EXPECT_EQ(t.TenThousandths(), 0);
    EXPECT_GE(t.GetTime(), 0);
}

} // namespace
