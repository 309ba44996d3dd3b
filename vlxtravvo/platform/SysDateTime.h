// The run-time's date-time value (TDateTime: days since 1899-12-30, the
// time of day as the fraction), its time-stamp record, and DOS date-times
// (the 32-bit file times of find records). Local time is the C library's.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <ctime>

// Days since 0001-01-01 (that day is 1) and milliseconds since midnight.
struct TTimeStamp {
    int32_t Time = 0;
    int32_t Date = 0;
};

constexpr int32_t DateDelta = 693594; // days from 0001-01-01 (day 1) to 1899-12-30 (day 0)
constexpr int32_t MSecsPerDay = 86400000;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Raise EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);

TDateTime Now();
TDateTime Date();
TDateTime Time();

TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Milliseconds since 0001-01-01 00:00 less one day (Date * MSecsPerDay +
// Time). A stamp with a negative time or a date of 0 or below raises
// EConvertError "'<date>.<time>' is not a valid timestamp".
double TimeStampToMSecs(const TTimeStamp& stamp);
// The reverse: whole days and the milliseconds left.
TTimeStamp MSecsToTimeStamp(double msecs);

// Local time of a Unix time and back.
TDateTime UnixToDateTime(time_t seconds);
time_t DateTimeToUnix(TDateTime value);

// DOS date-time: bits 25-31 year - 1980, 21-24 month, 16-20 day, 11-15 hour,
// 5-10 minute, 0-4 second / 2. Dates before 1980 give 1980-01-01 00:00.
int32_t DateTimeToFileDate(TDateTime value);
TDateTime FileDateToDateTime(int32_t fileDate);
int32_t UnixToFileDate(time_t seconds);
