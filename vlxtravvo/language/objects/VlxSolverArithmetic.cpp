// The interpreter's value arithmetic: the six operators and conversion
// between language types.  Every integer operation checks its range (a
// 64-bit result that does not fit is -43, never a wrapped value), and every
// float result or float-to-integer step checks for NaN and infinity, so no
// operation relies on traps or undefined behaviour.
#include "VlxSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "SysFormat.h"
#include "SysUnicode.h"
#include "VlxCoder.h"
#include "VlxDate.h"
#include "VlxLanguageTypes.h"
#include "VlxNumText.h"
#include "VlxVariant.h"
#include "kxUtils.h"

namespace {

constexpr int16_t kOverflow = -43;
constexpr int16_t kMismatch = -44;
constexpr int16_t kDivisionByZero = -178;
constexpr int16_t kInvalidDate = -137;
constexpr int16_t kInvalidTime = -140;
constexpr int16_t kInvalidTimeStamp = -158;

// Times are counts of these units. MoveTime wraps its results into 0 to kUnitsPerDay - 1.
constexpr int64_t kUnitsPerDay = int64_t(VlxDate::MSecsPerDay) * VlxDate::TimeUnitsPerMSec;
constexpr int64_t kMinutesPerDay = 1440;
// The last day the calendar holds (9999-12-31).
constexpr int64_t kMaxDayNumber = 3652425;

bool IsNumber(uint16_t tag)
{
    return tag == vtInteger || tag == vtFloat;
}

// Callers check IsNumber first, since any tag but vtInteger reads Float. Integers beyond 2^53 may
// lose their last digits in the double.
double NumberOf(const TVlxVariant& v)
{
    return v.Tag == vtInteger ? static_cast<double>(v.Int) : v.Float;
}

bool IsObject(uint16_t tag)
{
    return Vlx02::IsObjectType(tag);
}

// Rounds half to even into 64 bits; false for NaN, infinity or a value out
// of range.
bool RoundToInt64(double x, int64_t& value)
{
    if (!std::isfinite(x))
        return false;
    const double rounded = std::nearbyint(x);
    // The bounds differ on purpose: -2^63 is a valid 64-bit value, while 2^63 is the first one too
    // large. The test must come before the cast, which is undefined for a value out of range.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return false;
    value = static_cast<int64_t>(rounded);
    return true;
}

// Leaves v as it was when the result is NaN or infinite, so an operand that is also the result
// survives the error.
int16_t SetReal(TVlxVariant& v, double x)
{
    if (!std::isfinite(x))
        return kOverflow;
    VlxVariant::SetFloat(v, false, vtFloat, x);
    return 0;
}

int16_t SetDay(TVlxVariant& v, int64_t day)
{
    // Tested in 64 bits before the day is narrowed to 32, and v is only written when the day is in
    // the calendar.
    if (day < 0 || day > kMaxDayNumber)
        return kOverflow;
    VlxVariant::SetDate(v, static_cast<int32_t>(day));
    return 0;
}

int64_t DayOf(const TVlxTimeStamp& stamp)
{
    return VlxDate::DateToDayNumber(stamp.Date);
}

// A time stamp moved by a count of milliseconds, within the calendar.
int16_t MoveTimeStamp(TVlxVariant& v, const TVlxTimeStamp& stamp, int64_t deltaMs)
{
    // Turns the stamp into milliseconds since day 0, so that a move carries over midnight by
    // itself: day 10 at 23:00 plus 7,200,000 ms is 954,000,000 ms, which is day 11 at 01:00.
    int64_t total = 0;
    if (__builtin_mul_overflow(DayOf(stamp), int64_t(VlxDate::MSecsPerDay), &total)
        || __builtin_add_overflow(total, int64_t(stamp.Time), &total)
        || __builtin_add_overflow(total, deltaMs, &total))
        return kOverflow;
    // The division drops the time of day, so each millisecond of the last day is still accepted.
    if (total < 0 || total / VlxDate::MSecsPerDay > kMaxDayNumber)
        return kOverflow;
    VlxVariant::SetTimeStamp(v, VlxDate::IncTimeStamp(VlxDate::MakeTimeStamp(0, 0), total));
    return 0;
}

int16_t MoveTimeStampDays(TVlxVariant& v, const TVlxTimeStamp& stamp, double days)
{
    int64_t ms = 0;
    // The fraction of a day is kept to the millisecond: 0.5 moves the stamp by 43,200,000 ms. A
    // product that became infinite or NaN is refused by the rounding.
    if (!RoundToInt64(days * VlxDate::MSecsPerDay, ms))
        return kOverflow;
    return MoveTimeStamp(v, stamp, ms);
}

// A day count as a time stamp at midnight; false out of the calendar.
bool DaysToTimeStamp(double days, TVlxTimeStamp& stamp)
{
    // The upper bound is the day after the last one and is excluded, so 3652425.75 passes as a
    // time on the last day.
    if (!std::isfinite(days) || days < 0 || days >= double(kMaxDayNumber + 1))
        return false;
    stamp = VlxDate::FloatToTimeStamp(days);
    return true;
}

// The C++ remainder takes the sign of a, so a negative one is lifted by b: -5 and 3 give -2, then
// 1. Expects b above 0.
int64_t FloorMod(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// A time moved by minutes, wrapped into one day.
int16_t MoveTime(TVlxVariant& v, int64_t time, const TVlxVariant& minutes, bool subtract)
{
    int64_t units = 0;
    if (minutes.Tag == vtInteger) {
        // Whole days are dropped before the scaling, which keeps the product small for any
        // integer: 1500 minutes count as 60.
        units = (minutes.Int % kMinutesPerDay) * VlxDate::TimeUnitsPerMinute;
    } else {
        if (!std::isfinite(minutes.Float))
            return kOverflow;
        units = std::llround(std::fmod(minutes.Float, double(kMinutesPerDay)) * VlxDate::TimeUnitsPerMinute);
    }
    units = FloorMod(units, kUnitsPerDay);
    // Subtracting is adding the rest of the day. For 00:30 minus 60 minutes the 60 become 1380,
    // and 30 + 1380 + 1440 = 2850 wraps to 1410, which is 23:30.
    if (subtract)
        units = kUnitsPerDay - units;
    VlxVariant::SetTime(v, FloorMod(FloorMod(time, kUnitsPerDay) + units + kUnitsPerDay, kUnitsPerDay));
    return 0;
}

// Looks at the time part only; the date part is not tested.
bool ValidStamp(const TVlxTimeStamp& stamp)
{
    return stamp.Time >= 0 && stamp.Time < VlxDate::MSecsPerDay;
}

int16_t IntegerOperation(int64_t a, int64_t b, bool modulo, TVlxVariant& result)
{
    if (b == 0)
        return kDivisionByZero;
    // The quotient would be 2^63, which does not fit, and C++ leaves both / and % undefined for
    // this pair. The remainder is 0 mathematically, so modulo answers that without computing it.
    if (a == std::numeric_limits<int64_t>::min() && b == -1) {
        if (modulo) {
            VlxVariant::SetInteger(result, false, 0);
            return 0;
        }
        return kOverflow;
    }
    // Both operators truncate toward zero: -7 and 2 give the quotient -3 and the remainder -1.
    VlxVariant::SetInteger(result, false, modulo ? a % b : a / b);
    return 0;
}

} // namespace

// Chooses by the tag of left, then of right. A pair with no rule leaves the switch by break and
// ends in the mismatch at the bottom. On every error left keeps its old value, since it is written
// only after the checks have passed.
int16_t TVlxSolver::Add(TVlxVariant& left, const TVlxVariant& right)
{
    if (VlxVariant::IsNull(left) || VlxVariant::IsNull(right)) {
        VlxVariant::SetNull(left);
        return 0;
    }
    const uint16_t rt = right.Tag;
    switch (left.Tag) {
    case vtInteger: {
        const int64_t a = left.Int;
        int64_t sum = 0;
        // The result is an integer, not a time or date: 30 plus the time 01:15 is 105 minutes, and
        // a number plus a date is a day number. With the operands swapped, the result keeps the
        // type time or date.
        if (rt == vtInteger || rt == vtTime || rt == vtDate) {
            const int64_t b = rt == vtInteger ? right.Int
                : rt == vtTime                ? VlxDate::TimeToWholeMinutes(right.Int)
                                              : right.Int;
            if (__builtin_add_overflow(a, b, &sum))
                return kOverflow;
            VlxVariant::SetInteger(left, false, sum);
            return 0;
        }
        if (rt == vtFloat)
            return SetReal(left, double(a) + right.Float);
        // Here the integer counts days and the result takes the type of the right operand, unlike
        // the time and date cases above.
        if (rt == vtTimeStamp) {
            int64_t ms = 0;
            if (__builtin_mul_overflow(a, int64_t(VlxDate::MSecsPerDay), &ms))
                return kOverflow;
            return MoveTimeStamp(left, VlxVariant::AsTimeStamp(right), ms);
        }
        break;
    }
    case vtFloat: {
        const double a = left.Float;
        if (IsNumber(rt))
            return SetReal(left, a + NumberOf(right));
        if (rt == vtTime)
            return SetReal(left, a + VlxDate::TimeToMinutes(right.Int));
        if (rt == vtDate)
            return SetReal(left, a + double(right.Int));
        if (rt == vtTimeStamp)
            return MoveTimeStampDays(left, VlxVariant::AsTimeStamp(right), a);
        break;
    }
    case vtString:
        if (rt == vtString) {
            // The inner minimum keeps the unsigned subtraction from wrapping when left is already
            // over the limit; then only an empty right text passes. The test is made before the
            // append, so an oversized text is never built.
            if (right.Text.size() > kMaxTextValue - std::min(left.Text.size(), kMaxTextValue)) {
                ErrorText.clear();
                return -kTextTooLong;
            }
            left.Text += right.Text;
            return 0;
        }
        break;
    case vtTime:
        // The result stays a time and wraps at midnight, so it carries no day.
        if (IsNumber(rt))
            return MoveTime(left, left.Int, right, false);
        break;
    case vtDate:
        if (rt == vtInteger) {
            int64_t day = 0;
            if (__builtin_add_overflow(left.Int, right.Int, &day))
                return kOverflow;
            // The sum may fit 64 bits and still lie outside the calendar, so SetDay tests it
            // again.
            return SetDay(left, day);
        }
        // A date moves by whole days only, with halves rounded to even: 2.5 adds 2 and 3.5 adds 4.
        // A time stamp keeps the fraction instead.
        if (rt == vtFloat) {
            int64_t days = 0;
            if (!RoundToInt64(right.Float, days) || std::llabs(days) > 2 * kMaxDayNumber)
                return kOverflow;
            return SetDay(left, left.Int + days);
        }
        break;
    case vtTimeStamp:
        if (rt == vtInteger) {
            int64_t ms = 0;
            if (__builtin_mul_overflow(right.Int, int64_t(VlxDate::MSecsPerDay), &ms))
                return kOverflow;
            return MoveTimeStamp(left, VlxVariant::AsTimeStamp(left), ms);
        }
        if (rt == vtFloat)
            return MoveTimeStampDays(left, VlxVariant::AsTimeStamp(left), right.Float);
        break;
    default:
        if (!IsObject(left.Tag))
            return 0; // empty, automation objects and lists stay as they are
        break;
    }
    // The right type is named first, as the one that could not be joined to the left. The tag of
    // left is still the original one here.
    ErrorText = AnsiToWide(Vlx02::EasyTypeToName(rt) + "->" + Vlx02::EasyTypeToName(left.Tag));
    return kMismatch;
}

// Follows the pattern of Add, but the order of the operands changes the type of the result more
// often: a difference of two dates, times or time stamps is a number, while a number taken from
// one of them gives that type back.
int16_t TVlxSolver::Subtract(TVlxVariant& left, const TVlxVariant& right)
{
    if (VlxVariant::IsNull(left) || VlxVariant::IsNull(right)) {
        VlxVariant::SetNull(left);
        return 0;
    }
    const uint16_t rt = right.Tag;
    switch (left.Tag) {
    case vtInteger: {
        const int64_t a = left.Int;
        int64_t difference = 0;
        if (rt == vtInteger || rt == vtTime || rt == vtDate) {
            const int64_t b = rt == vtTime ? VlxDate::TimeToWholeMinutes(right.Int) : right.Int;
            if (__builtin_sub_overflow(a, b, &difference))
                return kOverflow;
            VlxVariant::SetInteger(left, false, difference);
            return 0;
        }
        if (rt == vtFloat)
            return SetReal(left, double(a) - right.Float);
        // The integer is read as a day at midnight, so one that is negative or past the calendar
        // is refused with -43. The difference is stored as an integer, whereas a real on the left
        // gives a time stamp.
        if (rt == vtTimeStamp) {
            TVlxTimeStamp mine;
            const TVlxTimeStamp other = VlxVariant::AsTimeStamp(right);
            if (!DaysToTimeStamp(double(a), mine) || !ValidStamp(other))
                return kOverflow;
            VlxVariant::SetInteger(left, false, VlxDate::TimeStampDiff(mine, other));
            return 0;
        }
        break;
    }
    case vtFloat: {
        const double a = left.Float;
        if (IsNumber(rt))
            return SetReal(left, a - NumberOf(right));
        if (rt == vtTime)
            return SetReal(left, a - VlxDate::TimeToMinutes(right.Int));
        if (rt == vtDate)
            return SetReal(left, a - double(right.Int));
        // The difference in days becomes a time stamp itself: 10.75 minus a stamp worth 4.25 gives
        // 6.5, day 6 at noon. A negative difference has no stamp and answers -43.
        if (rt == vtTimeStamp) {
            TVlxTimeStamp stamp;
            if (!DaysToTimeStamp(a - VlxDate::TimeStampToFloat(VlxVariant::AsTimeStamp(right)), stamp))
                return kOverflow;
            VlxVariant::SetTimeStamp(left, stamp);
            return 0;
        }
        break;
    }
    case vtTime:
        if (IsNumber(rt))
            return MoveTime(left, left.Int, right, true);
        // Two times give real minutes with their sign and no wrap at midnight: 08:00 minus 09:30
        // is -90.
        if (rt == vtTime)
            return SetReal(left, VlxDate::TimeToMinutes(left.Int) - VlxDate::TimeToMinutes(right.Int));
        break;
    case vtDate:
        if (rt == vtInteger) {
            int64_t day = 0;
            if (__builtin_sub_overflow(left.Int, right.Int, &day))
                return kOverflow;
            return SetDay(left, day);
        }
        if (rt == vtFloat) {
            int64_t days = 0;
            if (!RoundToInt64(right.Float, days) || std::llabs(days) > 2 * kMaxDayNumber)
                return kOverflow;
            return SetDay(left, left.Int - days);
        }
        // Gives an integer count of days, negative when the right date is the later one: day 100
        // minus day 130 is -30.
        if (rt == vtDate) {
            VlxVariant::SetInteger(left, false, left.Int - right.Int);
            return 0;
        }
        break;
    case vtTimeStamp: {
        const TVlxTimeStamp stamp = VlxVariant::AsTimeStamp(left);
        if (rt == vtInteger) {
            int64_t ms = 0;
            // The product is negated below, and INT64_MIN has no positive counterpart in 64 bits.
            if (__builtin_mul_overflow(right.Int, int64_t(VlxDate::MSecsPerDay), &ms) || ms == INT64_MIN)
                return kOverflow;
            return MoveTimeStamp(left, stamp, -ms);
        }
        if (rt == vtFloat)
            return MoveTimeStampDays(left, stamp, -right.Float);
        // The time of day stays as a fraction: day 10 at noon minus day 8 is 2.5.
        if (rt == vtDate)
            return SetReal(left, VlxDate::TimeStampToFloat(stamp) - double(right.Int));
        if (rt == vtTimeStamp)
            return SetReal(left,
                           VlxDate::TimeStampToFloat(stamp)
                               - VlxDate::TimeStampToFloat(VlxVariant::AsTimeStamp(right)));
        break;
    }
    // Needs a case of its own, because the default branch returns 0 for tags that are no objects
    // and the text would pass unchanged without an error.
    case vtString:
        break;
    default:
        if (!IsObject(left.Tag))
            return 0;
        break;
    }
    ErrorText = AnsiToWide(Vlx02::EasyTypeToName(rt) + "->" + Vlx02::EasyTypeToName(left.Tag));
    return kMismatch;
}

int16_t TVlxSolver::Multiply(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result)
{
    if (VlxVariant::IsNull(left) || VlxVariant::IsNull(right)) {
        VlxVariant::SetNull(result);
        return 0;
    }
    // A right operand that is no number is a mismatch, as for division (a
    // product that silently became 0 would be a wrong value).
    if (!IsNumber(left.Tag) || !IsNumber(right.Tag))
        return kMismatch;
    // Two integers are multiplied exactly and stay an integer; as soon as one side is real, both
    // go through double: 3 * 4 is the integer 12, 3 * 0.5 the real 1.5.
    if (left.Tag == vtInteger && right.Tag == vtInteger) {
        int64_t product = 0;
        if (__builtin_mul_overflow(left.Int, right.Int, &product))
            return kOverflow;
        VlxVariant::SetInteger(result, false, product);
        return 0;
    }
    return SetReal(result, NumberOf(left) * NumberOf(right));
}

// Gives a real even for two integers, so 7 / 2 is 3.5 and 6 / 3 is the real 2.
int16_t TVlxSolver::Divide(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result)
{
    if (VlxVariant::IsNull(left) || VlxVariant::IsNull(right)) {
        VlxVariant::SetNull(result);
        return 0;
    }
    if (!IsNumber(left.Tag) || !IsNumber(right.Tag))
        return kMismatch;
    const double divisor = NumberOf(right);
    // A NaN divisor is not equal to 0 and passes this test; the quotient is then NaN, which
    // SetReal answers with -43.
    if (divisor == 0)
        return kDivisionByZero;
    return SetReal(result, NumberOf(left) / divisor);
}

int16_t TVlxSolver::IntDivide(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result)
{
    return IntegerDivision(left, right, result, false);
}

int16_t TVlxSolver::Modulo(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result)
{
    return IntegerDivision(left, right, result, true);
}

int16_t TVlxSolver::IntegerDivision(const TVlxVariant& left, const TVlxVariant& right, TVlxVariant& result,
                                    bool modulo)
{
    if (VlxVariant::IsNull(left) || VlxVariant::IsNull(right)) {
        VlxVariant::SetNull(result);
        return 0;
    }
    if (!IsNumber(left.Tag) || !IsNumber(right.Tag))
        return kMismatch;
    int64_t divisor = 0;
    // The divisor is settled before the left value is looked at, so an integer 0 answers -178 even
    // where strict typing would refuse a real on the left. A real divisor under strict typing is a
    // mismatch even when it is 0.
    if (right.Tag == vtInteger) {
        if (right.Int == 0)
            return kDivisionByZero;
        divisor = right.Int;
    } else {
        if (StrictTypes)
            return kMismatch;
        if (right.Float == 0)
            return kDivisionByZero;
        // A divisor that rounds to 0 divides by zero as well.
        divisor = RoundClamped(right.Float);
        if (divisor == 0)
            return kDivisionByZero;
    }
    if (left.Tag == vtInteger)
        return IntegerOperation(left.Int, divisor, modulo, result);
    if (StrictTypes)
        return kMismatch;
    // Reals are rounded before the division, not after it: 7.6 div 2 becomes 8 div 2 and gives 4.
    return IntegerOperation(RoundClamped(left.Float), divisor, modulo, result);
}

int16_t TVlxSolver::Convert(TVlxVariant& destination, const TVlxVariant& source, bool keepNull,
                            int32_t target)
{
    if (VlxVariant::IsNull(source)) {
        if (!keepNull)
            VlxVariant::SetDefault(destination, static_cast<uint16_t>(target));
        return 0;
    }
    // These cases copy the value with its own tag; a late bound or absent target therefore never
    // fails.
    if (source.Tag == target || target == ltLateBound || target == ltNone) {
        VlxVariant::Assign(destination, source);
        return 0;
    }
    const TVlxVariant value = source; // the destination may be the source
    int16_t code = 0;
    bool mismatch = false;
    // Each branch writes the destination on success, or else sets mismatch or code and leaves the
    // rest to the common end. Branches that return by themselves skip that end and handle
    // destination and ErrorText on their own.
    switch (value.Tag) {
    // A date has no time of day: it becomes a time stamp at 0 ms of its day, and a time as the
    // target is a mismatch.
    case vtDate: {
        const int32_t day = static_cast<int32_t>(value.Int);
        if (target == ltInteger)
            VlxVariant::SetInteger(destination, false, day);
        else if (target == ltReal)
            VlxVariant::SetFloat(destination, false, vtFloat, day);
        else if (target == ltString)
            VlxVariant::SetString(destination, AnsiToWide(VlxDate::DateToStr(VlxDate::DayNumberToDate(day))),
                                  false);
        else if (target == ltDateTime)
            VlxVariant::SetTimeStamp(destination, VlxDate::EncodeTimeStamp(day, 0));
        else
            mismatch = true;
        break;
    }
    case vtInteger: {
        const int64_t n = value.Int;
        if (target == ltReal) {
            VlxVariant::SetFloat(destination, false, vtFloat, static_cast<double>(n));
        } else if (target == ltString) {
            VlxVariant::SetString(destination, AnsiToWide(std::to_string(n)), false);
        } else if (target == ltTime) {
            // The integer counts minutes from midnight: 90 becomes 01:30. Unlike the addition to a
            // time, 1440 does not wrap but is refused.
            if (n < 0 || n >= kMinutesPerDay)
                code = kOverflow;
            else
                VlxVariant::SetTime(destination, n * VlxDate::TimeUnitsPerMinute);
        } else if (target == ltDate) {
            code = SetDay(destination, n);
        } else if (target == ltDateTime) {
            // Must precede the cast to 32 bits, which would otherwise turn a huge number into a
            // plausible day.
            if (n < 0 || n > kMaxDayNumber)
                code = kOverflow;
            else
                VlxVariant::SetTimeStamp(destination, VlxDate::EncodeTimeStamp(static_cast<int32_t>(n), 0));
        } else {
            mismatch = true;
        }
        break;
    }
    case vtFloat: {
        const double x = value.Float;
        if (target == ltInteger) {
            int64_t n = 0;
            if (!RoundToInt64(x, n))
                code = kOverflow;
            else
                VlxVariant::SetInteger(destination, false, n);
        } else if (target == ltString) {
            if (!std::isfinite(x))
                code = kOverflow;
            else
                VlxVariant::SetString(destination, AnsiToWide(kxUtils::FloatToStr15(x)), false);
        } else if (target == ltTime) {
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too. The minimum below holds a value just under 1440 inside the day if its
            // conversion rounds up.
            if (!(x >= 0 && x < double(kMinutesPerDay)))
                code = kOverflow;
            else
                VlxVariant::SetTime(destination, std::min(VlxDate::MinutesToTime(x), kUnitsPerDay - 1));
        } else if (target == ltDate) {
            // The range is tested before the rounding, so -0.3 is refused although it would round
            // to 0. Halves go to the even day: 10.5 gives day 10.
            if (!(x >= 0 && x <= double(kMaxDayNumber)))
                code = kOverflow;
            else
                VlxVariant::SetDate(destination, static_cast<int32_t>(std::nearbyint(x)));
        } else if (target == ltDateTime) {
            // The fraction survives here as the time of day, so 10.5 is day 10 at noon.
            TVlxTimeStamp stamp;
            if (!DaysToTimeStamp(x, stamp))
                code = kOverflow;
            else
                VlxVariant::SetTimeStamp(destination, stamp);
        } else {
            mismatch = true;
        }
        break;
    }
    case vtString: {
        if (target != ltInteger && target != ltReal && target != ltTime && target != ltDate
            && target != ltDateTime) {
            mismatch = true;
            break;
        }
        // An empty text is no error but converts to null, whichever of the five target types is
        // asked for.
        if (value.Text.empty()) {
            VlxVariant::SetNull(destination);
            return 0;
        }
        const std::string narrow = WideToAnsi(value.Text);
        // A number read from a text may have blanks on both sides.
        const std::u16string number = value.Text.substr(0, value.Text.find_last_not_of(u' ') + 1);
        // Only trailing blanks were cut from number; leading ones are left to the parser. A text
        // of blanks alone became empty there, but is not turned into null as an empty source is.
        if (target == ltInteger) {
            int64_t n = 0;
            // A text that is no number counts as a type mismatch, while a bad date, time or time
            // stamp has a code of its own.
            if (ValInt64Wide(number, n) != 0)
                mismatch = true;
            else
                VlxVariant::SetInteger(destination, false, n);
        } else if (target == ltReal) {
            double x = 0;
            if (ValFloatWide(number, x) != 0)
                mismatch = true;
            else
                VlxVariant::SetFloat(destination, false, vtFloat, x);
        } else if (target == ltTime) {
            int64_t time = 0;
            if (VlxDate::StrToTime(narrow, time) != 0)
                code = kInvalidTime;
            else
                VlxVariant::SetTime(destination, time);
        } else if (target == ltDate) {
            int32_t packed = 0;
            // A parser that succeeds with the packed date 0 is treated as a failure as well.
            if (VlxDate::StrToDate(narrow, packed) != 0 || packed == 0)
                code = kInvalidDate;
            else
                VlxVariant::SetDate(destination, VlxDate::DateToDayNumber(packed));
        } else {
            TVlxTimeStamp stamp;
            if (VlxDate::StrToTimeStamp(value.Text, stamp) != 0)
                code = kInvalidTimeStamp;
            else
                VlxVariant::SetTimeStamp(destination, stamp);
        }
        // Returns here instead of at the common end, which clears ErrorText; the message for these
        // codes needs the offending text.
        if (code != 0) {
            VlxVariant::SetNull(destination);
            ErrorText = value.Text;
            return code;
        }
        break;
    }
    case vtTime: {
        // Integer and real targets count minutes, and only the real keeps parts of a minute. A
        // time stamp gets the time on date 0, and a date is a mismatch.
        const int64_t time = value.Int;
        if (target == ltInteger)
            VlxVariant::SetInteger(destination, false,
                                   static_cast<int16_t>(VlxDate::TimeToWholeMinutes(time)));
        else if (target == ltReal)
            VlxVariant::SetFloat(destination, false, vtFloat, VlxDate::TimeToMinutes(time));
        else if (target == ltString)
            VlxVariant::SetString(
                destination, AnsiToWide(VlxDate::TimeMsToStr(VlxDate::TimeToMilliSeconds(time), 3)), false);
        else if (target == ltDateTime)
            VlxVariant::SetTimeStamp(destination,
                                     VlxDate::MakeTimeStamp(0, VlxDate::TimeToMilliSeconds(time)));
        else
            mismatch = true;
        break;
    }
    case vtTimeStamp: {
        const TVlxTimeStamp stamp = VlxVariant::AsTimeStamp(value);
        // The day is taken without rounding, so day 10 at 18:00 gives 10, also as a date; as a
        // real it is 10.75, which would convert on to the integer 11.
        if (target == ltInteger)
            VlxVariant::SetInteger(destination, false, DayOf(stamp));
        else if (target == ltReal)
            VlxVariant::SetFloat(destination, false, vtFloat, VlxDate::TimeStampToFloat(stamp));
        else if (target == ltString)
            VlxVariant::SetString(destination, AnsiToWide(VlxDate::TimeStampToStr(stamp, 3)), false);
        else if (target == ltTime)
            VlxVariant::SetTime(destination, int64_t(stamp.Time) * VlxDate::TimeUnitsPerMSec);
        else if (target == ltDate)
            VlxVariant::SetDate(destination, static_cast<int32_t>(DayOf(stamp)));
        else
            mismatch = true;
        break;
    }
    // Named explicitly because the default branch answers 0 for a tag that is no class object,
    // which would hide the failure.
    case vtOleObject:
        mismatch = true;
        break;
    default:
        if (!IsObject(value.Tag))
            return 0; // empty values, lists and texts of other kinds are left alone
        if (target == ltInteger) {
            VlxVariant::SetInteger(destination, false, static_cast<int64_t>(value.Ref));
        } else if (target == ltReal) {
            VlxVariant::SetFloat(destination, false, vtFloat, static_cast<double>(value.Ref));
        } else if (target == ltString) {
            VlxVariant::SetString(destination,
                                  AnsiToWide(Format("Object#%d", {static_cast<int64_t>(value.Ref)})), false);
        } else if (IsObject(static_cast<uint16_t>(target))) {
            const int32_t handle = static_cast<int32_t>(value.Ref);
            const int32_t targetClass = Vlx02::EasyTypeToClassId(target);
            // The class of the living object counts before the declared type, so a variable of a
            // base type converts to a derived type when its object really is one. If the handle
            // has no object, the type of the value decides.
            int32_t sourceClass = ObjectClassId(handle);
            if (sourceClass == 0)
                sourceClass = Vlx02::EasyTypeToClassId(value.Tag);
            // Handle 0 refers to no object and may take on any object type.
            if (handle != 0 && sourceClass != targetClass
                && !TVlxCoder::IsDescendant(sourceClass, targetClass)) {
                mismatch = true;
                break;
            }
            // Only the type changes; the result carries the same handle and so refers to the same
            // object.
            VlxVariant::SetObject(destination, static_cast<uint16_t>(target), value.Ref, false);
        } else {
            mismatch = true;
        }
        break;
    }
    if (mismatch) {
        VlxVariant::SetNull(destination);
        // Reads the type from the copy, because the destination may have been the source and is
        // null by now.
        ErrorText = AnsiToWide(Vlx02::EasyTypeToName(value.Tag) + "->" + Vlx02::EasyTypeToName(target));
        return kMismatch;
    }
    if (code != 0) {
        VlxVariant::SetNull(destination);
        // Range errors carry no text, and one left by an earlier error must not appear in their
        // message. A successful conversion leaves ErrorText alone.
        ErrorText.clear();
    }
    return code;
}

// Judges by types alone, so a permitted conversion can still fail in Convert for its value: an
// integer may become a time, but 2000 is out of range.
bool TVlxSolver::CanConvert(int32_t target, int32_t source, bool strict)
{
    // Comes before the next test, so ltNone refuses even a source of ltNothing.
    if (target == ltNone || source == ltNone)
        return false;
    if (source == ltNothing || target == ltLateBound)
        return true;
    auto oneOf = [source](std::initializer_list<int32_t> types) {
        for (int32_t type : types) {
            if (type == source)
                return true;
        }
        return false;
    };
    switch (target) {
    case ltInteger:
        // Strict typing refuses reals here because rounding loses the fraction. Time stamps are
        // not accepted even without it, though they are for ltReal.
        return oneOf({ltInteger, ltBits}) || (!strict && oneOf({ltReal, ltTime, ltDate}));
    case ltReal:
        return oneOf({ltInteger, ltReal}) || (!strict && oneOf({ltTime, ltDate, ltDateTime}));
    case ltString:
        return source == ltString;
    case ltTime:
        return source == ltTime || (!strict && oneOf({ltInteger, ltReal}));
    case ltDate:
        return source == ltDate || (!strict && oneOf({ltInteger, ltReal}));
    case ltDateTime:
        // A time or date fits into a time stamp without loss, so strict typing allows it; a bare
        // number needs the loose mode.
        return oneOf({ltTime, ltDate, ltDateTime}) || (!strict && oneOf({ltInteger, ltReal}));
    case ltOleObject:
    case 9:
    case ltBlob:
        return source == target;
    case ltBits:
        return oneOf({ltInteger, ltBits});
    default:
        break;
    }
    if (!Vlx02::IsObjectType(target) || !Vlx02::IsObjectType(source))
        return false;
    const int32_t targetClass = Vlx02::EasyTypeToClassId(target);
    const int32_t sourceClass = Vlx02::EasyTypeToClassId(source);
    // A derived class may stand for its ancestor but not the reverse. Only the declared types are
    // known here, whereas Convert can look at the object itself.
    return sourceClass == targetClass || TVlxCoder::IsDescendant(sourceClass, targetClass);
}

bool TVlxSolver::AreCompatible(int32_t a, int32_t b)
{
    // Integer and real are compatible because the integer widens to the real; integer and date are
    // not, as strict typing refuses both directions.
    return CanConvert(a, b, true) || CanConvert(b, a, true);
}
