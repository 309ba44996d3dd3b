// Date-time texts of the run-time: FormatDateTime and the conversions of
// dates, times and date-times to text and back. The settings are fixed and
// never come from the process locale: dates "dd.mm.yyyy" with "." as the
// date separator, times "hh:nn:ss" with ":" as the time separator, English
// month and day names.
//
// FormatDateTime patterns:
//   d dd        day (dd zero padded); ddd dddd short or long day name;
//               ddddd the short date form
//   m mm        month; mmm mmmm short or long month name. Right after an
//               hour (h, hh) m and mm are minutes
//   yy yyyy     year, two or four digits (y and yyy count as yy and yyyy)
//   h hh        hour; n nn minute; s ss second; z zzz milliseconds
//   am/pm a/p   a 12-hour clock with that marker
//   c           the short date and the long time (the time left out at
//               midnight); t tt the short or long time
//   /  :        the date and the time separator
//   "x" 'x'     literal text; every other character stands for itself
#pragma once

#include "SysObject.h"

#include <string>

constexpr const char* kShortDateFormat = "dd.mm.yyyy";
constexpr const char* kShortTimeFormat = "hh:nn";
constexpr const char* kLongTimeFormat = "hh:nn:ss";
constexpr char kDateSeparator = '.';
constexpr char kTimeSeparator = ':';

std::string FormatDateTime(const std::string& pattern, TDateTime value);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);

// Dates are day, month, year separated by ".", "/" or "-", or year, month,
// day when the first number has four digits; a year of one or two digits
// is 2000 + y below 50, else 1900 + y. Times are hours and minutes, then
// optionally seconds and milliseconds ("12:34:56.789"). A date-time is a
// date, optionally followed by blanks and a time, or a time alone.
// Raise EConvertError "'<text>' is not a valid date" / "... time" /
// "... date and time".
bool TryStrToDate(const std::string& text, TDateTime& value);
bool TryStrToTime(const std::string& text, TDateTime& value);
bool TryStrToDateTime(const std::string& text, TDateTime& value);
TDateTime StrToDate(const std::string& text);
TDateTime StrToTime(const std::string& text);
TDateTime StrToDateTime(const std::string& text);
