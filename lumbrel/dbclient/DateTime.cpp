// Date, Time and Timestamp values and their conversion to the client
// library's encodings.
#include "DateConversions.h"
#include "Exceptions.h"

#include <ctime>

using dbc_internals::LogicExceptionImpl;

namespace DBC {

// Converts between calendar dates, times of day and the plain integers that hold them. A date is
// one day number, 1 being 1900-01-01, and runs from -693594 (0001-01-01) to 2958464 (9999-12-31);
// a time is a count of 1/10000 s since midnight. SetDate and SetTime check a value before they
// store it, so a throw leaves the old one in place. DayToYmd and YmdToDay do the date arithmetic,
// TicksToHms and HmsToTicks that of the time. The ISC functions shift the day number by a fixed
// offset and pass the tick count through.
static bool ValidDay(int n)
{
    return static_cast<unsigned>(n + 693594) <= 3652058u;
}

// Uses integer arithmetic on a year that starts in March, which puts the leap day at the year's
// end. Null outputs are skipped, so with three nulls the call is a plain range check. On false
// nothing is written.
bool Date::DayToYmd(int n, int* year, int* month, int* day)
{
    if (!ValidDay(n))
        return false;
    // Day 1 of this count is 0000-03-01. For n = 1, a is 693902, c = 18, g = 14, y = 1899, d =
    // 307, m = 13 and dd = 1, which the month step below turns into 1900-01-01.
    int64_t a = int64_t(n) + 693901;
    int64_t c = (100 * a - 25) / 3652425;
    // g counts the century leap days that the Gregorian calendar leaves out. Adding them back lets
    // y be found with an even year of 365.25 days.
    int64_t g = c - c / 4;
    int64_t y = (100 * a - 25 + 100 * g) / 36525;
    int64_t d = a + g - 365 * y - y / 4;
    int64_t m = (5 * d + 456) / 153;
    int64_t dd = d - (153 * m - 457) / 5;
    // Months 13 and 14 are January and February of the next calendar year.
    if (m > 12) {
        y += 1;
        m -= 12;
    }
    if (year != nullptr)
        *year = static_cast<int>(y);
    if (month != nullptr)
        *month = static_cast<int>(m);
    if (day != nullptr)
        *day = static_cast<int>(dd);
    return true;
}

// Inverse of DayToYmd. The sum is formed in 64 bits so that a huge year cannot wrap into the valid
// range, and *n is written after the check, so callers can pass dayNumber itself.
bool Date::YmdToDay(int* n, int year, int month, int day)
{
    int64_t y = year, m = month;
    if (m <= 2) {
        m += 12;
        y -= 1;
    }
    int64_t result = (153 * m - 457) / 5 + day + 365 * y + y / 4 - y / 100 + y / 400 - 693901;
    if (result < INT32_MIN || result > INT32_MAX || !ValidDay(static_cast<int>(result)))
        return false;
    *n = static_cast<int>(result);
    return true;
}

// The starting value lies one below the first valid day; SetDate replaces it or throws.
Date::Date(int year, int month, int day) : dayNumber(-693595)
{
    SetDate(year, month, day);
}

// Takes the date half alone; the time of the timestamp is dropped.
Date& Date::operator=(const Timestamp& other)
{
    dayNumber = static_cast<const Date&>(other).dayNumber;
    return *this;
}

void Date::Today()
{
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0. The date is that of the local time zone.
    if (!YmdToDay(&dayNumber, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday))
        throw LogicExceptionImpl("Date::Today", "Out of range");
}

void Date::SetDate(int year, int month, int day)
{
    if (!YmdToDay(&dayNumber, year, month, day))
        throw LogicExceptionImpl("Date::SetDate", "Out of range");
}

void Date::SetDate(int n)
{
    if (!DayToYmd(n, nullptr, nullptr, nullptr))
        throw LogicExceptionImpl("Date::SetDate", "Out of range");
    dayNumber = n;
}

void Date::GetDate(int& year, int& month, int& day) const
{
    if (!DayToYmd(dayNumber, &year, &month, &day))
        throw LogicExceptionImpl("Date::GetDate", "Out of range");
}

int Date::Year() const
{
    int y;
    if (!DayToYmd(dayNumber, &y, nullptr, nullptr))
        throw LogicExceptionImpl("Date::Year", "Out of range");
    return y;
}

int Date::Month() const
{
    int m;
    if (!DayToYmd(dayNumber, nullptr, &m, nullptr))
        throw LogicExceptionImpl("Date::Month", "Out of range");
    return m;
}

int Date::Day() const
{
    int d;
    if (!DayToYmd(dayNumber, nullptr, nullptr, &d))
        throw LogicExceptionImpl("Date::Day", "Out of range");
    return d;
}

void Date::Add(int days)
{
    // A negative count moves back. The 64-bit sum cannot overflow before the range test.
    int64_t sum = int64_t(dayNumber) + days;
    if (sum < INT32_MIN || sum > INT32_MAX || !DayToYmd(static_cast<int>(sum), nullptr, nullptr, nullptr))
        throw LogicExceptionImpl("Date::Add()", "Out of range");
    dayNumber = static_cast<int>(sum);
}

void Date::StartOfMonth()
{
    int y, m;
    if (!DayToYmd(dayNumber, &y, &m, nullptr))
        throw LogicExceptionImpl("Date::StartOfMonth()", "Out of range");
    if (!YmdToDay(&dayNumber, y, m, 1))
        throw LogicExceptionImpl("Date::StartOfMonth()", "Out of range");
}

// Goes to the first of the next month and steps back one day, so month lengths and leap years need
// no table: 2024-02-10 gives 2024-03-01, then 2024-02-29.
void Date::EndOfMonth()
{
    int y, m;
    if (!DayToYmd(dayNumber, &y, &m, nullptr))
        throw LogicExceptionImpl("Date::EndOfMonth()", "Out of range");
    if (++m > 12) {
        ++y;
        m = 1;
    }
    if (!YmdToDay(&dayNumber, y, m, 1))
        throw LogicExceptionImpl("Date::EndOfMonth()", "Out of range");
    --dayNumber;
}

Time::Time(int hours, int minutes, int seconds, int tenThousandths) : ticks(0)
{
    SetTime(hours, minutes, seconds, tenThousandths);
}

Time& Time::operator=(const Timestamp& other)
{
    ticks = static_cast<const Time&>(other).ticks;
    return *this;
}

// Takes off the largest unit first and carries the rest on. 452967890 gives 12 h, rest 20967890;
// 34 min, rest 567890; 56 s, rest 7890: 12:34:56.7890.
void Time::TicksToHms(int t, int* hours, int* minutes, int* seconds, int* tenThousandths)
{
    int h = t / 36000000;
    int r = t - h * 36000000;
    int m = r / 600000;
    r -= m * 600000;
    int s = r / 10000;
    int f = r - s * 10000;
    if (hours != nullptr)
        *hours = h;
    if (minutes != nullptr)
        *minutes = m;
    if (seconds != nullptr)
        *seconds = s;
    if (tenThousandths != nullptr)
        *tenThousandths = f;
}

// Does no range check of its own; SetTime tests its arguments before it calls this.
void Time::HmsToTicks(int* t, int hours, int minutes, int seconds, int tenThousandths)
{
    *t = hours * 36000000 + minutes * 600000 + seconds * 10000 + tenThousandths;
}

void Time::SetNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    // time() has whole seconds, so the fraction is set to 0.
    HmsToTicks(&ticks, local.tm_hour, local.tm_min, local.tm_sec, 0);
}

void Time::SetTime(int hours, int minutes, int seconds, int tenThousandths)
{
    // The unsigned casts turn negative arguments into large numbers, so one comparison per field
    // covers both ends.
    if (static_cast<unsigned>(hours) > 23 || static_cast<unsigned>(minutes) > 59
        || static_cast<unsigned>(seconds) > 59 || static_cast<unsigned>(tenThousandths) > 9999)
        throw LogicExceptionImpl("Time::SetTime", "Invalid hour, minute, second values");
    HmsToTicks(&ticks, hours, minutes, seconds, tenThousandths);
}

void Time::SetTime(int t)
{
    // 863999999 is 23:59:59.9999, the last tick of a day.
    if (static_cast<unsigned>(t) > 863999999u)
        throw LogicExceptionImpl("Time::SetTime", "Invalid time value");
    ticks = t;
}

void Time::GetTime(int& hours, int& minutes, int& seconds) const
{
    TicksToHms(ticks, &hours, &minutes, &seconds, nullptr);
}

void Time::GetTime(int& hours, int& minutes, int& seconds, int& tenThousandths) const
{
    TicksToHms(ticks, &hours, &minutes, &seconds, &tenThousandths);
}

int Time::Hour() const
{
    int h;
    TicksToHms(ticks, &h, nullptr, nullptr, nullptr);
    return h;
}

int Time::Minute() const
{
    int m;
    TicksToHms(ticks, nullptr, &m, nullptr, nullptr);
    return m;
}

int Time::Second() const
{
    int s;
    TicksToHms(ticks, nullptr, nullptr, &s, nullptr);
    return s;
}

int Time::TenThousandths() const
{
    int f;
    TicksToHms(ticks, nullptr, nullptr, nullptr, &f);
    return f;
}

} // namespace DBC

namespace dbc_internals {

void ToIscDate(ISC_DATE& destination, const DBC::Date& date)
{
    // Day 0 is 1899-12-31, which is 15019 days after 1858-11-17, so 1900-01-01 goes out as 15020.
    destination = date.GetDate() + 15019;
}

void FromIscDate(DBC::Date& destination, const ISC_DATE& value)
{
    // The subtraction can fall below the int range, so it is done in 64 bits and tested before
    // narrowing; SetDate then applies the calendar range.
    int64_t n = int64_t(value) - 15019;
    if (n < INT32_MIN)
        throw LogicExceptionImpl("Date::SetDate", "Out of range");
    destination.SetDate(static_cast<int>(n));
}

void ToIscTime(ISC_TIME& destination, const DBC::Time& time)
{
    destination = static_cast<ISC_TIME>(time.GetTime());
}

void FromIscTime(DBC::Time& destination, const ISC_TIME& value)
{
    // ISC_TIME is unsigned. Testing before the cast keeps a large value from turning into a
    // negative int.
    if (value > 863999999u)
        throw LogicExceptionImpl("Time::SetTime", "Invalid time value");
    destination.SetTime(static_cast<int>(value));
}

void ToIscTimestamp(ISC_TIMESTAMP& destination, const DBC::Timestamp& timestamp)
{
    // The timestamp is passed once as a Date and once as a Time, so the two calls read separate
    // halves of it.
    ToIscDate(destination.timestamp_date, timestamp);
    ToIscTime(destination.timestamp_time, timestamp);
}

void FromIscTimestamp(DBC::Timestamp& destination, const ISC_TIMESTAMP& value)
{
    FromIscDate(destination, value.timestamp_date);
    FromIscTime(destination, value.timestamp_time);
}

} // namespace dbc_internals
