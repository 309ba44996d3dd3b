// The built-in functions that compute values: the dispatch by group and
// number, and the group routines of dates and times (200), numbers (202),
// two texts (206), the value functions of group 207 and the print
// attributes (209).  They read the arguments from the code and leave the
// computing to the value routines (VlxSolverValueFunctions.cpp).  Group 201
// and the record commands of group 203 are in VlxSolverTextFunctions.cpp
// and VlxSolverRecordCommands.cpp.
#include "VlxCoreSolver.h"

#include <cmath>

#include "SysUnicode.h"
#include "VlxColumnDefs.h"
#include "VlxDate.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxRelation.h"
#include "VlxResWords.h"
#include "VlxServices.h"
#include "VlxSolverValues.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"

namespace {

using namespace VlxSolverValues;

// The packed date of 0001-01-01.
constexpr int32_t kFirstPackedDate = 545;

// The fixed false and vtFloat arguments give every real result of this file's built-ins the same
// tag, so the cases below need only the number.
void SetReal(TVlxVariant& value, double x)
{
    VlxVariant::SetFloat(value, false, vtFloat, x);
}

// The null flag of the argument readers for one built-in: cleared when it
// begins, the caller's flag back when it ends (built-ins nest in arguments).
class TNullArguments {
public:
    // The reference must outlive the object; it is bound to nullArgument_ of the solver whose
    // method is running. In BitAnd(Abs(x), 3) with x null, Abs sets the flag for itself and
    // answers null, its destructor puts back the flag of BitAnd, and the reader of BitAnd then
    // notes the null from the value it receives.
    explicit TNullArguments(bool& flag) : flag_(flag), saved_(flag) { flag_ = false; }
    ~TNullArguments() { flag_ = saved_; }
    // A copy would write its saved flag back a second time, at the end of its own life, and could
    // wipe a null noted in between.
    TNullArguments(const TNullArguments&) = delete;
    TNullArguments& operator=(const TNullArguments&) = delete;

private:
    bool& flag_;
    bool saved_;
};

} // namespace

// ---------------------------------------------------------------- arguments

bool TVlxCoreSolver::ReadTimeStampArgument(uint8_t separator, TVlxTimeStamp& stamp, bool& isNull,
                                           bool optional, bool allowSmall)
{
    // Both outputs are set before the first exit, so a caller finds a zero stamp and a clear null
    // flag even when the argument is missing or fails.
    isNull = false;
    stamp = VlxDate::MakeTimeStamp(0, 0);
    TVlxVariant argument;
    // A missing optional argument counts as success with the zero stamp, as long as no error was
    // set earlier. A missing required one sets 177, which makes Ok() false, so both cases share
    // one return.
    if (!Accept(separator)) {
        if (!optional)
            SetError(177);
        return Ok();
    }
    if (!EvaluateExpressionOnly(argument))
        return false;
    // Null is a success here, answered before any conversion. The stamp stays zero, so callers
    // must look at isNull before they use it.
    if (VlxVariant::IsNull(argument)) {
        isNull = true;
        return true;
    }
    if (argument.Tag != vtTimeStamp) {
        TVlxVariant converted;
        // Texts and empty values are refused without trying Convert; the -44 only has to be
        // negative to reach the error below. A text therefore has to go through DateTimeVal first.
        // Other types may convert, and a result that is not a time stamp counts as a failure too.
        const int16_t code = argument.Tag == vtString || argument.Tag == vtEmpty
            ? int16_t(-44)
            : Convert(converted, argument, false, ltDateTime);
        if (code < 0 || converted.Tag != vtTimeStamp) {
            SetError(44, Vlx02::EasyTypeToName(argument.Tag) + "->" + Vlx02::EasyTypeToName(ltDateTime));
            return false;
        }
        argument = converted;
    }
    // The date part is in packed form, so it compares directly with kFirstPackedDate: 545 passes,
    // while 544 or the 0 of a bare time is error 137 unless allowSmall is set.
    stamp = VlxVariant::AsTimeStamp(argument);
    // A time alone stands on day 0; only time-of-day functions accept it.
    if (argument.Tag == vtTimeStamp && stamp.Date < kFirstPackedDate && !allowSmall) {
        SetError(137, VlxDate::DateToStr(stamp.Date));
        return false;
    }
    return true;
}

// On entry the cursor stands behind the group and number bytes, before any opening parenthesis;
// each routine reads its own arguments. A group without a case here, such as 205, ends in
// UnknownBuiltin with its arguments unread.
void TVlxCoreSolver::CallBuiltin(uint8_t group, uint8_t number, TVlxVariant& value)
{
    switch (group) {
    case 200:
        CallDateFunction(number, value);
        return;
    case 201:
        CallTextFunction(number, value);
        return;
    case 202:
        CallNumberFunction(number, value);
        return;
    case 203:
        // Group 203 is shared by two routines. These six numbers are the record commands; a new
        // command must be added to this list, or it goes to CallTableFunction.
        if (number == 7 || number == 8 || number == 9 || number == 77 || number == 78 || number == 79)
            CallRecordCommand(number, value);
        else
            CallTableFunction(number, value);
        return;
    case 204:
        CallTextFileFunction(number, value);
        return;
    case 206:
        CallStringPairFunction(number, value);
        return;
    case 207:
        CallMiscFunction(number, value);
        return;
    case 209:
        CallPrintAttribute(number, value);
        return;
    default:
        break;
    }
    UnknownBuiltin(group, number);
}

void TVlxCoreSolver::UnknownBuiltin(uint8_t group, uint8_t number)
{
    // Without a name in the word table the error text is made from the numbers, for example
    // "205/3". SetError keeps an earlier error, so a fault met while reading arguments is reported
    // rather than this one.
    const std::string name = VlxParse::ResWordNameByCode(group, number);
    SetError(45, name.empty() ? std::to_string(group) + "/" + std::to_string(number) : name);
}

// ---------------------------------------------------------------- group 200

void TVlxCoreSolver::CallDateFunction(uint8_t number, TVlxVariant& value)
{
    TVlxTimeStamp stamp;
    bool isNull = false;
    // One time-stamp argument; false when there is no value to compute
    // (an error, or null, which is the value then).
    auto oneStamp = [&](bool allowSmall) {
        // The closing parenthesis is read before null is looked at, so the cursor has passed the
        // whole call even when the answer is null. The lambda writes stamp and isNull of the
        // enclosing routine, and a true answer means stamp holds a real value.
        if (!ReadTimeStampArgument(40, stamp, isNull, false, allowSmall))
            return false;
        ExpectCloseParen();
        if (!Ok())
            return false;
        if (isNull)
            VlxVariant::SetNull(value);
        return !isNull;
    };
    // The makers and the checks of values work whenever values are computed
    // in full: a filter runs without the run flag.
    const bool computing = IsComputing();
    switch (number) {
    case 1: // Day
        if (oneStamp(false))
            SetInt(value, FnDay(stamp));
        return;
    case 2: // Month
        if (oneStamp(false))
            SetInt(value, FnMonth(stamp));
        return;
    case 3: // Year
        if (oneStamp(false))
            SetInt(value, FnYear(stamp));
        return;
    case 4:   // TimeStr
    case 8: { // DateTimeStr
        // Only TimeStr accepts a bare time; DateTimeStr needs a date from the year 1 on. Both take
        // an optional precision, which is 2 when left out.
        if (!ReadTimeStampArgument(40, stamp, isNull, false, number == 4))
            return;
        const int64_t precision = ReadIntegerArgument(44, 2, true);
        ExpectCloseParen();
        if (!Ok())
            return;
        // The text is emptied first, so a null stamp gives an empty text, not null as with Day or
        // DateStr.
        SetText(value, u"");
        if (!isNull)
            SetText(value,
                    number == 4 ? FnTimeStr(stamp, precision, computing)
                                : FnDateTimeStr(stamp, precision, computing));
        return;
    }
    case 5: // DateStr
        if (oneStamp(false))
            SetText(value, FnDateStr(stamp));
        return;
    case 6: // DayOfWeek
        if (oneStamp(false))
            SetText(value, FnDayOfWeek(stamp));
        return;
    case 7: // Week
        if (oneStamp(false))
            SetInt(value, FnWeek(stamp));
        return;
    case 9: { // DateTimeVal
        const std::u16string text = ReadStringArgument(40, u"", false);
        ExpectCloseParen();
        // FnDateTimeVal fills value itself, as the type of the outcome is its own affair, and so
        // there is no Set call here.
        if (Ok())
            FnDateTimeVal(text, computing, value);
        return;
    }
    case 10: // Hour
    case 11: // Minute
    case 12: // Second
    case 13: // Millisecond
        // Bare times are allowed, since the time of day does not depend on the date: Hour of a
        // time value on day 0 is a proper call.
        if (!oneStamp(true))
            return;
        SetInt(value,
               number == 10       ? FnHour(stamp)
                   : number == 11 ? FnMinute(stamp)
                   : number == 12 ? FnSecond(stamp)
                                  : FnMillisecond(stamp));
        return;
    case 14: { // IntervalBound
        if (!ReadTimeStampArgument(40, stamp, isNull, false, true))
            return;
        // The interval is required, while bound and offset fall back to 0. With a null stamp and
        // an interval of 0, the test below still calls FnIntervalBound, so that error 49 is
        // reported instead of a null that would hide it.
        const int64_t interval = ReadIntegerArgument(44, 0, false);
        const int64_t bound = ReadIntegerArgument(44, 0, true);
        const double offset = ReadRealArgument(44, 0, true);
        ExpectCloseParen();
        if (!Ok())
            return;
        // A null time stamp gives null, unless the interval is wrong.
        if (isNull && interval > 0)
            VlxVariant::SetNull(value);
        else
            FnIntervalBound(stamp, interval, bound, offset, value);
        return;
    }
    case 15: { // CombineDateTime
        // Both arguments are read before either is tested for null, so the cursor always moves
        // over the second one. The conversion to ltDate and ltTime leaves the day number and the
        // time in Int, which is the form FnCombineDateTime takes.
        TVlxVariant date;
        EvaluateArgument(40, ltDate, date);
        TVlxVariant time;
        EvaluateArgument(44, ltTime, time);
        ExpectCloseParen();
        if (!Ok())
            return;
        if (VlxVariant::IsNull(date) || VlxVariant::IsNull(time)) {
            VlxVariant::SetNull(value);
            return;
        }
        VlxVariant::SetTimeStamp(value, FnCombineDateTime(date.Int, time.Int));
        return;
    }
    case 16: // WeekDayNo
        if (oneStamp(false))
            SetInt(value, FnWeekDayNo(stamp));
        return;
    case 17:   // MakeDate
    case 19: { // MakeDateTime
        // Only the year is required. MakeDate(2024) passes 2024, 1, 1, the first of January.
        const int64_t y = ReadIntegerArgument(40, 0, false);
        const int64_t m = ReadIntegerArgument(44, 1, true);
        const int64_t d = ReadIntegerArgument(44, 1, true);
        int64_t h = 0;
        int64_t mi = 0;
        int64_t s = 0;
        int64_t ms = 0;
        // The time parts are read for MakeDateTime alone. For MakeDate a fourth argument is left
        // unread, and ExpectCloseParen then meets its comma instead of the parenthesis.
        if (number == 19) {
            h = ReadIntegerArgument(44, 0, true);
            mi = ReadIntegerArgument(44, 0, true);
            s = ReadIntegerArgument(44, 0, true);
            ms = ReadIntegerArgument(44, 0, true);
        }
        ExpectCloseParen();
        if (!Ok())
            return;
        if (number == 17)
            FnMakeDate(y, m, d, computing, value);
        else
            FnMakeDateTime(y, m, d, h, mi, s, ms, computing, value);
        return;
    }
    case 18: { // MakeTime
        const int64_t h = ReadIntegerArgument(40, 0, false);
        const int64_t mi = ReadIntegerArgument(44, 0, true);
        const int64_t s = ReadIntegerArgument(44, 0, true);
        const int64_t ms = ReadIntegerArgument(44, 0, true);
        ExpectCloseParen();
        if (Ok())
            FnMakeTime(h, mi, s, ms, computing, value);
        return;
    }
    default:
        UnknownBuiltin(200, number);
        return;
    }
}

void TVlxCoreSolver::EvaluateArgument(uint8_t separator, int32_t type, TVlxVariant& value)
{
    // When the separator is missing, value stays as the caller made it. Callers therefore test
    // Ok() before they use it.
    if (!Accept(separator)) {
        SetError(177);
        return;
    }
    EvaluateTyped(type, value);
}

// ---------------------------------------------------------------- group 202

void TVlxCoreSolver::CallNumberFunction(uint8_t number, TVlxVariant& value)
{
    // From here on the flag speaks only for this call's own arguments; the caller's flag comes
    // back on every return.
    TNullArguments nulls(nullArgument_);
    switch (number) {
    case 4: { // Random
        // Of the cases in this first switch only Random turns a null argument into a null result;
        // the others go on with the number the reader gave.
        const int64_t range = ReadIntegerArgument(40, 0, false);
        ExpectCloseParen();
        if (!Ok() || NullResult(value))
            return;
        SetInt(value, FnRandom(range));
        // The level is raised to at least 1, and a higher level from the argument is kept. Outside
        // mode 3 SetNotNow then sets -1, so a trial does not pass off one random number as the
        // value. In mode 3 it changes nothing and the number stands.
        level_ = std::max<uint16_t>(level_, 1);
        SetNotNow();
        return;
    }
    case 10: { // Chr
        const int64_t code = ReadIntegerArgument(40, 0, false);
        ExpectCloseParen();
        if (Ok())
            SetText(value, FnChr(code));
        return;
    }
    case 17: { // GetDir
        // The number is read and dropped, but it must be read for the cursor to reach the closing
        // parenthesis. The folder is looked up only while executing; otherwise the answer is the
        // empty text.
        ReadIntegerArgument(40, 0, false);
        ExpectCloseParen();
        if (!Ok())
            return;
        SetText(value, u"");
        if (IsExecuting())
            SetText(value, Utf8ToWide(CurrentFolder()));
        return;
    }
    case 24: // DelMemo
        ReadIntegerArgument(40, 0, false);
        ExpectCloseParen();
        if (Ok())
            SetInt(value, 1);
        return;
    case 25: { // ParamStr
        // Unlike GetDir, this answers in each mode, because it does not ask for IsExecuting.
        const int64_t index = ReadIntegerArgument(40, 0, false);
        ExpectCloseParen();
        if (Ok())
            SetText(value, Utf8ToWide(ProgramArgument(index)));
        return;
    }
    default:
        break;
    }
    // The functions of one real: a null argument gives null.
    const double x = ReadRealArgument(40, 0, false);
    // All numbers not handled above share this one real argument, so an unknown number has its
    // argument read before the second switch reports it.
    ExpectCloseParen();
    // DigitStr (11) is left out of the null rule because it makes a text; it works on with the
    // number the reader gave.
    if (!Ok() || (number != 11 && NullResult(value)))
        return;
    const bool computing = IsComputing();
    switch (number) {
    case 1: // Abs
        SetReal(value, std::fabs(x));
        return;
    case 2: // Frac
        // Truncation goes towards zero, so the fraction keeps the sign: -2.75 less -2 is -0.75.
        SetReal(value, x - std::trunc(x));
        return;
    case 3: { // Int
        // FnInt can fail, so its answer goes to a local first and value is written only when no
        // error was set. Ceil and Floor below do the same, but answer a real where Int answers an
        // integer.
        const int64_t whole = FnInt(x);
        if (Ok())
            SetInt(value, whole);
        return;
    }
    case 5: // Sin
        SetReal(value, std::sin(x));
        return;
    case 6: // Cos
        SetReal(value, std::cos(x));
        return;
    case 7: // Log
        // Log and Sqrt take the computing flag, since their checks of the argument belong to mode
        // 3. The number is stored without asking for an error; the error state tells the caller
        // whether it counts.
        SetReal(value, FnLog(x, computing));
        return;
    case 8: // Exp
        SetReal(value, FnExp(x));
        return;
    case 9: // Sqrt
        SetReal(value, FnSqrt(x, computing));
        return;
    case 11: // DigitStr
        SetText(value, FnDigitStr(x));
        return;
    case 27: // Arctan
        SetReal(value, std::atan(x));
        return;
    case 28: // Ceil
    case 29: // Floor
    {
        const double rounded = number == 28 ? FnCeil(x) : FnFloor(x);
        if (Ok())
            SetReal(value, rounded);
        return;
    }
    default:
        UnknownBuiltin(202, number);
        return;
    }
}

// ---------------------------------------------------------------- group 206

void TVlxCoreSolver::CallStringPairFunction(uint8_t number, TVlxVariant& value)
{
    const std::u16string first = ReadStringArgument(40, u"", false);
    // Only the two trims may leave out the second text. The empty default then makes them trim
    // blanks; for the other functions a missing second text is error 177.
    const bool optional = number == 15 || number == 16;
    const std::u16string second = ReadStringArgument(44, u"", optional);
    ExpectCloseParen();
    if (!Ok())
        return;
    switch (number) {
    case 1: // Pos: part, whole
        SetInt(value, FnPos(first, second));
        return;
    case 2: // Scan: part, whole
        SetInt(value, FnScan(first, second));
        return;
    case 10: // SubPath: whole, part
        SetText(value, FnSubPath(first, second));
        return;
    case 15: // LTrim
        SetText(value, FnLTrim(first, second));
        return;
    case 16: // RTrim
        SetText(value, FnRTrim(first, second));
        return;
    default:
        UnknownBuiltin(206, number);
        return;
    }
}

// ---------------------------------------------------------------- group 207

void TVlxCoreSolver::CallMiscFunction(uint8_t number, TVlxVariant& value)
{
    // The cases below read all arguments first and ask for errors once, here. This works because
    // SetError keeps the first error, so later readers cannot replace it.
    auto close = [this]() {
        ExpectCloseParen();
        return Ok();
    };
    auto noArguments = [this]() {
        // The parentheses may be left out: Today and Today() are the same call. Once opened they
        // must close at once, since no argument is read between them.
        if (Accept(40))
            ExpectCloseParen();
        return Ok();
    };
    // A text result that stands only when the routine set no error.
    auto setTextIfOk = [this, &value](const std::u16string& text) {
        // The text parameter is computed before this test runs, so Ok() already sees an error set
        // by the routine that made the text.
        if (Ok())
            SetText(value, text);
    };
    TNullArguments nulls(nullArgument_);
    switch (number) {
    case 10: { // TestBit
        const int64_t n = ReadIntegerArgument(40, 0, false);
        const int64_t bit = ReadIntegerArgument(44, 0, false);
        // The order of the two tests matters: close() moves over the parenthesis and reports
        // errors, and only then may NullResult write a null into value. The other number functions
        // of this group follow the same pattern.
        if (close() && !NullResult(value))
            SetInt(value, FnTestBit(n, bit));
        return;
    }
    case 14: // MaxFile
        if (noArguments()) {
            IVlxSessionHost* host = Host();
            // The answer is held within 0 to 254, the highest valid relation number, and is 0
            // without a session host.
            SetInt(value, host ? std::clamp(host->GetHighestRelationNumber(), 0, 254) : 0);
        }
        return;
    case 15: { // FindTable
        const std::u16string name = ReadStringArgument(40, u"", false);
        if (close()) {
            IVlxSessionHost* host = Host();
            SetInt(value, host ? host->FindRelation(WideToAnsi(name)) : 0);
        }
        return;
    }
    case 22: { // Round
        const double x = ReadRealArgument(40, 0, false);
        const int64_t precision = ReadIntegerArgument(44, 0, false);
        if (close() && !NullResult(value))
            FnRound(x, precision, value);
        return;
    }
    case 25: // UserNo
        if (noArguments())
            SetInt(value, services_.ConnectionId);
        return;
    case 26: // Wert, Calc
        if (!Accept(40)) {
            SetError(177);
            return;
        }
        // The argument is evaluated straight into the result, so its type and a null pass through
        // unchanged.
        EvaluateExpressionOnly(value);
        ExpectCloseParen();
        return;
    case 27: { // NTimes
        const std::u16string text = ReadStringArgument(40, u"", false);
        const int64_t count = ReadIntegerArgument(44, 0, false);
        if (close())
            setTextIfOk(FnNTimes(text, count));
        return;
    }
    case 28: { // Exchange
        const std::u16string text = ReadStringArgument(40, u"", false);
        const std::u16string from = ReadStringArgument(44, u"", false);
        const std::u16string to = ReadStringArgument(44, u"", false);
        if (close())
            setTextIfOk(FnExchange(text, from, to));
        return;
    }
    case 30:
        CallStr(value);
        return;
    case 33: // Today
        // Today comes in packed form and a date value holds a day number, hence the conversion.
        // Storing the packed date would give a different day.
        if (noArguments())
            VlxVariant::SetDate(value, VlxDate::DateToDayNumber(VlxDate::Today()));
        return;
    case 34: // Now
        if (noArguments())
            VlxVariant::SetTime(value, VlxDate::CurrentTime());
        return;
    case 35: // LeftStr
    case 36: // RightStr
    {
        const std::u16string text = ReadStringArgument(40, u"", false);
        const int64_t count = ReadIntegerArgument(44, 0, false);
        if (close())
            SetText(value, number == 35 ? FnLeftStr(text, count) : FnRightStr(text, count));
        return;
    }
    case 68: // BitAnd
    case 70: // BitAndNot
    case 71: // BitOr
    case 85: // BitXor
        // These four have a routine of their own because their operands may be whole bit-set
        // variables, which the integer readers below do not handle.
        CallBitOperation(number, value);
        return;
    case 73: { // FillStr
        const std::u16string text = ReadStringArgument(40, u"", false);
        const std::u16string fill = ReadStringArgument(44, u"", true);
        const int64_t length = ReadIntegerArgument(44, 0, true);
        if (close())
            setTextIfOk(FnFillStr(text, fill, length));
        return;
    }
    case 75: { // ToHtml
        const std::u16string text = ReadStringArgument(40, u"", false);
        const std::u16string keep = ReadStringArgument(44, u"", true);
        if (close())
            SetText(value, FnToHtml(text, keep));
        return;
    }
    case 84: { // BitNot
        const int64_t n = ReadIntegerArgument(40, 0, false);
        // All 64 bits are inverted, so the sign changes as well: BitNot(5) is -6.
        if (close() && !NullResult(value))
            SetInt(value, ~n);
        return;
    }
    case 86: // BitShl
    case 87: // BitShr
    {
        const int64_t n = ReadIntegerArgument(40, 0, false);
        // The count is 1 when left out, so BitShl(3) shifts 3 by one place.
        const int64_t count = ReadIntegerArgument(44, 1, true);
        if (close() && !NullResult(value))
            SetInt(value, number == 86 ? FnBitShl(n, count) : FnBitShr(n, count));
        return;
    }
    case 88: { // HexStr
        const int64_t n = ReadIntegerArgument(40, 0, false);
        const int64_t digits = ReadIntegerArgument(44, 0, true);
        if (close())
            setTextIfOk(FnHexStr(n, digits));
        return;
    }
    case 89: { // IsUndef
        TVlxVariant argument;
        // The argument is read untyped because null is what is asked for here. The answer is 1 or
        // 0 and never null itself, so the null flag is not consulted.
        ReadAnyArgument(40, argument, ltInteger, false);
        if (close())
            SetInt(value, VlxVariant::IsNull(argument) ? 1 : 0);
        return;
    }
    case 90: // NewGuid
        // The test is IsExecuting, not IsComputing: a filter, which runs without the run flag,
        // gets the all-zero GUID.
        if (noArguments())
            SetText(value, FnNewGuid(IsExecuting()));
        return;
    case 91: { // Assigned
        TVlxVariant argument;
        ReadAnyArgument(40, argument, ltObject, false);
        if (!close())
            return;
        // Null and empty count as not assigned. Object types are judged by their reference and OLE
        // objects by their pointer. A value of another type is error 44 while executing or with
        // StrictTypes, and otherwise 0.
        if (argument.Tag == vtNull || argument.Tag == vtEmpty) {
            SetInt(value, 0);
        } else if (Vlx02::IsObjectType(argument.Tag)) {
            SetInt(value, argument.Ref != 0 ? 1 : 0);
        } else if (argument.Tag == vtOleObject) {
            SetInt(value, argument.Ole != nullptr ? 1 : 0);
        } else if (IsExecuting() || StrictTypes) {
            SetError(44, Vlx02::EasyTypeToName(argument.Tag) + "->Object");
        } else {
            SetInt(value, 0);
        }
        return;
    }
    case 3:  // ReadMemo
    case 5:  // CopyMemo
    case 6:  // CopyBlob
    case 7:  // ClearBlob
    case 37: // PlaySound
    case 38: // LinkBlob
    case 56: // NHandles
    case 57: // MemoStr
    case 61: // Text2Clip
    case 62: // Clip2Text
    case 63: // MemoLen
    case 66: // EmbedBlob
    case 67: // BlobSize
    case 74: // Subst
    case 80: // GetLinkedFile
        // Nothing has been read yet, so the called routine finds the cursor before the opening
        // parenthesis. A number without a case goes on to CallSessionFunction in the same state.
        CallLargeValueFunction(number, value);
        return;
    default:
        CallSessionFunction(number, value);
        return;
    }
}

void TVlxCoreSolver::CallStr(TVlxVariant& value)
{
    TVlxVariant argument;
    int32_t enumTable = 0;
    int32_t enumColumn = 0;
    // The cursor counts from 1 and the string from 0, so code_[position_] is the byte after the
    // cursor. With the cursor on the opening parenthesis this asks whether the argument begins
    // with a column reference (185), and the length test keeps the index inside the code.
    const bool enumerated = Peek(40) && position_ + 1 <= static_cast<int32_t>(code_.size())
        && static_cast<uint8_t>(code_[position_]) == 185;
    if (enumerated) {
        const int32_t saved = position_;
        // The cursor steps over the parenthesis only to look at the column's type and is then put
        // back, so that ReadAnyArgument reads the argument from its start. An enumTable of 0
        // afterwards means that the column is not an enumeration.
        ++position_;
        if (PathColumnType(false, enumTable, enumColumn) != ftEnum)
            enumTable = 0;
        position_ = saved;
    }
    ReadAnyArgument(40, argument, ltInteger, false);
    // Str(x) alone means width 1, no decimals, no thousands character, blanks as fill and the
    // session's decimal character.
    const int64_t width = ReadIntegerArgument(44, 1, true);
    const int64_t decimals = ReadIntegerArgument(44, 0, true);
    const char16_t thousands = ReadCharArgument(44, u'\0', true);
    const char16_t fill = ReadCharArgument(44, u' ', true);
    // The step through uint8_t prevents sign extension where char is signed: the byte B7 (hex)
    // becomes 00B7 and not FFB7.
    const char16_t point
        = ReadCharArgument(44, static_cast<char16_t>(static_cast<uint8_t>(services_.SeparatorChar)), true);
    ExpectCloseParen();
    if (!Ok())
        return;
    // Null is answered before the enumeration names are searched, so FnEnumStr is not asked about
    // a null.
    if (VlxVariant::IsNull(argument)) {
        SetText(value, u"");
        return;
    }
    // The name of an enumeration value.
    if (enumTable != 0 && FnEnumStr(argument, enumTable, enumColumn, value))
        return;
    // This is also the way out for an enumeration value that names none: it is formatted as a
    // number.
    FnStr(argument, width, decimals, thousands, fill, point, value);
}

bool TVlxCoreSolver::NullResult(TVlxVariant& value)
{
    // To be called when all arguments are read and no error is set. When it answers false, value
    // is untouched and the caller still has to fill it.
    if (!nullArgument_)
        return false;
    VlxVariant::SetNull(value);
    return true;
}

void TVlxCoreSolver::CallBitOperation(uint8_t number, TVlxVariant& value)
{
    TNullArguments nulls(nullArgument_);
    // Two whole bit-set variables combine as sets.
    const bool variables = Peek(40) && position_ + 4 <= static_cast<int32_t>(code_.size())
        && (static_cast<uint8_t>(code_[position_]) == 255 || static_cast<uint8_t>(code_[position_]) == 251);
    // BitXor (85) has no set form and goes straight to the integer arguments. For the others this
    // is a trial reading: unless the bytes are exactly two whole variables and a closing
    // parenthesis, the cursor goes back and they are read again as integer expressions.
    if (variables && number != 85) {
        const int32_t saved = position_;
        ++position_;
        const uint8_t firstTag = ReadByte();
        const int32_t first = ReadWord();
        // A variable with the tag 251 carries one more byte behind its number. It must be read
        // here, or the test for the comma would look at that byte.
        if (firstTag == 251)
            ReadByte();
        const bool comma = Accept(44);
        const uint8_t secondTag = comma ? ReadByte() : 0;
        const int32_t second = comma ? ReadWord() : 0;
        if (secondTag == 251)
            ReadByte();
        TVlxVariables& store = services_.Variables();
        TVlxArrayVariable* a = store.GetArray(first);
        TVlxArrayVariable* b = store.GetArray(second);
        // The closing parenthesis is part of the test: in BitAnd(a, b + 1) the second variable is
        // followed by more code, so the call falls back to integers. It does so as well when
        // neither variable is a bit set; when just one is, the set form applies and error 44 names
        // the other's type.
        if (Ok() && comma && (secondTag == 255 || secondTag == 251) && Peek(41) && a != nullptr
            && b != nullptr && (a->Type == ltBits || b->Type == ltBits)) {
            // Peek has seen the closing parenthesis without consuming it; this steps over it, as
            // ExpectCloseParen does in the integer form.
            ++position_;
            if (a->Type != ltBits || b->Type != ltBits) {
                SetError(44,
                         Vlx02::EasyTypeToName(a->Type == ltBits ? b->Type : a->Type) + "->"
                             + Vlx02::EasyTypeToName(ltBits));
                return;
            }
            // The set form changes the first variable in place, so it runs only while executing.
            // The call itself answers 0; the outcome is in the variable.
            if (IsExecuting()) {
                uint8_t* x = a->Array().Data();
                const uint8_t* y = b->Array().Data();
                // The sets may differ in size, and the smaller one bounds the loop so that neither
                // array is overrun.
                const int32_t bytes
                    = std::min(a->Array().Descriptor().TotalSize, b->Array().Descriptor().TotalSize);
                for (int32_t i = 0; i < bytes; ++i) {
                    if (number == 68)
                        x[i] &= y[i];
                    else if (number == 70)
                        x[i] &= static_cast<uint8_t>(~y[i]);
                    else
                        x[i] |= y[i];
                }
                // Bytes that the second set lacks count as empty. With 4 bytes against 2, BitAnd
                // must clear the last two of the first set, while BitOr and BitAndNot rightly
                // leave them as they are.
                if (number == 68) {
                    for (int32_t i = bytes; i < a->Array().Descriptor().TotalSize; ++i)
                        x[i] = 0;
                }
            } else {
                SetNotNow();
            }
            SetInt(value, 0);
            return;
        }
        position_ = saved;
        if (error_ > 0)
            return;
        error_ = 0;
    }
    const int64_t a = ReadIntegerArgument(40, 0, false);
    const int64_t b = ReadIntegerArgument(44, 0, false);
    ExpectCloseParen();
    // A null on either side makes the whole result null, even where the other operand alone would
    // settle it, as in BitAnd with 0.
    if (!Ok() || NullResult(value))
        return;
    // For 12 and 10 the four operations give 8 (BitAnd), 4 (BitAndNot), 14 (BitOr) and 6 (BitXor,
    // the default case).
    switch (number) {
    case 68:
        SetInt(value, a & b);
        return;
    case 70:
        SetInt(value, a & ~b);
        return;
    case 71:
        SetInt(value, a | b);
        return;
    default:
        SetInt(value, a ^ b);
        return;
    }
}

// ---------------------------------------------------------------- group 209

void TVlxCoreSolver::CallPrintAttribute(uint8_t number, TVlxVariant& value)
{
    // Any number but 0 means on. The answer is a text of one control character that joins the
    // surrounding text: Bold(1) gives character 6 and Bold(0) character 7, Italic gives 11 and 12.
    const int64_t on = ReadIntegerArgument(40, 0, false);
    ExpectCloseParen();
    if (!Ok())
        return;
    switch (number) {
    case 1: // Bold
        SetText(value, std::u16string(1, on != 0 ? u'\x06' : u'\x07'));
        return;
    case 2: // Italic
        SetText(value, std::u16string(1, on != 0 ? u'\x0B' : u'\x0C'));
        return;
    default:
        UnknownBuiltin(209, number);
        return;
    }
}
