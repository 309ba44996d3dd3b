// The dispatch of the built-in functions: the group byte and the number
// byte choose the routine, which reads its arguments with the typed
// argument readers and stores its result in the factor's value.
#include "VlxCoreSolver.h"

#include "SysUnicode.h"
#include "VlxDate.h"
#include "VlxLanguageTypes.h"
#include "VlxResWords.h"

namespace {

// A time stamp argument: dates and times are taken as time stamps.
bool ReadStamp(TVlxCoreSolver& solver, const TVlxVariant& value, TVlxTimeStamp& stamp)
{
    (void)solver;
    switch (value.Tag) {
    case vtDate:
    case vtTime:
    case vtTimeStamp:
        stamp = VlxVariant::AsTimeStamp(value);
        return true;
    default:
        return false;
    }
}

} // namespace

void TVlxCoreSolver::CallBuiltin(uint8_t group, uint8_t number, TVlxVariant& value)
{
    auto timeStampArgument = [&](uint8_t separator, TVlxTimeStamp& stamp) {
        TVlxVariant argument;
        ReadAnyArgument(separator, argument, ltDateTime, false);
        if (!Ok())
            return false;
        if (!ReadStamp(*this, argument, stamp)) {
            TVlxVariant converted;
            const int16_t code = Convert(converted, argument, false, ltDateTime);
            if (code < 0 || converted.Tag != vtTimeStamp) {
                SetError(44, Vlx02::EasyTypeToName(argument.Tag) + "->" + Vlx02::EasyTypeToName(ltDateTime));
                return false;
            }
            stamp = VlxVariant::AsTimeStamp(converted);
        }
        return true;
    };
    switch (group * 256 + number) {
    case 200 * 256 + 4: { // TimeStr
        TVlxTimeStamp stamp;
        if (!timeStampArgument(40, stamp))
            return;
        int64_t precision = ReadIntegerArgument(44, 2, true);
        ExpectCloseParen();
        if (!Ok())
            return;
        if (precision == 0)
            precision = 3;
        else if (precision < 2)
            precision = 2;
        else if (precision > 4)
            precision = 4;
        if (stamp.Time < 0 || stamp.Time > VlxDate::MSecsPerDay) {
            VlxVariant::SetString(value, u"", false);
            if (IsExecuting())
                SetError(49, u"Time");
            return;
        }
        VlxVariant::SetString(
            value, AnsiToWide(VlxDate::TimeMsToStr(stamp.Time, static_cast<int>(precision))), false);
        return;
    }
    case 200 * 256 + 5: { // DateStr
        TVlxTimeStamp stamp;
        if (!timeStampArgument(40, stamp))
            return;
        ExpectCloseParen();
        if (Ok())
            VlxVariant::SetString(value, AnsiToWide(VlxDate::DateToStr(stamp.Date)), false);
        return;
    }
    case 207 * 256 + 33: // Today
        if (Accept(40))
            ExpectCloseParen();
        VlxVariant::SetDate(value, VlxDate::DateToDayNumber(VlxDate::Today()));
        return;
    case 207 * 256 + 34: // Now
        if (Accept(40))
            ExpectCloseParen();
        VlxVariant::SetTime(value, VlxDate::CurrentTime());
        return;
    default:
        break;
    }
    const std::string name = VlxParse::ResWordNameByCode(group, number);
    SetError(45, name.empty() ? std::to_string(group) + "/" + std::to_string(number) : name);
}
