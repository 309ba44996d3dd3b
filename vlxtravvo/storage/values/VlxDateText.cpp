// Text forms of dates, times and time stamps, and their parsers.
#include <cctype>
#include <cstdio>

#include "SysUnicode.h"
#include "VlxDate.h"

namespace VlxDate {

namespace {

// Converts dates, times and time stamps to text and parses them back. The two style values below
// are shared by the whole program: they steer DateToStr, TimeMsToStr and the separator of
// TimeStampToStr, while the Dmy and Fixed writers and the parsers ignore them. Parsers return 0
// for success and 1 for rejected text, and advance one position through the text with ParseNumber,
// so unread characters reveal a malformed tail. Time stamp text is split into a date part and a
// time part, which go to the single parsers.
int16_t DateStyle = 3;
int16_t TimeStyle = 3;

// The value in decimal, zero-padded to the width ("%0*d").
std::string Digits(int32_t value, int width)
{
    // The digit loop below needs a non-negative value, since % yields negative remainders. Here
    // the sign counts towards the width: -5 with width 3 gives "-05".
    if (value < 0) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
        return buffer;
    }
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    // The width is a minimum, so longer numbers stay whole. The comparison also keeps a negative
    // difference from becoming a huge size_t.
    std::string text(count < width ? static_cast<size_t>(width - count) : 0, '0');
    while (count > 0)
        text += digits[--count];
    return text;
}

// The run-time library refuses to build a date-time value of such a date.
bool Encodable(int32_t year, int32_t month, int32_t day)
{
    // The month range is tested before DaysInMonth is called, so that call sees only months 1 to
    // 12.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1
        && day <= DaysInMonth(year, month);
}

int ClampPrecision(int precision)
{
    return precision < 1 ? 1 : (precision > 4 ? 4 : precision);
}

// Time of day in the fixed parts hh, nn, ss, zzz joined as asked.
std::string JoinTime(int32_t hour, bool padHour, int32_t minute, int32_t second, int32_t msec, int precision,
                     char msSeparator)
{
    // Precision counts the parts shown: 1 is hours only, 4 adds milliseconds. Hour 9 unpadded, 5,
    // 7 and 3 with precision 4 and ',' give "9:05:07,003".
    std::string text = Digits(hour, padHour ? 2 : 1);
    if (precision >= 2)
        text += ":" + Digits(minute, 2);
    if (precision >= 3)
        text += ":" + Digits(second, 2);
    if (precision >= 4)
        text += msSeparator + Digits(msec, 3);
    return text;
}

std::string Truncated(std::string text, size_t limit)
{
    // Without this test resize would lengthen short text with zero characters.
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

// Reads hour, minute, second and fraction; see StrToMilliSeconds.
int ParseMilliSeconds(std::string_view text, int32_t& ms)
{
    size_t pos = 0;
    // Absent parts read as 0 without moving pos, so "7:30" is half past seven and empty text is
    // midnight.
    int32_t hour = ParseNumber(text, 0, pos);
    int32_t minute = ParseNumber(text, ':', pos);
    int32_t second = ParseNumber(text, ':', pos);
    int32_t fraction = ParseNumber(text, '.', pos);
    // Set before the first return, so rejected text leaves 0; StrToTime converts ms without
    // looking at the result.
    ms = 0;
    if (fraction >= 1000)
        return 1;
    // Called only after the range checks, which keep the product within int32_t; the largest
    // result is 86400000.
    auto total = [&](int32_t h) { return ((h * 60 + minute) * 60 + second) * 1000 + fraction; };
    if (pos >= text.size()) {
        bool inDay = hour <= 23 && minute <= 59 && second <= 59;
        // 24:00 is accepted as the end of the day, but only with all other parts zero.
        bool endOfDay = hour == 24 && minute == 0 && second == 0 && fraction == 0;
        if (!inDay && !endOfDay)
            return 1;
        ms = total(hour);
        return 0;
    }
    // What is left must be exactly one blank and two letters, as in "3:15 pm".
    if (text.size() - pos != 3 || text[pos] != ' ')
        return 1;
    char a = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos + 1])));
    char m = static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos + 2])));
    if ((a != 'A' && a != 'P') || m != 'M')
        return 1;
    if (hour < 1 || hour > 12 || minute > 59 || second > 59)
        return 1;
    // 12 am is hour 0 and 12 pm is hour 12, so 12 drops to 0 before the afternoon shift. "3:15 pm"
    // becomes 15:15, or 54900000 ms.
    if (hour == 12)
        hour = 0;
    if (a == 'P')
        hour += 12;
    ms = total(hour);
    return 0;
}

} // namespace

void SetStyles(int16_t dateStyle, int16_t timeStyle)
{
    // Stored unchecked: values without a case of their own take the default branch of the writers.
    DateStyle = dateStyle;
    TimeStyle = timeStyle;
}

int16_t GetDateStyle()
{
    return DateStyle;
}
int16_t GetTimeStyle()
{
    return TimeStyle;
}

std::string DateToStr(int32_t packed)
{
    int32_t year, month, day;
    DecodeDate(packed, year, month, day);
    // A year of 0 or a date not on the calendar gives empty text, which TimeStampToStr takes as
    // having no date.
    if (year == 0 || !Encodable(year, month, day))
        return {};
    std::string text;
    switch (DateStyle) {
    case 0:
        text = Digits(day, 2) + "." + Digits(month, 2) + "." + Digits(year, 4);
        break;
    case 1:
        // Two-digit years come back unchanged through StrToDate only for 1930 to 2029.
        text = Digits(day, 1) + "." + Digits(month, 2) + "." + Digits(year % 100, 2);
        break;
    case 2:
        text = Digits(month, 1) + "/" + Digits(day, 1) + "/" + Digits(year % 100, 2);
        break;
    default: // 3, and the system's short date form, which is the same here
        text = Digits(year, 4) + "-" + Digits(month, 2) + "-" + Digits(day, 2);
        break;
    }
    return Truncated(text, 10);
}

std::string DateToDmyStr(int32_t packed)
{
    int32_t year, month, day;
    DecodeDate(packed, year, month, day);
    if (year == 0)
        return {};
    // There is no calendar check here; the remainders only hold each part to its two or four
    // digits.
    day %= 100;
    month %= 100;
    year %= 10000;
    // Negative parts would produce characters other than digits in the array below.
    if (day < 0 || month < 0 || year < 0)
        return Digits(day, 2) + "." + Digits(month, 2) + "." + Digits(year, 4);
    // The array has no terminating zero, so its size must be passed to the string.
    const char text[10] = {char('0' + day / 10),         char('0' + day % 10),       '.',
                           char('0' + month / 10),       char('0' + month % 10),     '.',
                           char('0' + year / 1000),      char('0' + year / 100 % 10), char('0' + year / 10 % 10),
                           char('0' + year % 10)};
    return std::string(text, sizeof text);
}

std::string TimeMsToStr(int32_t ms, int precision)
{
    if (ms < 0 || ms > MSecsPerDay)
        return {};
    int32_t hour, minute, second, msec;
    DecodeMilliSeconds(ms, hour, minute, second, msec);
    precision = ClampPrecision(precision);
    std::string text;
    switch (TimeStyle) {
    case 0:
        text = JoinTime(hour, true, minute, second, msec, precision, '.');
        break;
    case 1:
        text = JoinTime(hour, false, minute, second, msec, precision, ',');
        break;
    case 2: {
        // Hours 0 and 12 both show as 12; hour 13 shows as "1" with " pm", and hour 24 counts as "
        // am".
        int32_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
        bool pm = hour >= 12 && hour < 24;
        text = JoinTime(hour12, false, minute, second, msec, precision, '.') + (pm ? " pm" : " am");
        break;
    }
    case -1: // the system's short (hh:nn) and long (hh:nn:ss) forms
        text = JoinTime(hour, true, minute, second, msec, precision <= 2 ? 2 : 3, '.');
        break;
    default:
        text = JoinTime(hour, false, minute, second, msec, precision, '.');
        break;
    }
    return Truncated(text, 20);
}

std::string TimeMsToFixedStr(int32_t ms, int precision)
{
    // Only negative times are refused here, whereas TimeMsToStr also refuses those beyond one day.
    if (ms < 0)
        return {};
    int32_t hour, minute, second, msec;
    DecodeMilliSeconds(ms, hour, minute, second, msec);
    return Truncated(JoinTime(hour, true, minute, second, msec, ClampPrecision(precision), '.'), 20);
}

std::string TimeToFixedStr(int precision, int64_t time)
{
    if (time < 0)
        return {};
    return TimeMsToFixedStr(TimeToMilliSeconds(time), precision);
}

std::string TimeStampToStr(const TVlxTimeStamp& stamp, int precision)
{
    std::string date = DateToStr(stamp.Date);
    if (date.empty())
        return {};
    // The underscore is used only when both styles are 0; ShortStrToTimeStamp accepts either
    // separator.
    const char* separator = (DateStyle == 0 && TimeStyle == 0) ? "_" : " ";
    return Truncated(date + separator + TimeMsToStr(stamp.Time, precision), 30);
}

std::string TimeStampToFixedStr(const TVlxTimeStamp& stamp, int precision)
{
    // Without a date the time stands alone and gets no separator, unlike TimeStampToStr, which
    // then returns nothing.
    std::string text = DateToDmyStr(stamp.Date);
    if (!text.empty())
        text += "_";
    return Truncated(text + TimeMsToFixedStr(stamp.Time, precision), 30);
}

int32_t ParseNumber(std::string_view text, char separator, size_t& position)
{
    if (separator != 0) {
        // A missing separator gives 0 and leaves position alone, so the caller can try the next
        // separator or find unread text.
        if (position >= text.size() || text[position] != separator)
            return 0;
        ++position;
    }
    int32_t value = 0;
    // The limit is tested before multiplying, so at most 99999 is reached and nothing overflows.
    // In "123456" the 6 stays unread.
    while (position < text.size() && IsDigitChar(text[position]) && value < 10000) {
        value = value * 10 + (text[position] - '0');
        ++position;
    }
    return value;
}

int StrToDate(std::string_view text, int32_t& packed)
{
    packed = 0;
    if (text.empty())
        return 0;
    size_t pos = 0;
    int32_t year, month, day;
    size_t yearChars;
    // Counts the characters of the year without its separator, since "24" and "0024" have the same
    // value but only the former gets a century.
    auto readYear = [&](char separator) {
        size_t start = pos;
        year = ParseNumber(text, separator, pos);
        yearChars = pos - start - (pos > start && separator != 0 ? 1 : 0);
    };
    // The separator decides the order: day first with '.', month first with '/', otherwise year
    // first.
    if (text.find('.') != std::string_view::npos) {
        day = ParseNumber(text, 0, pos);
        month = ParseNumber(text, '.', pos);
        readYear('.');
    } else if (text.find('/') != std::string_view::npos) {
        month = ParseNumber(text, 0, pos);
        day = ParseNumber(text, '/', pos);
        readYear('/');
    } else {
        readYear(0);
        month = ParseNumber(text, '-', pos);
        day = ParseNumber(text, '-', pos);
    }
    if (pos < text.size() || year > 9999)
        return 1;
    // "29" becomes 2029 and "30" becomes 1930. An omitted year counts as zero characters, so "5.3"
    // is 5 March 2000.
    if (yearChars <= 2) {
        if (year < 30)
            year += 2000;
        else if (year < 100)
            year += 1900;
    }
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return 1;
    if (day > DaysInMonth(year, month))
        return 1;
    packed = EncodeDate(year, month, day);
    return 0;
}

int StrToMilliSeconds(std::string_view text, int32_t& ms)
{
    return ParseMilliSeconds(text, ms);
}

int StrToTime(std::string_view text, int64_t& time)
{
    int32_t ms;
    int result = ParseMilliSeconds(text, ms);
    time = MilliSecondsToTime(ms);
    return result;
}

int ShortStrToTimeStamp(std::string_view text, TVlxTimeStamp& stamp)
{
    stamp = {};
    // The underscore goes first because the time part may itself contain a blank, as in
    // "05.03.2024_3:15 pm".
    size_t split = text.find('_');
    if (split == std::string_view::npos)
        split = text.find(' ');
    std::string_view datePart, timePart;
    bool hasTime = true;
    if (split == std::string_view::npos) {
        // With no separator, a colon marks a bare time, which gets the date 1 January of year 1.
        if (text.find(':') == std::string_view::npos) {
            datePart = text;
            hasTime = false;
        } else {
            stamp.Date = EncodeDate(1, 1, 1);
            return StrToMilliSeconds(text, stamp.Time);
        }
    } else {
        // StrToDate accepts empty text, so a missing date before the separator has to be refused
        // here.
        if (split == 0)
            return 1;
        datePart = text.substr(0, split);
        timePart = text.substr(split + 1);
    }
    if (StrToDate(datePart, stamp.Date) != 0) {
        stamp.Time = 0;
        return 1;
    }
    if (!hasTime)
        return 0;
    // If the time is rejected the parsed date stays in stamp, so callers must go by the result.
    return StrToMilliSeconds(timePart, stamp.Time);
}

int StrToTimeStamp(const std::u16string& text, TVlxTimeStamp& stamp)
{
    stamp = {};
    if (text.empty())
        return 0;
    // The locale's date-time form is fixed to yyyy-mm-dd hh:nn:ss here, which
    // the short form reads as well; the locale form also allows blanks around.
    std::string narrow = WideToAnsi(text);
    size_t first = narrow.find_first_not_of(' ');
    size_t last = narrow.find_last_not_of(' ');
    std::string trimmed = first == std::string::npos ? std::string() : narrow.substr(first, last - first + 1);
    // A failed attempt leaves nothing behind, because ShortStrToTimeStamp clears stamp on entry.
    // Text of blanks only skips this step and is rejected below, though empty text succeeds.
    if (!trimmed.empty() && trimmed != narrow && ShortStrToTimeStamp(trimmed, stamp) == 0)
        return 0;
    if (narrow.size() > 255)
        narrow.resize(255);
    return ShortStrToTimeStamp(narrow, stamp);
}

} // namespace VlxDate
