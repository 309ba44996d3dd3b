/*
 * Converts between date-time values, calendar fields, time stamps, Unix times and DOS file dates,
 * applying the Gregorian leap-year rule to all years. Decoding goes through DateTimeToTimeStamp,
 * which rounds to whole milliseconds and carries into the day, so DecodeDate, DecodeTime and
 * DayOfWeek agree about the same value. Encoding goes through the Try functions, which check
 * ranges and leave the result alone on failure; EncodeDate and EncodeTime turn a refusal into
 * EConvertError.
 */
#include "SysDateTime.h"

#include "SysExceptions.h"

#include <chrono>
#include <cmath>

namespace {

const int kMonthDays[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// Days from 0001-01-01 (day 1) to the date.
int64_t DayCount(int year, int month, int day)
{
    const int64_t y = year - 1;
    // Counts the finished years, 365 days each plus their leap days. For 1899-12-30, y is 1898:
    // 692770 + 474 - 18 + 4 = 693230, then 334 days up to November and 30 more give 693594, which
    // is DateDelta.
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m)
        days += kMonthDays[IsLeapYear(year)][m - 1];
    return days + day;
}

void DateFromDayCount(int64_t days, int& year, int& month, int& day)
{
    // days: 1 = 0001-01-01.
    int64_t d = days - 1;
    int64_t y = 1;
    const int64_t n400 = d / 146097;
    d %= 146097;
    int64_t n100 = d / 36524;
    // The last day of a 400-year cycle gives 146096 / 36524 = 4, though it still belongs to the
    // fourth century. Without the cap 2000-12-31 would come out as 2001-01-01.
    if (n100 == 4)
        n100 = 3;
    d -= n100 * 36524;
    const int64_t n4 = d / 1461;
    d %= 1461;
    int64_t n1 = d / 365;
    // The same for the last day of a leap year, where 1460 / 365 gives 4.
    if (n1 == 4)
        n1 = 3;
    d -= n1 * 365;
    y += n400 * 400 + n100 * 100 + n4 * 4 + n1;
    year = static_cast<int>(y);
    month = 1;
    const int leap = IsLeapYear(year);
    while (d >= kMonthDays[leap][month - 1]) {
        d -= kMonthDays[leap][month - 1];
        ++month;
    }
    day = static_cast<int>(d) + 1;
}

// Milliseconds of the time part, rounded, as the run-time does.
int64_t TimeMs(TDateTime value)
{
    // The sign is dropped because the fraction is a time of day on either side of day 0: -1.25
    // gives 21600000, 06:00. Rounding can reach a full MSecsPerDay, which DateTimeToTimeStamp
    // carries.
    const double frac = std::fabs(value - std::trunc(value));
    return std::llround(frac * MSecsPerDay);
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    return kMonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // The result counts from 1899-12-30, so 1900-01-01 gives 2 and earlier dates are negative.
    value = static_cast<double>(DayCount(year, month, day) - DateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0
        || millisecond > 999)
        return false;
    value = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v))
        throw EConvertError("Invalid argument to date encode");
    return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    TDateTime v;
    if (!TryEncodeTime(hour, minute, second, millisecond, v))
        throw EConvertError("Invalid argument to time encode");
    return v;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    const TTimeStamp ts = DateTimeToTimeStamp(value);
    // Days before 0001-01-01 have no calendar date here and decode as all zeros.
    if (ts.Date <= 0) {
        year = month = day = 0;
        return;
    }
    DateFromDayCount(ts.Date, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond)
{
    // For example 45296789 ms splits into 12, 34, 56 and 789.
    int64_t ms = DateTimeToTimeStamp(value).Time;
    hour = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    minute = static_cast<int>(ms / 60000);
    ms %= 60000;
    second = static_cast<int>(ms / 1000);
    millisecond = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime value)
{
    const int32_t days = DateTimeToTimeStamp(value).Date;
    // Day 1 is a Monday: 1 % 7 + 1 = 2. For 1899-12-30, 693594 % 7 + 1 = 7, a Saturday.
    return static_cast<int>(days % 7) + 1;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value)
{
    // Whole days from the integer part; the fraction's sign does not move the day.
    int64_t ms = TimeMs(value);
    int64_t days = static_cast<int64_t>(std::trunc(value)) + DateDelta;
    // A value just below midnight can round up to the full day; without the carry DecodeTime would
    // report hour 24.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        ++days; // 24:00 is the next calendar day, also before 1899-12-30
    }
    TTimeStamp ts;
    ts.Date = static_cast<int32_t>(days);
    ts.Time = static_cast<int32_t>(ms);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp)
{
    const double days = static_cast<double>(stamp.Date) - DateDelta;
    const double frac = static_cast<double>(stamp.Time) / MSecsPerDay;
    // Mirrors the split in DateTimeToTimeStamp: for negative days the time is subtracted, so day
    // -1 at 06:00 is -1.25.
    return days < 0 ? days - frac : days + frac;
}

double TimeStampToMSecs(const TTimeStamp& stamp)
{
    if (stamp.Time < 0 || stamp.Date <= 0)
        throw EConvertError("'" + std::to_string(stamp.Date) + "." + std::to_string(stamp.Time)
                            + "' is not a valid timestamp");
    // Multiplied as double, since the product is far beyond 32 bits.
    return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs)
{
    TTimeStamp ts;
    const double days = std::trunc(msecs / MSecsPerDay);
    ts.Date = static_cast<int32_t>(days);
    ts.Time = static_cast<int32_t>(msecs - days * MSecsPerDay);
    return ts;
}

TDateTime UnixToDateTime(time_t seconds)
{
    struct tm t;
    localtime_r(&seconds, &t);
    return EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday)
        + EncodeTime(t.tm_hour, t.tm_min, t.tm_sec, 0);
}

time_t DateTimeToUnix(TDateTime value)
{
    int y, m, d, h, n, s, ms;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = n;
    t.tm_sec = s;
    // Lets mktime work out whether daylight saving time applies. The milliseconds of value are
    // dropped.
    t.tm_isdst = -1;
    return mktime(&t);
}

TDateTime Now()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const time_t seconds = static_cast<time_t>(ms / 1000);
    struct tm t;
    localtime_r(&seconds, &t);
    return EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday)
        + EncodeTime(t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
}

TDateTime Date()
{
    return std::trunc(Now());
}
TDateTime Time()
{
    // The clock is read once, so the day taken off belongs to the same instant as the time.
    const TDateTime now = Now();
    return now - std::trunc(now);
}

int32_t DateTimeToFileDate(TDateTime value)
{
    int y, m, d, h, n, s, ms;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    if (y < 1980)
        return (1 << 21) | (1 << 16);
    if (y > 2107)
        y = 2107;
    const uint32_t date = (static_cast<uint32_t>(y - 1980) << 9) | (m << 5) | d;
    // Seconds are kept in steps of two, so 59 is stored as 29 and reads back as 58.
    const uint32_t time = (h << 11) | (n << 5) | (s / 2);
    return static_cast<int32_t>((date << 16) | time);
}

TDateTime FileDateToDateTime(int32_t fileDate)
{
    // Years from 2044 on set the top bit and make fileDate negative; unsigned shifts keep the sign
    // from spreading into the year.
    const auto v = static_cast<uint32_t>(fileDate);
    const int year = static_cast<int>(v >> 25) + 1980;
    const int month = static_cast<int>((v >> 21) & 15);
    const int day = static_cast<int>((v >> 16) & 31);
    TDateTime date, time;
    // The bit fields can hold values no date has, such as month 0 in a fileDate of 0; these raise.
    if (!TryEncodeDate(year, month, day, date)
        || !TryEncodeTime(static_cast<int>((v >> 11) & 31), static_cast<int>((v >> 5) & 63),
                          static_cast<int>((v & 31) * 2), 0, time))
        throw EConvertError("Invalid argument to date encode");
    return date + time;
}

int32_t UnixToFileDate(time_t seconds)
{
    return DateTimeToFileDate(UnixToDateTime(seconds));
}
