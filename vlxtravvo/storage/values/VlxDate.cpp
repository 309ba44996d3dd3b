// Calendar arithmetic, times of day and time stamps of the engine.
#include "VlxDate.h"

#include <cmath>
#include <ctime>

#include "kxUtils.h"

namespace VlxDate {

namespace {

// Day count of the run-time library's date-time value 0 (1899-12-30), with
// 1 = 0001-01-01.
constexpr int32_t DateDelta = 693594;

// Indexed by month - 1 and holding 28 for February; DaysInMonth adds the leap day.
const int32_t MonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int32_t DaysInYear(int32_t year)
{
    return IsLeapYear(year) ? 366 : 365;
}

// Floor division and the matching remainder (0 <= rest < divisor).
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b) != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Never negative for a positive divisor, unlike the % operator: -1 with a divisor of 86400000
// gives 86399999.
int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

bool ValidMilliSeconds(int32_t ms)
{
    return ms >= 0 && ms < MSecsPerDay;
}

// Splits a count of milliseconds into whole days and the rest of the day.
TVlxTimeStamp FromDayNumberAndMs(int64_t dayNumber, int64_t ms)
{
    // The day has to take its carry before ms is reduced on the next line, or the carry would be
    // lost. A negative ms borrows from the previous day.
    dayNumber += FloorDiv(ms, MSecsPerDay);
    ms = FloorMod(ms, MSecsPerDay);
    return {DayNumberToDate(static_cast<int32_t>(dayNumber)), static_cast<int32_t>(ms)};
}

} // namespace

// Does no checking. Month and day together stay below 512, so packed dates compare in calendar
// order as plain integers. 2024-03-01 is 2024 * 512 + 3 * 32 + 1 = 1036385.
int32_t EncodeDate(int32_t year, int32_t month, int32_t day)
{
    return year * 512 + month * 32 + day;
}

int32_t EncodeDateChecked(int32_t year, int32_t month, int32_t day)
{
    // The month is tested before DaysInMonth is asked. The failure value is -1 because 0 already
    // means the empty date.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return -1;
    return EncodeDate(year, month, day);
}

void DecodeDate(int32_t packed, int32_t& year, int32_t& month, int32_t& day)
{
    // The empty date gives month 1 with year and day 0, where the shifts below would give month 0.
    if (packed == 0) {
        year = 0;
        month = 1;
        day = 0;
        return;
    }
    // Undoes the packing: 9 low bits for month and day, 5 of them for the day. 1036385 gives 2024,
    // 3 and 1.
    year = packed >> 9;
    month = (packed >> 5) & 15;
    day = packed & 31;
}

bool IsLeapYear(int32_t year)
{
    // 1900 is no leap year, 2000 is one, and so is year 0, on which the day numbers rely.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t year, int32_t month)
{
    // The range test also guards the array index below.
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return MonthLengths[month - 1];
}

// Counts the leap years from 0 to year - 1; the + 1 stands for year 0. For 2024 that is 505 + 1 +
// 5 - 20 = 491. Year 0 needs its own exit because the formula would already count it.
int32_t LeapDaysBefore(int32_t year)
{
    if (year == 0)
        return 0;
    int32_t y = year - 1;
    return y / 4 + 1 + y / 400 - y / 100;
}

// A negative packed value is taken by its absolute value. 2024-03-01 gives 491 + 738760 for the
// years before, 60 for January and February, and 1, together 739312.
int32_t DateToDayNumber(int32_t packed)
{
    if (packed < 0)
        packed = -packed;
    if (packed == 0)
        return 0;
    int32_t year, month, day;
    DecodeDate(packed, year, month, day);
    int32_t n = LeapDaysBefore(year) + 365 * year;
    for (int32_t m = 1; m < month && m <= 12; ++m)
        n += DaysInMonth(year, m);
    return n + day;
}

int32_t DayNumberToDate(int32_t n)
{
    // Not a day of the calendar: the empty date.
    if (n <= 0)
        return 0;
    // Dividing by 365 ignores leap days, so the year can come out too high and the loop steps
    // back. For 739312 the guess is 2025 with rest 187 - 492 = -305; one step back gives 2024 and
    // rest 61, which the month loop turns into March 1.
    int32_t year = n / 365;
    int32_t rest = n % 365 - LeapDaysBefore(year);
    while (rest <= 0) {
        --year;
        rest += DaysInYear(year);
    }
    int32_t month = 1;
    while (month < 12 && rest > DaysInMonth(year, month)) {
        rest -= DaysInMonth(year, month);
        ++month;
    }
    return EncodeDate(year, month, rest);
}

int32_t Today()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Weeks run from Monday and belong to the year of their Thursday, as in ISO 8601. 2021-01-01 is a
// Friday, its Thursday is 2020-12-31, and so it lies in week 53 of 2020. An empty or negative date
// gives 0.
int32_t WeekOfYear(int32_t packed)
{
    if (packed <= 0)
        return 0;
    // (n + 4) % 7 is the number of days since Monday, so this goes back to Monday and on to
    // Thursday.
    auto thursdayOf = [](int32_t n) { return n - (n + 4) % 7 + 3; };
    int32_t thursday = thursdayOf(DateToDayNumber(packed));
    int32_t year, month, day;
    DecodeDate(DayNumberToDate(thursday), year, month, day);
    // January 4 lies in week 1 of its year, so its Thursday is the first one that counts.
    int32_t firstThursday = thursdayOf(DateToDayNumber(EncodeDate(year, 1, 4)));
    return (thursday - firstThursday) / 7 + 1;
}

std::string DayName(int32_t dayNumber)
{
    static const char* const Names[7]
        = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // The floor remainder keeps the index in 0 to 6 for negative day numbers too. 739312 + 5
    // leaves 5, a Friday, for 2024-03-01.
    int32_t index = static_cast<int32_t>(FloorMod(static_cast<int64_t>(dayNumber) + 5, 7));
    return std::string(Names[index]).substr(0, 10);
}

int32_t SysDayToDayNumber(int32_t sysDay)
{
    // Year 0, with its 366 days, is missing from the run-time library's count.
    return sysDay + 366;
}

int32_t DayNumberToSysDay(int32_t dayNumber)
{
    // Day numbers within year 0 and the empty date become day 1, so the way back does not restore
    // them.
    return dayNumber > 366 ? dayNumber - 366 : 1;
}

int32_t EncodeTimeChecked(int32_t hour, int32_t minute, int32_t second, int32_t msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0
        || msec > 999)
        return -1;
    // The largest result is 86399999; -1 marks bad input because 0 is midnight.
    return ((hour * 60 + minute) * 60 + second) * 1000 + msec;
}

void DecodeMilliSeconds(int32_t ms, int32_t& hour, int32_t& minute, int32_t& second, int32_t& msec)
{
    // The hour is not reduced to 24. 45296789 splits into 12:34:56.789.
    hour = ms / 3600000;
    minute = ms / 60000 % 60;
    second = ms / 1000 % 60;
    msec = ms % 1000;
}

int32_t TimeStampHour(const TVlxTimeStamp& stamp)
{
    return stamp.Time / 3600000;
}
int32_t TimeStampMinute(const TVlxTimeStamp& stamp)
{
    return stamp.Time / 60000 % 60;
}
int32_t TimeStampSecond(const TVlxTimeStamp& stamp)
{
    return stamp.Time / 1000 % 60;
}
int32_t TimeStampMilliSecond(const TVlxTimeStamp& stamp)
{
    return stamp.Time % 1000;
}

void DecodeTime(int64_t time, int32_t& hour, int32_t& minute, int32_t& second, int32_t& msec, int32_t& rest)
{
    // What is left below a millisecond, in 100-ns units; for a time of day it is 0 to 9999.
    rest = static_cast<int32_t>(time % TimeUnitsPerMSec);
    DecodeMilliSeconds(static_cast<int32_t>(time / TimeUnitsPerMSec), hour, minute, second, msec);
}

int64_t CurrentTime()
{
    // Seconds and fraction come from the same clock reading, so they belong together. The result
    // counts from local midnight, not UTC.
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local {};
    localtime_r(&now.tv_sec, &local);
    int64_t seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
    // 100-ns units, rounded.
    return seconds * 10000000 + (now.tv_nsec + 50) / 100;
}

int64_t MilliSecondsToTime(int32_t ms)
{
    return static_cast<int64_t>(ms) * TimeUnitsPerMSec;
}

int64_t MinutesToTime(double minutes)
{
    // Rounds to the nearest unit: 1.5 minutes become 900000000.
    return static_cast<int64_t>(std::llround(minutes * static_cast<double>(TimeUnitsPerMinute)));
}

int32_t TimeToMilliSeconds(int64_t time)
{
    // Cuts off instead of rounding, so 19999 units are 1 ms.
    return static_cast<int32_t>(time / TimeUnitsPerMSec);
}

int32_t TimeToWholeMinutes(int64_t time)
{
    return static_cast<int32_t>(time / TimeUnitsPerMSec / 60000);
}

double TimeToMinutes(int64_t time)
{
    return static_cast<double>(time) / static_cast<double>(TimeUnitsPerMinute);
}

TVlxTimeStamp MakeTimeStamp(int32_t packed, int32_t ms)
{
    return {packed, ms};
}

TVlxTimeStamp EncodeTimeStamp(int32_t dayNumber, int64_t time)
{
    // The time is only converted, with no carry: a time of a day or more does not move the date.
    return {DayNumberToDate(dayNumber), static_cast<int32_t>(time / TimeUnitsPerMSec)};
}

TVlxTimeStamp TimeToTimeStamp(int64_t time)
{
    return EncodeTimeStamp(0, time);
}

int CompareTimeStamps(const TVlxTimeStamp& a, const TVlxTimeStamp& b)
{
    kxUtils::Precondition(ValidMilliSeconds(a.Time) && ValidMilliSeconds(b.Time),
                          "Invalid time stamp in CompareTimeStamps");
    // Works on the packed dates directly because their integer order is the calendar order.
    if (a.Date != b.Date)
        return a.Date < b.Date ? -1 : 1;
    if (a.Time != b.Time)
        return a.Time < b.Time ? -1 : 1;
    return 0;
}

TVlxTimeStamp IncTimeStamp(const TVlxTimeStamp& stamp, int64_t deltaMs)
{
    // Goes through the day number so that the change can cross days, months and years either way.
    // 10 ms after midnight less 20 ms is 86399990 on the day before.
    return FromDayNumberAndMs(DateToDayNumber(stamp.Date), static_cast<int64_t>(stamp.Time) + deltaMs);
}

// Milliseconds from b to a, negative when a is earlier. An empty date counts as day 0.
int64_t TimeStampDiff(const TVlxTimeStamp& a, const TVlxTimeStamp& b)
{
    int64_t days = static_cast<int64_t>(DateToDayNumber(a.Date)) - DateToDayNumber(b.Date);
    return days * MSecsPerDay + (static_cast<int64_t>(a.Time) - b.Time);
}

// Moves a stamp onto a grid of intervals that starts at base. For a stamp 2300 ms after base and
// an interval of 1000, mode 1 gives the middle, 2500, mode 2 the next bound, 3000, and other modes
// the lower bound, 2000. In mode 2 a stamp already on a bound still moves to the next.
TVlxTimeStamp RoundTimeStamp(const TVlxTimeStamp& stamp, int mode, const TVlxTimeStamp& base,
                             int64_t intervalMs)
{
    // A grid without width has no bound to go to.
    if (intervalMs <= 0)
        return stamp;
    int64_t k = TimeStampDiff(stamp, base) / intervalMs;
    int64_t offset;
    if (mode == 1)
        offset = k * intervalMs + intervalMs / 2;
    else if (mode == 2)
        offset = (k + 1) * intervalMs;
    else
        offset = k * intervalMs;
    return IncTimeStamp(base, offset);
}

TVlxTimeStamp DateTimeToTimeStamp(double dateTime)
{
    double whole = std::trunc(dateTime);
    // The fraction of a negative date-time still counts forward from midnight, so its sign is
    // dropped: -1.25 is 1899-12-29 at 06:00. A fraction that rounds up to a full day is carried by
    // FromDayNumberAndMs.
    int64_t ms = std::llround(std::fabs(dateTime - whole) * MSecsPerDay);
    int64_t sysDay = static_cast<int64_t>(whole) + DateDelta;
    return FromDayNumberAndMs(SysDayToDayNumber(static_cast<int32_t>(sysDay)), ms);
}

double TimeStampToDateTime(const TVlxTimeStamp& stamp)
{
    double result = 0;
    // An empty date leaves the day part at 0, so the result is the time of day alone.
    if (stamp.Date > 0)
        result = DayNumberToSysDay(DateToDayNumber(stamp.Date)) - DateDelta;
    double time = static_cast<double>(stamp.Time) / MSecsPerDay;
    // Before 1899-12-30 the time is subtracted, to match the reading in DateTimeToTimeStamp.
    return result < 0 ? result - time : result + time;
}

TVlxTimeStamp FloatToTimeStamp(double x)
{
    double whole = std::trunc(x);
    // Here x is a day number with the time as its fraction, so 367.5 is noon of 0001-01-01. The
    // fraction keeps its sign, and a negative one borrows from the previous day.
    int64_t ms = std::llround((x - whole) * MSecsPerDay);
    return FromDayNumberAndMs(static_cast<int64_t>(whole), ms);
}

double TimeStampToFloat(const TVlxTimeStamp& stamp)
{
    return DateToDayNumber(stamp.Date) + static_cast<double>(stamp.Time) / MSecsPerDay;
}

TVlxSysTimeStamp TimeStampToSysTimeStamp(const TVlxTimeStamp& stamp)
{
    // The record holds the time first and then the day. An empty date becomes day 1.
    return {stamp.Time, DayNumberToSysDay(DateToDayNumber(stamp.Date))};
}

TVlxTimeStamp SysTimeStampToTimeStamp(const TVlxSysTimeStamp& rec, bool roundToSeconds)
{
    int32_t ms = rec.Time;
    // Without rounding, the milliseconds are passed on as they are, with no carry into the date.
    if (!roundToSeconds)
        return {DayNumberToDate(SysDayToDayNumber(rec.Date)), ms};
    // Rounding the last half second of a day up carries into the next day.
    return FromDayNumberAndMs(SysDayToDayNumber(rec.Date), (static_cast<int64_t>(ms) + 500) / 1000 * 1000);
}

} // namespace VlxDate
