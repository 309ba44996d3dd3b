// The engine's own calendar: packed dates, day numbers, times of day and
// time stamps, with their text forms and parsers.
//
//   packed date  year * 512 + month * 32 + day; 0 is the empty date
//   day number   days counted from 0000-01-01 = 1 (year 0 is a leap year),
//                so 0001-01-01 is 367; 0 is the empty date
//   milliseconds since midnight, 0..86399999
//   time         64-bit count of 100-ns units since midnight
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A date with its time of day: packed date, then milliseconds since midnight.
struct TVlxTimeStamp {
    int32_t Date = 0;
    int32_t Time = 0;
    bool operator==(const TVlxTimeStamp&) const = default;
};

// The run-time library's time-stamp record: milliseconds, then the day count
// with 1 = 0001-01-01.
struct TVlxSysTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;
    bool operator==(const TVlxSysTimeStamp&) const = default;
};

namespace VlxDate {

constexpr int32_t MSecsPerDay = 86400000;
constexpr int64_t TimeUnitsPerMSec = 10000;
constexpr int64_t TimeUnitsPerMinute = 600000000;

// Calendar.
int32_t EncodeDate(int32_t year, int32_t month, int32_t day);
int32_t EncodeDateChecked(int32_t year, int32_t month, int32_t day);
void DecodeDate(int32_t packed, int32_t& year, int32_t& month, int32_t& day);
bool IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);
int32_t LeapDaysBefore(int32_t year);
int32_t DateToDayNumber(int32_t packed);
int32_t DayNumberToDate(int32_t dayNumber);
int32_t Today();
int32_t WeekOfYear(int32_t packed);
std::string DayName(int32_t dayNumber);
int32_t SysDayToDayNumber(int32_t sysDay);
int32_t DayNumberToSysDay(int32_t dayNumber);

// Times of day.
int32_t EncodeTimeChecked(int32_t hour, int32_t minute, int32_t second, int32_t msec);
void DecodeMilliSeconds(int32_t ms, int32_t& hour, int32_t& minute, int32_t& second, int32_t& msec);
int32_t TimeStampHour(const TVlxTimeStamp& stamp);
int32_t TimeStampMinute(const TVlxTimeStamp& stamp);
int32_t TimeStampSecond(const TVlxTimeStamp& stamp);
int32_t TimeStampMilliSecond(const TVlxTimeStamp& stamp);
void DecodeTime(int64_t time, int32_t& hour, int32_t& minute, int32_t& second, int32_t& msec, int32_t& rest);
int64_t CurrentTime();
int64_t MilliSecondsToTime(int32_t ms);
int64_t MinutesToTime(double minutes);
int32_t TimeToMilliSeconds(int64_t time);
int32_t TimeToWholeMinutes(int64_t time);
double TimeToMinutes(int64_t time);

// Time stamps.
TVlxTimeStamp MakeTimeStamp(int32_t packed, int32_t ms);
TVlxTimeStamp EncodeTimeStamp(int32_t dayNumber, int64_t time);
TVlxTimeStamp TimeToTimeStamp(int64_t time);
int CompareTimeStamps(const TVlxTimeStamp& a, const TVlxTimeStamp& b);
TVlxTimeStamp IncTimeStamp(const TVlxTimeStamp& stamp, int64_t deltaMs);
int64_t TimeStampDiff(const TVlxTimeStamp& a, const TVlxTimeStamp& b);
TVlxTimeStamp RoundTimeStamp(const TVlxTimeStamp& stamp, int mode, const TVlxTimeStamp& base,
                             int64_t intervalMs);
// Date-time values are days since 1899-12-30 with the time as the fraction.
TVlxTimeStamp DateTimeToTimeStamp(double dateTime);
double TimeStampToDateTime(const TVlxTimeStamp& stamp);
TVlxTimeStamp FloatToTimeStamp(double x);
double TimeStampToFloat(const TVlxTimeStamp& stamp);
TVlxSysTimeStamp TimeStampToSysTimeStamp(const TVlxTimeStamp& stamp);
TVlxTimeStamp SysTimeStampToTimeStamp(const TVlxSysTimeStamp& rec, bool roundToSeconds);

// Display styles, process-wide; both are 3 from the start.
void SetStyles(int16_t dateStyle, int16_t timeStyle);
int16_t GetDateStyle();
int16_t GetTimeStyle();

// Text forms.  Empty text for empty or invalid values.
std::string DateToStr(int32_t packed);
std::string DateToDmyStr(int32_t packed);
std::string TimeMsToStr(int32_t ms, int precision);
std::string TimeToFixedStr(int precision, int64_t time);
std::string TimeMsToFixedStr(int32_t ms, int precision);
std::string TimeStampToStr(const TVlxTimeStamp& stamp, int precision);
std::string TimeStampToFixedStr(const TVlxTimeStamp& stamp, int precision);

// Parsers: 0 when the text is valid, 1 when not.
int StrToDate(std::string_view text, int32_t& packed);
int StrToMilliSeconds(std::string_view text, int32_t& ms);
int StrToTime(std::string_view text, int64_t& time);
int ShortStrToTimeStamp(std::string_view text, TVlxTimeStamp& stamp);
int StrToTimeStamp(const std::u16string& text, TVlxTimeStamp& stamp);

// Reads a number of a date or time text from a 0-based position (see the
// parsers): an asked separator must stand at the position, digits are read
// while the value stays below 10000.
int32_t ParseNumber(std::string_view text, char separator, size_t& position);

} // namespace VlxDate
