/*
 * Turns date-times into text by walking a pattern run by run, and reads them back by splitting
 * text into groups of digits. Formatting goes through Formatter, which decodes the value once and
 * appends to out_; the forms that stand for a whole date or time run a nested pattern into the
 * same buffer. The Try functions return false for text they cannot use, and the StrTo functions
 * wrap them and raise EConvertError instead. Range checks on the parsed numbers are left to
 * TryEncodeDate and TryEncodeTime.
 */
#include "SysDateFormat.h"

#include "SysDateTime.h"
#include "SysExceptions.h"
#include "SysText.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace {

const char* const kShortMonths[12]
    = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7]
    = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Pads but does not cut: 7 with two digits gives "07", 123 with two digits stays "123".
std::string Padded(int value, int digits)
{
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < digits)
        s.insert(s.begin(), '0');
    return s;
}

struct Parts {
    int year, month, day, hour, minute, second, msec, dayOfWeek;
};

class Formatter {
public:
    Formatter(TDateTime value)
    {
        DecodeDate(value, p_.year, p_.month, p_.day);
        DecodeTime(value, p_.hour, p_.minute, p_.second, p_.msec);
        p_.dayOfWeek = DayOfWeek(value);
        // Judged on the rounded milliseconds, so a value less than half a millisecond past
        // midnight still counts as midnight.
        midnight_ = p_.hour == 0 && p_.minute == 0 && p_.second == 0 && p_.msec == 0;
    }

    // Appends the pattern's text to out_. depth is 0 for the caller's pattern and 1 for a nested
    // one; c, t and ddddd expand only at depth 0, which keeps the recursion to one level.
    void Run(const std::string& pattern, int depth)
    {
        // A twelve-hour marker anywhere in the pattern changes how hours print.
        const std::string lower = LowerCase(pattern);
        // Each run decides this for its own pattern: in "t am/pm" the nested "hh:nn" holds no
        // marker, so its hours stay on 24.
        const bool twelve
            = lower.find("am/pm") != std::string::npos || lower.find("a/p") != std::string::npos;
        // Set by an hour and cleared by the next other letter run. In "hh:mm" the colon keeps it,
        // so mm prints minutes; in "hh:nn mm" the nn clears it, so mm prints the month. Quoted
        // text and am/pm markers skip the update and leave it as it was.
        bool afterHour = false;
        size_t i = 0;
        while (i < pattern.size()) {
            const char c = pattern[i];
            const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const size_t n = RunLength(pattern, i, c);
            if (c == '"' || c == '\'') {
                // The literal ends at the next quote of the same kind, so the other kind can stand
                // inside it. Without a closing quote the rest of the pattern is literal.
                const size_t end = pattern.find(c, i + 1);
                out_ += pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                i = end == std::string::npos ? pattern.size() : end + 1;
                continue;
            }
            if (lc == 'a' && lower.compare(i, 5, "am/pm") == 0) {
                // The marker is copied from the pattern itself, which keeps its case: at 15:00
                // "AM/PM" prints "PM" and "am/pm" prints "pm".
                out_ += p_.hour < 12 ? pattern.substr(i, 2) : pattern.substr(i + 3, 2);
                i += 5;
                continue;
            }
            if (lc == 'a' && lower.compare(i, 3, "a/p") == 0) {
                out_ += p_.hour < 12 ? pattern.substr(i, 1) : pattern.substr(i + 2, 1);
                i += 3;
                continue;
            }
            // Only letters change what an "m" after an hour means.
            bool hour = std::isalpha(static_cast<unsigned char>(c)) ? false : afterHour;
            switch (lc) {
            case 'y':
                out_ += n >= 3 ? Padded(p_.year, 4) : Padded(p_.year % 100, 2);
                break;
            case 'm':
                // Three or more letters give a month name even after an hour.
                if (afterHour && n <= 2)
                    out_ += Padded(p_.minute, n == 1 ? 1 : 2);
                else if (n == 1 || n == 2)
                    out_ += Padded(p_.month, static_cast<int>(n));
                else
                    out_ += n == 3 ? kShortMonths[p_.month - 1] : kLongMonths[p_.month - 1];
                break;
            case 'd':
                if (n <= 2)
                    out_ += Padded(p_.day, static_cast<int>(n));
                else if (n == 3)
                    out_ += kShortDays[p_.dayOfWeek - 1];
                else if (n == 4)
                    out_ += kLongDays[p_.dayOfWeek - 1];
                else if (depth == 0)
                    Run(kShortDateFormat, depth + 1);
                break;
            case 'h': {
                int h = p_.hour;
                // Hours 0 and 12 both leave 0 and print as 12; 13 prints as 1.
                if (twelve) {
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                out_ += Padded(h, n == 1 ? 1 : 2);
                hour = true;
                break;
            }
            case 'n':
                out_ += Padded(p_.minute, n == 1 ? 1 : 2);
                break;
            case 's':
                out_ += Padded(p_.second, n == 1 ? 1 : 2);
                break;
            case 'z':
                // One or two letters print the number unpadded, three or more pad it: 7 ms is "7"
                // or "007".
                out_ += Padded(p_.msec, n >= 3 ? 3 : 1);
                break;
            case 'c':
                // The whole run of letters counts as one form, so "cc" prints a single date-time.
                if (depth == 0) {
                    Run(kShortDateFormat, depth + 1);
                    if (!midnight_) {
                        out_ += ' ';
                        Run(kLongTimeFormat, depth + 1);
                    }
                }
                break;
            case 't':
                if (depth == 0)
                    Run(n == 1 ? kShortTimeFormat : kLongTimeFormat, depth + 1);
                break;
            case '/':
                out_.append(n, kDateSeparator);
                break;
            case ':':
                out_.append(n, kTimeSeparator);
                break;
            default:
                out_.append(n, c);
                break;
            }
            afterHour = hour;
            i += n;
        }
    }

    std::string out_;

private:
    // Length of the run of the same letter (any case) at i.
    static size_t RunLength(const std::string& s, size_t i, char c)
    {
        // The character at i belongs to its own run, so the length is at least 1 and the loop in
        // Run moves on.
        const int lc = std::tolower(static_cast<unsigned char>(c));
        size_t j = i;
        while (j < s.size() && std::tolower(static_cast<unsigned char>(s[j])) == lc)
            ++j;
        return j - i;
    }

    Parts p_ {};
    bool midnight_ = false;
};

// Splits at any of the separators into numbers; false when something else
// appears.
bool Numbers(const std::string& text, const std::string& separators, std::vector<std::string>& parts)
{
    parts.clear();
    std::string current;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            current += c;
        } else if (separators.find(c) != std::string::npos) {
            // An empty group, as in "1..2" or after a leading separator, is refused. The check
            // after the loop does the same for a trailing separator and for empty text.
            if (current.empty())
                return false;
            parts.push_back(current);
            current.clear();
        } else {
            return false;
        }
    }
    if (current.empty())
        return false;
    parts.push_back(current);
    return true;
}

// Ten digits may not fit an int, and std::stoi would throw. The -1 lies outside the ranges of
// TryEncodeDate and TryEncodeTime, so such text is refused like any other bad number.
int ToInt(const std::string& digits)
{
    return digits.size() > 9 ? -1 : std::stoi(digits);
}

} // namespace

std::string FormatDateTime(const std::string& pattern, TDateTime value)
{
    Formatter f(value);
    f.Run(pattern.empty() ? std::string("c") : pattern, 0);
    return f.out_;
}

std::string DateToStr(TDateTime value)
{
    return FormatDateTime(kShortDateFormat, value);
}

std::string TimeToStr(TDateTime value)
{
    return FormatDateTime(kLongTimeFormat, value);
}

std::string DateTimeToStr(TDateTime value)
{
    return FormatDateTime("c", value);
}

bool TryStrToDate(const std::string& text, TDateTime& value)
{
    std::vector<std::string> parts;
    // Separators may be mixed, as in "1.2/2024", but there must be exactly three numbers.
    if (!Numbers(Trim(text), ".-/", parts) || parts.size() != 3)
        return false;
    int day, month, year;
    const bool yearFirst = parts[0].size() == 4;
    if (yearFirst) {
        year = ToInt(parts[0]);
        month = ToInt(parts[1]);
        day = ToInt(parts[2]);
    } else {
        day = ToInt(parts[0]);
        month = ToInt(parts[1]);
        year = ToInt(parts[2]);
        // The length of the group decides, not its value: "24" becomes 2024 and "75" becomes 1975,
        // while "0024" stays year 24.
        if (parts[2].size() <= 2)
            year += year < 50 ? 2000 : 1900;
    }
    return TryEncodeDate(year, month, day, value);
}

bool TryStrToTime(const std::string& text, TDateTime& value)
{
    const std::string t = Trim(text);
    std::string clock = t;
    std::string msecs;
    const size_t dot = t.find('.');
    if (dot != std::string::npos) {
        clock = t.substr(0, dot);
        msecs = t.substr(dot + 1);
        if (msecs.empty() || msecs.size() > 3 || msecs.find_first_not_of("0123456789") != std::string::npos)
            return false;
        // The digits are a decimal fraction of a second, so "5" means 500 ms and "07" means 70 ms.
        while (msecs.size() < 3)
            msecs += '0';
    }
    std::vector<std::string> parts;
    if (!Numbers(clock, ":", parts) || parts.size() < 2 || parts.size() > 3)
        return false;
    // A fraction needs seconds to belong to: "12:30.5" is refused, "12:30:00.5" is not.
    if (!msecs.empty() && parts.size() != 3)
        return false;
    const int second = parts.size() == 3 ? ToInt(parts[2]) : 0;
    return TryEncodeTime(ToInt(parts[0]), ToInt(parts[1]), second, msecs.empty() ? 0 : ToInt(msecs), value);
}

bool TryStrToDateTime(const std::string& text, TDateTime& value)
{
    const std::string t = Trim(text);
    const size_t blank = t.find(' ');
    if (blank == std::string::npos) {
        // The order of the two attempts does not matter to the result, since a time needs a colon
        // and a date refuses one.
        if (TryStrToDate(t, value))
            return true;
        return TryStrToTime(t, value);
    }
    TDateTime date, time;
    // Both halves go into locals, so value stays untouched unless both parse. Further blanks
    // between them are trimmed by the two calls.
    if (!TryStrToDate(t.substr(0, blank), date) || !TryStrToTime(t.substr(blank + 1), time))
        return false;
    // Before 1899-12-30 the day is negative and the fraction counts away from zero, so the time is
    // subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25. Adding it would give -0.75, which decodes
    // as 18:00 on 1899-12-30.
    value = date < 0 ? date - time : date + time;
    return true;
}

TDateTime StrToDate(const std::string& text)
{
    TDateTime v;
    if (!TryStrToDate(text, v))
        throw EConvertError("'" + text + "' is not a valid date");
    return v;
}

TDateTime StrToTime(const std::string& text)
{
    TDateTime v;
    if (!TryStrToTime(text, v))
        throw EConvertError("'" + text + "' is not a valid time");
    return v;
}

TDateTime StrToDateTime(const std::string& text)
{
    TDateTime v;
    if (!TryStrToDateTime(text, v))
        throw EConvertError("'" + text + "' is not a valid date and time");
    return v;
}
