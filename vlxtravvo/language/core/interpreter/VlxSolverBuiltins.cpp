// The built-in functions that compute values: the dispatch by group and
// number, and the routines of dates and times (200), numbers (202), two
// texts (206), the value functions of group 207 and the print attributes
// (209).  Group 201 and the record commands of group 203 are in
// VlxSolverTextFunctions.cpp and VlxSolverRecordCommands.cpp.
//
// Every integer step checks its range before it converts: a value that
// does not fit is error 43, never a wrapped or undefined one.  Generated
// texts are capped at 16 MB (error 99).
#include "VlxCoreSolver.h"

#include <cmath>
#include <limits>
#include <random>

#include <sys/random.h>

#include "SysFormat.h"
#include "SysUnicode.h"
#include "VlxCharTables.h"
#include "VlxColumnDefs.h"
#include "VlxDate.h"
#include "VlxGuid.h"
#include "VlxHtml.h"
#include "VlxLanguageHost.h"
#include "VlxLanguageTypes.h"
#include "VlxLatin1.h"
#include "VlxNumText.h"
#include "VlxParse.h"
#include "VlxRelation.h"
#include "VlxResWords.h"
#include "VlxServices.h"
#include "VlxStrRoutines.h"
#include "VlxTableColumns.h"
#include "VlxVariables.h"
#include "kxUtils.h"

namespace {

// Texts that built-ins make may not grow beyond this.
constexpr size_t kMaxGeneratedText = 16 * 1024 * 1024 / sizeof(char16_t);

// The packed date of 0001-01-01.
constexpr int32_t kFirstPackedDate = 545;

bool FitsInt64(double x)
{
    return std::isfinite(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0;
}

void SetText(TVlxVariant& value, const std::u16string& text)
{
    VlxVariant::SetString(value, text, false);
}

void SetInt(TVlxVariant& value, int64_t n)
{
    VlxVariant::SetInteger(value, false, n);
}

void SetReal(TVlxVariant& value, double x)
{
    VlxVariant::SetFloat(value, false, vtFloat, x);
}

} // namespace

// ---------------------------------------------------------------- arguments

bool TVlxCoreSolver::ReadTimeStampArgument(uint8_t separator, TVlxTimeStamp& stamp, bool& isNull,
                                           bool optional, bool allowSmall)
{
    isNull = false;
    stamp = VlxDate::MakeTimeStamp(0, 0);
    TVlxVariant argument;
    if (!Accept(separator)) {
        if (!optional)
            SetError(177);
        return Ok();
    }
    if (!EvaluateExpressionOnly(argument))
        return false;
    if (VlxVariant::IsNull(argument)) {
        isNull = true;
        return true;
    }
    if (argument.Tag != vtTimeStamp) {
        TVlxVariant converted;
        const int16_t code = argument.Tag == vtString || argument.Tag == vtEmpty
            ? int16_t(-44)
            : Convert(converted, argument, false, ltDateTime);
        if (code < 0 || converted.Tag != vtTimeStamp) {
            SetError(44, Vlx02::EasyTypeToName(argument.Tag) + "->" + Vlx02::EasyTypeToName(ltDateTime));
            return false;
        }
        argument = converted;
    }
    stamp = VlxVariant::AsTimeStamp(argument);
    // A time alone stands on day 0; only time-of-day functions accept it.
    if (argument.Tag == vtTimeStamp && stamp.Date < kFirstPackedDate && !allowSmall) {
        SetError(137, VlxDate::DateToStr(stamp.Date));
        return false;
    }
    return true;
}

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
        if (number == 7 || number == 8 || number == 9 || number == 77 || number == 78 || number == 79) {
            CallRecordCommand(number, value);
            return;
        }
        break;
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
    const std::string name = VlxParse::ResWordNameByCode(group, number);
    SetError(45, name.empty() ? std::to_string(group) + "/" + std::to_string(number) : name);
}

// ---------------------------------------------------------------- group 200

void TVlxCoreSolver::CallDateFunction(uint8_t number, TVlxVariant& value)
{
    TVlxTimeStamp stamp;
    bool isNull = false;
    auto oneStamp = [&](bool allowSmall) {
        if (!ReadTimeStampArgument(40, stamp, isNull, false, allowSmall))
            return false;
        ExpectCloseParen();
        if (!Ok())
            return false;
        if (isNull)
            VlxVariant::SetNull(value);
        return !isNull;
    };
    auto precisionOf = [](int64_t precision) {
        if (precision == 0)
            return 3;
        if (precision < 2)
            return 2;
        return precision > 4 ? 4 : static_cast<int>(precision);
    };
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    switch (number) {
    case 1: // Day
    case 2: // Month
    case 3: // Year
        if (!oneStamp(false))
            return;
        VlxDate::DecodeDate(stamp.Date, year, month, day);
        SetInt(value, number == 1 ? day : number == 2 ? month : year);
        return;
    case 4:   // TimeStr
    case 8: { // DateTimeStr
        if (!ReadTimeStampArgument(40, stamp, isNull, false, number == 4))
            return;
        const int precision = precisionOf(ReadIntegerArgument(44, 2, true));
        ExpectCloseParen();
        if (!Ok())
            return;
        SetText(value, u"");
        if (isNull)
            return;
        if (stamp.Time < 0 || stamp.Time > VlxDate::MSecsPerDay) {
            if (IsExecuting())
                SetError(49, u"Time");
            return;
        }
        if (number == 8 && (stamp.Date < 0 || stamp.Date > VlxDate::EncodeDate(9999, 12, 31))) {
            if (IsExecuting())
                SetError(49, u"Date");
            return;
        }
        const std::string text = number == 4 ? VlxDate::TimeMsToStr(stamp.Time, precision)
                                             : VlxDate::TimeStampToStr(stamp, precision);
        SetText(value, AnsiToWide(text));
        return;
    }
    case 5: // DateStr
        if (oneStamp(false))
            SetText(value, AnsiToWide(VlxDate::DateToStr(stamp.Date)));
        return;
    case 6: // DayOfWeek
        if (oneStamp(false))
            SetText(value, AnsiToWide(VlxDate::DayName(VlxDate::DateToDayNumber(stamp.Date)).substr(0, 10)));
        return;
    case 7: // Week
        if (oneStamp(false))
            SetInt(value, VlxDate::WeekOfYear(stamp.Date));
        return;
    case 9: { // DateTimeVal
        const std::u16string text = ReadStringArgument(40, u"", false);
        ExpectCloseParen();
        if (!Ok())
            return;
        TVlxTimeStamp parsed;
        if (VlxDate::StrToTimeStamp(text, parsed) != 0) {
            VlxVariant::SetNull(value);
            if (IsExecuting())
                SetError(137, text);
            return;
        }
        VlxVariant::SetTimeStamp(value, parsed);
        return;
    }
    case 10: // Hour
    case 11: // Minute
    case 12: // Second
    case 13: // Millisecond
        if (!oneStamp(true))
            return;
        if (stamp.Time < 0 || stamp.Time >= VlxDate::MSecsPerDay) {
            SetError(49, u"Time");
            return;
        }
        SetInt(value,
               number == 10       ? VlxDate::TimeStampHour(stamp)
                   : number == 11 ? VlxDate::TimeStampMinute(stamp)
                   : number == 12 ? VlxDate::TimeStampSecond(stamp)
                                  : VlxDate::TimeStampMilliSecond(stamp));
        return;
    case 14: { // IntervalBound
        if (!ReadTimeStampArgument(40, stamp, isNull, false, true))
            return;
        const int64_t interval = ReadIntegerArgument(44, 0, false);
        const int64_t bound = ReadIntegerArgument(44, 0, true);
        const double offset = ReadRealArgument(44, 0, true);
        ExpectCloseParen();
        if (!Ok())
            return;
        // An interval of 0 has no grid: an error, never a division by zero.
        if (interval <= 0) {
            VlxVariant::SetNull(value);
            SetError(49, u"Interval");
            return;
        }
        if (isNull) {
            VlxVariant::SetNull(value);
            return;
        }
        if (!(offset >= 0 && offset < 3652426.0) || stamp.Time < 0 || stamp.Time >= VlxDate::MSecsPerDay) {
            SetError(43);
            return;
        }
        VlxVariant::SetTimeStamp(value,
                                 VlxDate::RoundTimeStamp(stamp, static_cast<int>(bound),
                                                         VlxDate::FloatToTimeStamp(offset), interval));
        return;
    }
    case 15: { // CombineDateTime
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
        VlxVariant::SetTimeStamp(value, VlxDate::EncodeTimeStamp(static_cast<int32_t>(date.Int), time.Int));
        return;
    }
    case 16: // WeekDayNo
        if (oneStamp(false)) {
            const int64_t dayNumber = VlxDate::DateToDayNumber(stamp.Date);
            SetInt(value, (dayNumber + 4) % 7 + 1);
        }
        return;
    case 17:   // MakeDate
    case 19: { // MakeDateTime
        const int64_t y = ReadIntegerArgument(40, 0, false);
        const int64_t m = ReadIntegerArgument(44, 1, true);
        const int64_t d = ReadIntegerArgument(44, 1, true);
        int64_t h = 0;
        int64_t mi = 0;
        int64_t s = 0;
        int64_t ms = 0;
        if (number == 19) {
            h = ReadIntegerArgument(44, 0, true);
            mi = ReadIntegerArgument(44, 0, true);
            s = ReadIntegerArgument(44, 0, true);
            ms = ReadIntegerArgument(44, 0, true);
        }
        ExpectCloseParen();
        if (!Ok())
            return;
        const int32_t today = VlxDate::Today();
        if (!IsExecuting()) {
            if (number == 17)
                VlxVariant::SetDate(value, VlxDate::DateToDayNumber(today));
            else
                VlxVariant::SetTimeStamp(value, VlxDate::MakeTimeStamp(today, 0));
            return;
        }
        auto small = [](int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, -99999, 99999)); };
        const int32_t packed = VlxDate::EncodeDateChecked(small(y), small(m), small(d));
        if (packed < 0) {
            SetError(137, Format("%d-%d-%d", {y, m, d}));
            return;
        }
        if (number == 17) {
            VlxVariant::SetDate(value, VlxDate::DateToDayNumber(packed));
            return;
        }
        const int32_t milliseconds = VlxDate::EncodeTimeChecked(small(h), small(mi), small(s), small(ms));
        if (milliseconds < 0) {
            SetError(-140, Format("%d:%d:%d.%d", {h, mi, s, ms}));
            return;
        }
        VlxVariant::SetTimeStamp(value, VlxDate::MakeTimeStamp(packed, milliseconds));
        return;
    }
    case 18: { // MakeTime
        const int64_t h = ReadIntegerArgument(40, 0, false);
        const int64_t mi = ReadIntegerArgument(44, 0, true);
        const int64_t s = ReadIntegerArgument(44, 0, true);
        const int64_t ms = ReadIntegerArgument(44, 0, true);
        ExpectCloseParen();
        if (!Ok())
            return;
        VlxVariant::SetTime(value, 0);
        if (!IsExecuting())
            return;
        auto small = [](int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, -99999, 99999)); };
        const int32_t milliseconds = VlxDate::EncodeTimeChecked(small(h), small(mi), small(s), small(ms));
        if (milliseconds < 0) {
            // A warning: the evaluation goes on with the value as it was.
            if (error_ == 0) {
                error_ = -140;
                ErrorText = AnsiToWide(Format("%d:%d:%d.%d", {h, mi, s, ms}));
            }
            return;
        }
        VlxVariant::SetTime(value, VlxDate::MilliSecondsToTime(milliseconds));
        return;
    }
    default:
        UnknownBuiltin(200, number);
        return;
    }
}

void TVlxCoreSolver::EvaluateArgument(uint8_t separator, int32_t type, TVlxVariant& value)
{
    if (!Accept(separator)) {
        SetError(177);
        return;
    }
    EvaluateTyped(type, value);
}

// ---------------------------------------------------------------- group 202

void TVlxCoreSolver::CallNumberFunction(uint8_t number, TVlxVariant& value)
{
    switch (number) {
    case 4: { // Random
        const int64_t range = ReadIntegerArgument(40, 0, false);
        ExpectCloseParen();
        if (!Ok())
            return;
        static std::mt19937_64 generator {std::random_device {}()};
        SetInt(value, range > 0 ? static_cast<int64_t>(generator() % static_cast<uint64_t>(range)) : 0);
        level_ = std::max<uint16_t>(level_, 1);
        SetNotNow();
        return;
    }
    case 10: { // Chr
        const int64_t code = ReadIntegerArgument(40, 0, false);
        ExpectCloseParen();
        if (!Ok())
            return;
        int64_t rest = code % 65535;
        if (rest < 0)
            rest += 65535;
        SetText(value, std::u16string(1, static_cast<char16_t>(rest)));
        return;
    }
    case 17: { // GetDir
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
        const int64_t index = ReadIntegerArgument(40, 0, false);
        ExpectCloseParen();
        if (Ok())
            SetText(value, Utf8ToWide(ProgramArgument(index)));
        return;
    }
    default:
        break;
    }
    // The functions of one real.
    const double x = ReadRealArgument(40, 0, false);
    ExpectCloseParen();
    if (!Ok())
        return;
    const bool executing = IsExecuting();
    switch (number) {
    case 1: // Abs
        SetReal(value, std::fabs(x));
        return;
    case 2: // Frac
        SetReal(value, x - std::trunc(x));
        return;
    case 3: // Int
        if (!FitsInt64(std::trunc(x))) {
            SetError(43);
            return;
        }
        SetInt(value, static_cast<int64_t>(std::trunc(x)));
        return;
    case 5: // Sin
        SetReal(value, std::sin(x));
        return;
    case 6: // Cos
        SetReal(value, std::cos(x));
        return;
    case 7: // Log
        if (!(x > 0) || !std::isfinite(std::log(x))) {
            SetReal(value, 0);
            if (executing)
                SetError(43);
            return;
        }
        SetReal(value, std::log(x));
        return;
    case 8: { // Exp
        const double result = std::exp(x);
        if (!std::isfinite(result)) {
            SetReal(value, 0);
            SetError(43);
            return;
        }
        SetReal(value, result);
        return;
    }
    case 9: // Sqrt
        if (!(x >= 0)) {
            SetReal(value, 0);
            if (executing)
                SetError(43);
            return;
        }
        SetReal(value, std::sqrt(x));
        return;
    case 11: { // DigitStr
        const double whole = std::trunc(x);
        const int64_t limited = std::isfinite(whole)
            ? std::clamp<int64_t>(static_cast<int64_t>(std::clamp(whole, -2147483648.0, 2147483647.0)),
                                  INT32_MIN, INT32_MAX)
            : 0;
        SetText(value, AnsiToWide(DigitsToWords(limited)));
        return;
    }
    case 27: // Arctan
        SetReal(value, std::atan(x));
        return;
    case 28: // Ceil
    case 29: // Floor
    {
        const double rounded = number == 28 ? std::ceil(x) : std::floor(x);
        if (!std::isfinite(rounded) || rounded < -2147483648.0 || rounded > 2147483647.0) {
            SetError(43);
            return;
        }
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
    const bool optional = number == 15 || number == 16;
    const std::u16string second = ReadStringArgument(44, u"", optional);
    ExpectCloseParen();
    if (!Ok())
        return;
    switch (number) {
    case 1: { // Pos: part, whole
        const size_t at = second.find(first);
        SetInt(value, first.empty() || at == std::u16string::npos ? 0 : static_cast<int64_t>(at) + 1);
        return;
    }
    case 2: { // Scan: part, whole; overlapping hits count
        const std::string part = WideToAnsi(first);
        const std::string whole = WideToAnsi(second);
        int64_t count = 0;
        if (!part.empty()) {
            for (size_t at = whole.find(part); at != std::string::npos; at = whole.find(part, at + 1))
                ++count;
        }
        SetInt(value, count);
        return;
    }
    case 10: // SubPath: whole, part
        if (!second.empty() && first.find(second) != std::u16string::npos)
            SetText(value, first.substr(std::min(second.size(), first.size())));
        else
            SetText(value, first);
        return;
    case 15: // LTrim
    case 16: // RTrim
    {
        std::u16string text = first;
        const char16_t c = second.empty() ? u' ' : second[0];
        if (number == 15)
            TrimLeftCharWide(text, c);
        else
            TrimRightCharWide(text, c);
        SetText(value, text);
        return;
    }
    default:
        UnknownBuiltin(206, number);
        return;
    }
}

// ---------------------------------------------------------------- group 207

void TVlxCoreSolver::CallMiscFunction(uint8_t number, TVlxVariant& value)
{
    auto close = [this]() {
        ExpectCloseParen();
        return Ok();
    };
    auto noArguments = [this]() {
        if (Accept(40))
            ExpectCloseParen();
        return Ok();
    };
    switch (number) {
    case 10: { // TestBit
        const int64_t n = ReadIntegerArgument(40, 0, false);
        const int64_t bit = ReadIntegerArgument(44, 0, false);
        if (close()) {
            const uint32_t low = static_cast<uint32_t>(n);
            const int64_t at = ((bit % 32) + 32) % 32;
            SetInt(value, (low >> at) & 1u);
        }
        return;
    }
    case 14: // MaxFile
        if (noArguments()) {
            IVlxSessionHost* host = Host();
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
        if (!close())
            return;
        if (precision > 0) {
            double rounded = x;
            if (std::isfinite(rounded))
                RoundToDecimals(rounded, static_cast<int32_t>(std::min<int64_t>(precision, 15)));
            SetReal(value, rounded);
            return;
        }
        const double whole = std::nearbyint(x);
        if (!FitsInt64(whole)) {
            SetError(43);
            return;
        }
        SetInt(value, static_cast<int64_t>(whole));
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
        EvaluateExpressionOnly(value);
        ExpectCloseParen();
        return;
    case 27: { // NTimes
        const std::u16string text = ReadStringArgument(40, u"", false);
        const int64_t count = ReadIntegerArgument(44, 0, false);
        if (!close())
            return;
        if (count <= 0 || text.empty()) {
            SetText(value, u"");
            return;
        }
        if (static_cast<uint64_t>(count) > kMaxGeneratedText / text.size()) {
            SetError(99);
            return;
        }
        std::u16string result;
        result.reserve(text.size() * static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            result += text;
        SetText(value, result);
        return;
    }
    case 28: { // Exchange
        std::u16string text = ReadStringArgument(40, u"", false);
        const std::u16string from = ReadStringArgument(44, u"", false);
        const std::u16string to = ReadStringArgument(44, u"", false);
        if (!close())
            return;
        if (!from.empty()) {
            size_t hits = 0;
            for (size_t at = text.find(from); at != std::u16string::npos;
                 at = text.find(from, at + from.size()))
                ++hits;
            if (to.size() > from.size()
                && text.size() + hits * (to.size() - from.size()) > kMaxGeneratedText) {
                SetError(99);
                return;
            }
            WideReplaceAll(text, from, to);
        }
        SetText(value, text);
        return;
    }
    case 30:
        CallStr(value);
        return;
    case 33: // Today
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
        if (!close())
            return;
        const size_t n = count <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(count), text.size());
        SetText(value, number == 35 ? text.substr(0, n) : text.substr(text.size() - n));
        return;
    }
    case 68: // BitAnd
    case 70: // BitAndNot
    case 71: // BitOr
    case 85: // BitXor
        CallBitOperation(number, value);
        return;
    case 73: { // FillStr
        const std::u16string text = ReadStringArgument(40, u"", false);
        const std::u16string fill = ReadStringArgument(44, u"", true);
        const int64_t length = ReadIntegerArgument(44, 0, true);
        if (!close())
            return;
        if (fill.empty()) {
            SetText(value, text);
            return;
        }
        if (length > static_cast<int64_t>(kMaxGeneratedText)) {
            SetError(99);
            return;
        }
        const size_t size = length <= 0 ? 0 : static_cast<size_t>(length);
        std::u16string result = text.substr(0, std::min(size, text.size()));
        for (size_t i = 0; result.size() < size; ++i)
            result += fill[i % fill.size()];
        SetText(value, result);
        return;
    }
    case 75: { // ToHtml
        std::u16string text = ReadStringArgument(40, u"", false);
        const std::u16string keep = ReadStringArgument(44, u"", true);
        if (!close())
            return;
        HtmlEncodeWide(text, keep);
        SetText(value, text);
        return;
    }
    case 84: { // BitNot
        const int64_t n = ReadIntegerArgument(40, 0, false);
        if (close())
            SetInt(value, ~n);
        return;
    }
    case 86: // BitShl
    case 87: // BitShr
    {
        const int64_t n = ReadIntegerArgument(40, 0, false);
        const int64_t count = ReadIntegerArgument(44, 1, true);
        if (!close())
            return;
        // Counts outside 0..63 shift everything out.
        if (count < 0 || count > 63) {
            SetInt(value, 0);
            return;
        }
        const uint64_t bits = static_cast<uint64_t>(n);
        SetInt(value, static_cast<int64_t>(number == 86 ? bits << count : bits >> count));
        return;
    }
    case 88: { // HexStr
        const int64_t n = ReadIntegerArgument(40, 0, false);
        const int64_t digits = ReadIntegerArgument(44, 0, true);
        if (!close())
            return;
        if (digits > static_cast<int64_t>(kMaxGeneratedText)) {
            SetError(99);
            return;
        }
        std::string text = Format("%X", {static_cast<int64_t>(static_cast<uint32_t>(n))});
        if (digits > static_cast<int64_t>(text.size()))
            text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
        SetText(value, AnsiToWide(text));
        return;
    }
    case 89: { // IsUndef
        TVlxVariant argument;
        ReadAnyArgument(40, argument, ltInteger, false);
        if (close())
            SetInt(value, VlxVariant::IsNull(argument) ? 1 : 0);
        return;
    }
    case 90: // NewGuid
        if (noArguments())
            SetText(value, AnsiToWide(NewGuidText(IsExecuting())));
        return;
    case 91: { // Assigned
        TVlxVariant argument;
        ReadAnyArgument(40, argument, ltObject, false);
        if (!close())
            return;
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
    default:
        UnknownBuiltin(207, number);
        return;
    }
}

void TVlxCoreSolver::CallStr(TVlxVariant& value)
{
    TVlxVariant argument;
    int32_t enumTable = 0;
    int32_t enumColumn = 0;
    const bool enumerated = Peek(40) && position_ + 1 <= static_cast<int32_t>(code_.size())
        && static_cast<uint8_t>(code_[position_]) == 185;
    if (enumerated) {
        const int32_t saved = position_;
        ++position_;
        if (PathColumnType(false, enumTable, enumColumn) != ftEnum)
            enumTable = 0;
        position_ = saved;
    }
    ReadAnyArgument(40, argument, ltInteger, false);
    const int64_t width = ReadIntegerArgument(44, 1, true);
    const int64_t decimals = ReadIntegerArgument(44, 0, true);
    const char16_t thousands = ReadCharArgument(44, u'\0', true);
    const char16_t fill = ReadCharArgument(44, u' ', true);
    const char16_t point
        = ReadCharArgument(44, static_cast<char16_t>(static_cast<uint8_t>(services_.SeparatorChar)), true);
    ExpectCloseParen();
    if (!Ok())
        return;
    if (VlxVariant::IsNull(argument)) {
        SetText(value, u"");
        return;
    }
    // The name of an enumeration value.
    if (enumTable != 0 && argument.Tag == vtInteger && Peek(41) == false) {
        TVlxRelation* relation = GetRelation(enumTable);
        const auto* definition
            = relation ? dynamic_cast<const TVlxEnumColumnDef*>(relation->GetColumnDef(enumColumn)) : nullptr;
        if (definition != nullptr && argument.Int >= 1
            && argument.Int <= static_cast<int64_t>(definition->GetValues().size())) {
            SetText(value, AnsiToWide(definition->GetValues()[static_cast<size_t>(argument.Int - 1)]));
            return;
        }
    }
    double x = 0;
    if (argument.Tag == vtInteger) {
        x = static_cast<double>(argument.Int);
    } else if (argument.Tag == vtFloat) {
        x = argument.Float;
    } else {
        TVlxVariant converted;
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
    auto narrow = [](char16_t c) { return static_cast<char>(c < 256 ? c : '?'); };
    const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(width, 0, 80));
    const int32_t d = static_cast<int32_t>(std::clamp<int64_t>(decimals, 0, 11));
    SetText(value, AnsiToWide(FormatNumber(x, w, d, narrow(point), narrow(thousands), narrow(fill))));
}

void TVlxCoreSolver::CallBitOperation(uint8_t number, TVlxVariant& value)
{
    // Two whole bit-set variables combine as sets.
    const bool variables = Peek(40) && position_ + 4 <= static_cast<int32_t>(code_.size())
        && (static_cast<uint8_t>(code_[position_]) == 255 || static_cast<uint8_t>(code_[position_]) == 251);
    if (variables && number != 85) {
        const int32_t saved = position_;
        ++position_;
        const uint8_t firstTag = ReadByte();
        const int32_t first = ReadWord();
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
        if (Ok() && comma && (secondTag == 255 || secondTag == 251) && Peek(41) && a != nullptr
            && b != nullptr && (a->Type == ltBits || b->Type == ltBits)) {
            ++position_;
            if (a->Type != ltBits || b->Type != ltBits) {
                SetError(44,
                         Vlx02::EasyTypeToName(a->Type == ltBits ? b->Type : a->Type) + "->"
                             + Vlx02::EasyTypeToName(ltBits));
                return;
            }
            if (IsExecuting()) {
                uint8_t* x = a->Array().Data();
                const uint8_t* y = b->Array().Data();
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
    if (!Ok())
        return;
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

std::string TVlxCoreSolver::NewGuidText(bool executing)
{
    TGUID guid {};
    if (executing) {
        uint8_t bytes[16] = {};
        size_t got = 0;
        while (got < sizeof bytes) {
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
        guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80);
    }
    return GuidToText(guid);
}

// ---------------------------------------------------------------- group 209

void TVlxCoreSolver::CallPrintAttribute(uint8_t number, TVlxVariant& value)
{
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
