// The value routines of the built-ins: each takes its arguments already
// evaluated and answers the result, an error going to the solver's error
// state.  The interpreter's group routines (VlxSolverBuiltins.cpp) read the
// arguments from the code and call these; SQL calls them directly with the
// values of its own argument nodes.
//
// Where a routine behaves differently while the solver executes (checks
// that only count then, values made only then) it is told so by its
// executing flag, so that a caller outside an evaluation decides for
// itself.  Every integer step checks its range before it converts: a value
// that does not fit is error 43, never a wrapped or undefined one.
// Generated texts are capped at 16 MB (error 99).
#include "VlxCoreSolver.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <sys/random.h>

#include "SysFormat.h"
#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxDate.h"
#include "VlxGuid.h"
#include "VlxHtml.h"
#include "VlxLanguageTypes.h"
#include "VlxLatin1.h"
#include "VlxNumText.h"
#include "VlxParse.h"
#include "VlxRelation.h"
#include "VlxStrRoutines.h"

namespace {

// Texts that built-ins make may not grow beyond this.
constexpr size_t kMaxGeneratedText = TVlxSolver::kMaxTextValue;

// The upper bound is exclusive because 2^63 can be held by a double but not by int64_t, while
// -2^63 fits both. NaN and infinities fail the first test. Callers truncate or round first and
// cast only after this check.
bool FitsInt64(double x)
{
    return std::isfinite(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0;
}

// Precision of the time texts: 0 is 3 (milliseconds), 1 and below 2,
// above 4 is 4.
int TimePrecision(int64_t precision)
{
    if (precision == 0)
        return 3;
    if (precision < 2)
        return 2;
    return precision > 4 ? 4 : static_cast<int>(precision);
}

// Date and time parts far outside their range are brought into the range of
// the checked encoders, which refuse them all the same.
int32_t Small(int64_t n)
{
    // Without the clamp the narrowing could turn nonsense into a valid part: 4294967297 would
    // become month 1, whereas here it becomes 99999 and is refused.
    return static_cast<int32_t>(std::clamp<int64_t>(n, -99999, 99999));
}

// Stricter than the check in FnTimeStr and FnDateTimeStr: 86,400,000 is refused here, because as
// an hour, minute or second it lies outside the day.
bool TimeOfDayValid(const TVlxTimeStamp& stamp)
{
    return stamp.Time >= 0 && stamp.Time < VlxDate::MSecsPerDay;
}

} // namespace

void TVlxCoreSolver::ResetErrorState()
{
    // Number and text describe one error and are cleared together. FnMakeTime stores its warning
    // only when the number is 0, so a leftover number would suppress it.
    error_ = 0;
    ErrorText.clear();
}

// ---------------------------------------------------------------- dates

int64_t TVlxCoreSolver::FnDay(const TVlxTimeStamp& stamp)
{
    // stamp.Date is a packed date, not a day number. DecodeDate takes the packed form and delivers
    // all three parts at once, of which this function and the next two each return one.
    int32_t year = 0, month = 0, day = 0;
    VlxDate::DecodeDate(stamp.Date, year, month, day);
    return day;
}

int64_t TVlxCoreSolver::FnMonth(const TVlxTimeStamp& stamp)
{
    int32_t year = 0, month = 0, day = 0;
    VlxDate::DecodeDate(stamp.Date, year, month, day);
    return month;
}

int64_t TVlxCoreSolver::FnYear(const TVlxTimeStamp& stamp)
{
    int32_t year = 0, month = 0, day = 0;
    VlxDate::DecodeDate(stamp.Date, year, month, day);
    return year;
}

std::u16string TVlxCoreSolver::FnTimeStr(const TVlxTimeStamp& stamp, int64_t precision, bool executing)
{
    // 86,400,000 itself is accepted: the end of the day.
    if (stamp.Time < 0 || stamp.Time > VlxDate::MSecsPerDay) {
        // A time out of range always gives an empty text, but the error is raised only for a
        // caller that says it is executing.
        if (executing)
            SetError(49, u"Time");
        return {};
    }
    return AnsiToWide(VlxDate::TimeMsToStr(stamp.Time, TimePrecision(precision)));
}

std::u16string TVlxCoreSolver::FnDateStr(const TVlxTimeStamp& stamp)
{
    return AnsiToWide(VlxDate::DateToStr(stamp.Date));
}

std::u16string TVlxCoreSolver::FnDayOfWeek(const TVlxTimeStamp& stamp)
{
    // The name is looked up by day number, so the packed date is converted first; the name is cut
    // to ten characters.
    return AnsiToWide(VlxDate::DayName(VlxDate::DateToDayNumber(stamp.Date)).substr(0, 10));
}

int64_t TVlxCoreSolver::FnWeek(const TVlxTimeStamp& stamp)
{
    return VlxDate::WeekOfYear(stamp.Date);
}

std::u16string TVlxCoreSolver::FnDateTimeStr(const TVlxTimeStamp& stamp, int64_t precision, bool executing)
{
    // The time is tested before the date, so a stamp with both parts out of range is reported as
    // "Time".
    if (stamp.Time < 0 || stamp.Time > VlxDate::MSecsPerDay) {
        if (executing)
            SetError(49, u"Time");
        return {};
    }
    // The comparison is made on packed dates, so the limit is packed as well: the last day
    // accepted is 31 December 9999.
    if (stamp.Date < 0 || stamp.Date > VlxDate::EncodeDate(9999, 12, 31)) {
        if (executing)
            SetError(49, u"Date");
        return {};
    }
    return AnsiToWide(VlxDate::TimeStampToStr(stamp, TimePrecision(precision)));
}

void TVlxCoreSolver::FnDateTimeVal(const std::u16string& text, bool executing, TVlxVariant& result)
{
    TVlxTimeStamp parsed;
    // Any nonzero answer means that the text is no date and time. The result is then null even
    // when no error is raised, so a caller that is not executing can recognise the failure by the
    // null.
    if (VlxDate::StrToTimeStamp(text, parsed) != 0) {
        VlxVariant::SetNull(result);
        if (executing)
            SetError(137, text);
        return;
    }
    VlxVariant::SetTimeStamp(result, parsed);
}

int64_t TVlxCoreSolver::FnHour(const TVlxTimeStamp& stamp)
{
    // FnHour, FnMinute, FnSecond and FnMillisecond have no executing flag: a bad time sets error
    // 49 on every call, and the 0 returned with it is not a real reading.
    if (!TimeOfDayValid(stamp)) {
        SetError(49, u"Time");
        return 0;
    }
    return VlxDate::TimeStampHour(stamp);
}

int64_t TVlxCoreSolver::FnMinute(const TVlxTimeStamp& stamp)
{
    if (!TimeOfDayValid(stamp)) {
        SetError(49, u"Time");
        return 0;
    }
    return VlxDate::TimeStampMinute(stamp);
}

int64_t TVlxCoreSolver::FnSecond(const TVlxTimeStamp& stamp)
{
    if (!TimeOfDayValid(stamp)) {
        SetError(49, u"Time");
        return 0;
    }
    return VlxDate::TimeStampSecond(stamp);
}

int64_t TVlxCoreSolver::FnMillisecond(const TVlxTimeStamp& stamp)
{
    if (!TimeOfDayValid(stamp)) {
        SetError(49, u"Time");
        return 0;
    }
    return VlxDate::TimeStampMilliSecond(stamp);
}

// Rounds the stamp to a grid of the given interval that starts at offset, with bound passed on to
// RoundTimeStamp. The result is made null first, so every refusal leaves null together with an
// error.
void TVlxCoreSolver::FnIntervalBound(const TVlxTimeStamp& stamp, int64_t interval, int64_t bound,
                                     double offset, TVlxVariant& result)
{
    VlxVariant::SetNull(result);
    // An interval of 0 has no grid: an error, never a division by zero.
    if (interval <= 0) {
        SetError(49, u"Interval");
        return;
    }
    // Written as a negated range so that NaN, which fails every comparison, is refused too. It
    // must come before FloatToTimeStamp, which then sees only offsets from 0 up to, but not
    // including, 3652426.
    if (!(offset >= 0 && offset < 3652426.0) || !TimeOfDayValid(stamp)) {
        SetError(43);
        return;
    }
    // bound is limited to the int range before the cast, so a huge value keeps its sign instead of
    // wrapping.
    VlxVariant::SetTimeStamp(
        result,
        VlxDate::RoundTimeStamp(stamp, static_cast<int>(std::clamp<int64_t>(bound, INT32_MIN, INT32_MAX)),
                                VlxDate::FloatToTimeStamp(offset), interval));
}

TVlxTimeStamp TVlxCoreSolver::FnCombineDateTime(int64_t dayNumber, int64_t time)
{
    // A day number out of range is moved to the nearest limit without an error: -5 becomes 0. The
    // limit also makes the narrowing cast lossless. The time is passed on as it is.
    return VlxDate::EncodeTimeStamp(static_cast<int32_t>(std::clamp<int64_t>(dayNumber, 0, 3652425)), time);
}

int64_t TVlxCoreSolver::FnWeekDayNo(const TVlxTimeStamp& stamp)
{
    // Adding 4 before the remainder fixes which day is number 1, and the final 1 moves the range
    // from 0..6 to 1..7: day number 2 gives 6 % 7 + 1 = 7, and day number 3 gives 7 % 7 + 1 = 1.
    return (VlxDate::DateToDayNumber(stamp.Date) + 4) % 7 + 1;
}

void TVlxCoreSolver::FnMakeDate(int64_t year, int64_t month, int64_t day, bool make, TVlxVariant& result)
{
    // With make off the parts are not looked at; today's date merely gives the result its type.
    if (!make) {
        VlxVariant::SetDate(result, VlxDate::DateToDayNumber(VlxDate::Today()));
        return;
    }
    // The encoder answers a negative number for parts that make no date. The error text shows the
    // caller's own numbers, not the limited ones: year 200000 is checked as 99999 but reported as
    // 200000.
    const int32_t packed = VlxDate::EncodeDateChecked(Small(year), Small(month), Small(day));
    if (packed < 0) {
        VlxVariant::SetNull(result);
        SetError(137, Format("%d-%d-%d", {year, month, day}));
        return;
    }
    // SetDate takes a day number, so the packed date has to be converted; storing it directly
    // would give a different day.
    VlxVariant::SetDate(result, VlxDate::DateToDayNumber(packed));
}

void TVlxCoreSolver::FnMakeTime(int64_t hour, int64_t minute, int64_t second, int64_t millisecond, bool make,
                                TVlxVariant& result)
{
    // Stored before any check, so time 0 is the result both when make is off and when the parts
    // are refused.
    VlxVariant::SetTime(result, 0);
    if (!make)
        return;
    const int32_t milliseconds
        = VlxDate::EncodeTimeChecked(Small(hour), Small(minute), Small(second), Small(millisecond));
    if (milliseconds < 0) {
        // A warning: the evaluation goes on with the value as it was.
        if (error_ == 0) {
            // Set directly and only when no error is pending, so that this warning cannot replace
            // an earlier, more serious error.
            error_ = -140;
            ErrorText = AnsiToWide(Format("%d:%d:%d.%d", {hour, minute, second, millisecond}));
        }
        return;
    }
    VlxVariant::SetTime(result, VlxDate::MilliSecondsToTime(milliseconds));
}

void TVlxCoreSolver::FnMakeDateTime(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                                    int64_t second, int64_t millisecond, bool make, TVlxVariant& result)
{
    // Without make the result is today at midnight, which only supplies the type.
    if (!make) {
        VlxVariant::SetTimeStamp(result, VlxDate::MakeTimeStamp(VlxDate::Today(), 0));
        return;
    }
    VlxVariant::SetNull(result);
    // Date and time are checked in this order and the first failure returns, so with both wrong
    // only the date is reported. Unlike FnMakeTime, which keeps time 0, refused parts leave a null
    // here.
    const int32_t packed = VlxDate::EncodeDateChecked(Small(year), Small(month), Small(day));
    if (packed < 0) {
        SetError(137, Format("%d-%d-%d", {year, month, day}));
        return;
    }
    const int32_t milliseconds
        = VlxDate::EncodeTimeChecked(Small(hour), Small(minute), Small(second), Small(millisecond));
    if (milliseconds < 0) {
        SetError(-140, Format("%d:%d:%d.%d", {hour, minute, second, millisecond}));
        return;
    }
    VlxVariant::SetTimeStamp(result, VlxDate::MakeTimeStamp(packed, milliseconds));
}

TVlxTimeStamp TVlxCoreSolver::FnCurrentTimeStamp()
{
    // EncodeTimeStamp expects a day number, whereas MakeTimeStamp takes the packed date, hence the
    // conversion of Today().
    return VlxDate::EncodeTimeStamp(VlxDate::DateToDayNumber(VlxDate::Today()), VlxDate::CurrentTime());
}

// ---------------------------------------------------------------- one text

std::u16string TVlxCoreSolver::FnUpper(const std::u16string& text)
{
    std::u16string upper = text;
    UpperCaseLatin1Wide(upper);
    return upper;
}

std::u16string TVlxCoreSolver::FnLower(const std::u16string& text)
{
    return LowerCaseLatin1Wide(text);
}

int64_t TVlxCoreSolver::FnLength(const std::u16string& text)
{
    // Counts UTF-16 units, so a character outside the basic plane, stored as a surrogate pair,
    // counts as 2.
    return static_cast<int64_t>(text.size());
}

int64_t TVlxCoreSolver::FnAsc(const std::u16string& text)
{
    // The value of the first UTF-16 unit, 0 to 65535. An empty text gives 0, the same as a text
    // that begins with a zero character.
    return text.empty() ? 0 : text[0];
}

void TVlxCoreSolver::FnRealVal(const std::u16string& text, TVlxVariant& value)
{
    // Takes the flag from the solver's own state; callers outside an evaluation use the other
    // overload and pass it themselves.
    FnRealVal(text, IsComputing(), value);
}

void TVlxCoreSolver::FnRealVal(const std::u16string& text, bool executing, TVlxVariant& value)
{
    TVlxVariant literal;
    // Works in two steps, text to literal and literal to real. Both report failure as a negative
    // code, which the block at the end turns into 0.0 and, when executing, into the positive error
    // number with the text.
    int32_t result = VlxParse::ParseLiteral(text, literal);
    if (result == 0) {
        result = Convert(value, literal, false, ltReal);
        // Convert can succeed for a literal type that the strict type rules do not let become a
        // real. That case is turned into error 44 afterwards, and the value already written is
        // reset to 0.0 below.
        if (result == 0 && (!CanConvert(ltReal, literal.Tag, StrictTypes != 0)))
            result = -44;
    }
    if (result < 0) {
        VlxVariant::SetFloat(value, false, vtFloat, 0);
        if (executing)
            SetError(-result, text);
    }
}

// ---------------------------------------------------------------- numbers

int64_t TVlxCoreSolver::FnInt(double x)
{
    // Cuts toward zero, so -2.7 gives -2. The cut comes before the range check because the cast is
    // only defined for a whole part that fits.
    const double whole = std::trunc(x);
    if (!FitsInt64(whole)) {
        SetError(43);
        return 0;
    }
    return static_cast<int64_t>(whole);
}

int64_t TVlxCoreSolver::FnRandom(int64_t high)
{
    // Seeded once, on the first call, and shared by all solvers of the process, so the sequence
    // continues from call to call instead of starting again.
    static std::mt19937_64 generator {std::random_device {}()};
    // The results run from 0 to high - 1; a limit of 0 or below gives 0, which also keeps the
    // remainder from dividing by zero.
    return high > 0 ? static_cast<int64_t>(generator() % static_cast<uint64_t>(high)) : 0;
}

double TVlxCoreSolver::FnLog(double x, bool executing)
{
    // The negated comparison also catches NaN, and the second test catches infinity, whose
    // logarithm is infinite.
    if (!(x > 0) || !std::isfinite(std::log(x))) {
        if (executing)
            SetError(43);
        return 0;
    }
    return std::log(x);
}

double TVlxCoreSolver::FnExp(double x)
{
    const double result = std::exp(x);
    // Arguments above about 709.78 overflow to infinity and become error 43. Very negative ones
    // sink to 0, which is finite and a normal result.
    if (!std::isfinite(result)) {
        SetError(43);
        return 0;
    }
    return result;
}

double TVlxCoreSolver::FnSqrt(double x, bool executing)
{
    // Negated so that NaN is refused along with negative numbers; zero passes.
    if (!(x >= 0)) {
        if (executing)
            SetError(43);
        return 0;
    }
    return std::sqrt(x);
}

std::u16string TVlxCoreSolver::FnChr(int64_t code)
{
    // A non-negative remainder: negative codes wrap like positive ones.
    int64_t rest = code % 65535;
    // In C++ the remainder takes the sign of the left operand: -1 leaves -1, and adding 65535
    // gives 65534.
    if (rest < 0)
        rest += 65535;
    return std::u16string(1, static_cast<char16_t>(rest));
}

std::u16string TVlxCoreSolver::FnDigitStr(double x)
{
    const double whole = std::trunc(x);
    // Values beyond 32 bits are held at the nearest limit without an error, so 3e9 is worded as
    // 2147483647; NaN and infinities are worded as 0. The clamp also keeps the cast defined.
    const int64_t limited
        = std::isfinite(whole) ? static_cast<int64_t>(std::clamp(whole, -2147483648.0, 2147483647.0)) : 0;
    return AnsiToWide(DigitsToWords(limited));
}

double TVlxCoreSolver::FnCeil(double x)
{
    const double rounded = std::ceil(x);
    // The result stays a double but must fit a signed 32-bit integer. The check is on the rounded
    // value: 2147483647.5 rounds up to 2147483648 and is error 43, while FnFloor accepts the same
    // argument.
    if (!std::isfinite(rounded) || rounded < -2147483648.0 || rounded > 2147483647.0) {
        SetError(43);
        return 0;
    }
    return rounded;
}

double TVlxCoreSolver::FnFloor(double x)
{
    const double rounded = std::floor(x);
    if (!std::isfinite(rounded) || rounded < -2147483648.0 || rounded > 2147483647.0) {
        SetError(43);
        return 0;
    }
    return rounded;
}

// ---------------------------------------------------------------- two texts

int64_t TVlxCoreSolver::FnPos(const std::u16string& part, const std::u16string& whole)
{
    const size_t at = whole.find(part);
    // Positions count from 1, so "cd" in "abcd" is at 3, and 0 means not found. The test for an
    // empty part is needed because find reports an empty text as a hit at the start.
    return part.empty() || at == std::u16string::npos ? 0 : static_cast<int64_t>(at) + 1;
}

int64_t TVlxCoreSolver::FnScan(const std::u16string& part, const std::u16string& whole)
{
    // Searched on the 8-bit forms; overlapping hits count.
    const std::string p = WideToAnsi(part);
    const std::string w = WideToAnsi(whole);
    int64_t count = 0;
    // An empty part would be found at every position, so it is left out and counts 0.
    if (!p.empty()) {
        // The search resumes one character after each hit, not after its end, so "aa" is counted 3
        // times in "aaaa".
        for (size_t at = w.find(p); at != std::string::npos; at = w.find(p, at + 1))
            ++count;
    }
    return count;
}

std::u16string TVlxCoreSolver::FnSubPath(const std::u16string& whole, const std::u16string& part)
{
    if (!part.empty() && whole.find(part) != std::u16string::npos)
        return whole.substr(std::min(part.size(), whole.size()));
    return whole;
}

std::u16string TVlxCoreSolver::FnLTrim(const std::u16string& text, const std::u16string& character)
{
    std::u16string trimmed = text;
    // Only the first character of the second argument matters: "xy" trims x and leaves y. An empty
    // one means blanks.
    TrimLeftCharWide(trimmed, character.empty() ? u' ' : character[0]);
    return trimmed;
}

std::u16string TVlxCoreSolver::FnRTrim(const std::u16string& text, const std::u16string& character)
{
    std::u16string trimmed = text;
    TrimRightCharWide(trimmed, character.empty() ? u' ' : character[0]);
    return trimmed;
}

// ---------------------------------------------------------------- group 207

int64_t TVlxCoreSolver::FnTestBit(int64_t number, int64_t bit)
{
    const uint32_t low = static_cast<uint32_t>(number);
    // Brings any bit number into 0..31, including negative ones, whose remainder is negative in
    // C++: 33 becomes 1 and -1 becomes 31. Only the low 32 bits of the number are tested.
    const int64_t at = ((bit % 32) + 32) % 32;
    return (low >> at) & 1u;
}

// The precision also decides the result type: above 0 it is a float with at most 15 decimals, at 0
// or below an integer. A negative precision rounds to a whole number just as 0 does, not to tens
// or hundreds.
void TVlxCoreSolver::FnRound(double x, int64_t precision, TVlxVariant& result)
{
    if (precision > 0) {
        double rounded = x;
        // NaN and infinities skip the rounding and are stored as they are, without an error; the
        // whole-number branch below refuses them with error 43.
        if (std::isfinite(rounded))
            RoundToDecimals(rounded, static_cast<int32_t>(std::min<int64_t>(precision, 15)));
        VlxVariant::SetFloat(result, false, vtFloat, rounded);
        return;
    }
    // Halves to even.
    const double whole = std::nearbyint(x);
    // nearbyint takes 2.5 to 2 and 3.5 to 4 in the default rounding mode, and the result must
    // still fit before it is cast.
    if (!FitsInt64(whole)) {
        VlxVariant::SetNull(result);
        SetError(43);
        return;
    }
    VlxVariant::SetInteger(result, false, static_cast<int64_t>(whole));
}

std::u16string TVlxCoreSolver::FnNTimes(const std::u16string& text, int64_t count)
{
    if (count <= 0 || text.empty())
        return {};
    // Dividing the limit avoids a product that could overflow for a huge count. The test for an
    // empty text above must come first, since it keeps this division from dividing by zero.
    if (static_cast<uint64_t>(count) > kMaxGeneratedText / text.size()) {
        SetError(99);
        return {};
    }
    std::u16string result;
    result.reserve(text.size() * static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        result += text;
    return result;
}

std::u16string TVlxCoreSolver::FnExchange(const std::u16string& text, const std::u16string& from,
                                          const std::u16string& to)
{
    // An empty search text must leave here: it is found everywhere and would advance the counting
    // loop by nothing, so the loop would never end.
    if (from.empty())
        return text;
    size_t hits = 0;
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + from.size()))
        ++hits;
    // The final size is worked out before anything is built: 10 characters with 3 hits of 1
    // character replaced by 4 make 10 + 3 * 3 = 19. The first comparison keeps the unsigned
    // difference from wrapping when the text shrinks.
    if (to.size() > from.size() && text.size() + hits * (to.size() - from.size()) > kMaxGeneratedText) {
        SetError(99);
        return {};
    }
    std::u16string result = text;
    WideReplaceAll(result, from, to);
    return result;
}

std::u16string TVlxCoreSolver::FnLeftStr(const std::u16string& text, int64_t count)
{
    // The cast is made only for positive counts, since a negative one would become a huge size_t
    // and select the whole text instead of nothing.
    const size_t n = count <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(count), text.size());
    return text.substr(0, n);
}

std::u16string TVlxCoreSolver::FnRightStr(const std::u16string& text, int64_t count)
{
    const size_t n = count <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(count), text.size());
    // n is at most the length of the text, so the start cannot drop below zero; a count larger
    // than the text returns all of it.
    return text.substr(text.size() - n);
}

std::u16string TVlxCoreSolver::FnFillStr(const std::u16string& text, const std::u16string& fill,
                                         int64_t length)
{
    // Without a fill text the original is returned whole, even if it is longer than length; going
    // on would take a remainder by zero in the loop.
    if (fill.empty())
        return text;
    if (length > static_cast<int64_t>(kMaxGeneratedText)) {
        SetError(99);
        return {};
    }
    const size_t size = length <= 0 ? 0 : static_cast<size_t>(length);
    std::u16string result = text.substr(0, std::min(size, text.size()));
    // The pattern starts with its first character wherever the text ends: "ab" filled with "xyz"
    // to 7 gives "abxyzxy". A longer text has already been cut to size, and the loop then does
    // nothing.
    for (size_t i = 0; result.size() < size; ++i)
        result += fill[i % fill.size()];
    return result;
}

std::u16string TVlxCoreSolver::FnToHtml(const std::u16string& text, const std::u16string& keep)
{
    std::u16string encoded = text;
    HtmlEncodeWide(encoded, keep);
    return encoded;
}

int64_t TVlxCoreSolver::FnBitShl(int64_t number, int64_t count)
{
    // Counts outside 0..63 shift everything out.
    if (count < 0 || count > 63)
        return 0;
    // Shifted as unsigned, so bits may move into or past the sign bit without trouble: 1 shifted
    // by 63 gives the smallest negative number.
    return static_cast<int64_t>(static_cast<uint64_t>(number) << count);
}

int64_t TVlxCoreSolver::FnBitShr(int64_t number, int64_t count)
{
    if (count < 0 || count > 63)
        return 0;
    // The unsigned cast makes zeros enter from the left instead of copies of the sign: -1 shifted
    // by 60 gives 15. A count of 0 returns the number unchanged, sign included.
    return static_cast<int64_t>(static_cast<uint64_t>(number) >> count);
}

std::u16string TVlxCoreSolver::FnHexStr(int64_t number, int64_t digits)
{
    if (digits > static_cast<int64_t>(kMaxGeneratedText)) {
        SetError(99);
        return {};
    }
    // Only the low 32 bits are written, so -1 gives FFFFFFFF.
    std::string text = Format("%X", {static_cast<int64_t>(static_cast<uint32_t>(number))});
    // digits is a minimum width: 255 with 4 gives 00FF, while with 1 it stays FF and nothing is
    // cut. Zero and negative widths therefore add nothing.
    if (digits > static_cast<int64_t>(text.size()))
        text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return AnsiToWide(text);
}

std::u16string TVlxCoreSolver::FnNewGuid(bool executing)
{
    // Stays all zeros when not executing, so a checking pass gets a text of the right form without
    // drawing random bytes.
    TGUID guid {};
    if (executing) {
        uint8_t bytes[16] = {};
        size_t got = 0;
        while (got < sizeof bytes) {
            // getrandom may deliver fewer bytes than asked for, so each round requests the
            // remainder behind what has already arrived.
            const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        guid.D1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
        guid.D2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
        // Version 4, the variant of RFC 4122.
        guid.D3 = static_cast<uint16_t>(((bytes[6] & 0x0F) | 0x40) << 8 | bytes[7]);
        std::copy(bytes + 8, bytes + 16, guid.D4);
        // Clears the top two bits and sets them to 10, so this byte lies between 0x80 and 0xBF;
        // the other six bits stay as drawn.
        guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80);
    }
    return AnsiToWide(GuidToText(guid));
}

void TVlxCoreSolver::FnStr(const TVlxVariant& argument, int64_t width, int64_t precision, char16_t thousands,
                           char16_t fill, char16_t decimal, TVlxVariant& result)
{
    // The empty text set here is what remains for a null argument, which is no error, and for each
    // error return below.
    VlxVariant::SetString(result, u"", false);
    if (VlxVariant::IsNull(argument))
        return;
    double x = 0;
    if (argument.Tag == vtInteger) {
        x = static_cast<double>(argument.Int);
    } else if (argument.Tag == vtFloat) {
        x = argument.Float;
    } else {
        TVlxVariant converted;
        // Other types are tried as an integer first and as a real second. The tag is checked as
        // well as the return code, because only the matching member of the variant may be read.
        if (Convert(converted, argument, false, ltInteger) == 0 && converted.Tag == vtInteger)
            x = static_cast<double>(converted.Int);
        else if (Convert(converted, argument, false, ltReal) == 0 && converted.Tag == vtFloat)
            x = converted.Float;
        else {
            SetError(44, Vlx02::EasyTypeToName(argument.Tag) + "->" + Vlx02::EasyTypeToName(ltReal));
            return;
        }
    }
    if (!std::isfinite(x)) {
        SetError(43);
        return;
    }
    // FormatNumber takes 8-bit characters, so a separator or fill character above 255 is shown as
    // '?' instead of being cut to an unrelated one.
    auto narrow = [](char16_t c) { return static_cast<char>(c < 256 ? c : '?'); };
    // Width and decimals are limited to 0..80 and 0..11 without an error; a width of 200 is
    // treated as 80.
    const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(width, 0, 80));
    const int32_t d = static_cast<int32_t>(std::clamp<int64_t>(precision, 0, 11));
    VlxVariant::SetString(
        result, AnsiToWide(FormatNumber(x, w, d, narrow(decimal), narrow(thousands), narrow(fill))), false);
}

// Answers true only when it has stored the name of an enumeration value. With false the result is
// untouched and no error is set by this function itself, so the caller decides what to do with the
// number.
bool TVlxCoreSolver::FnEnumStr(const TVlxVariant& argument, int32_t relationNo, int32_t column,
                               TVlxVariant& result)
{
    if (argument.Tag != vtInteger)
        return false;
    TVlxRelation* relation = GetRelation(relationNo);
    // The cast yields null both for a column that is no enumeration and for a missing definition,
    // so one test below covers these and an unknown relation.
    const auto* definition
        = relation ? dynamic_cast<const TVlxEnumColumnDef*>(relation->GetColumnDef(column)) : nullptr;
    // Values count from 1: 1 selects element 0, and with three values 0 and 4 are refused before
    // the subtraction and the indexing.
    if (definition == nullptr || argument.Int < 1
        || argument.Int > static_cast<int64_t>(definition->GetValues().size()))
        return false;
    VlxVariant::SetString(result, AnsiToWide(definition->GetValues()[static_cast<size_t>(argument.Int - 1)]),
                          false);
    return true;
}
