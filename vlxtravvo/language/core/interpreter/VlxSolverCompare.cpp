// The three-way comparison of values: the pair of types decides the common
// form (minutes for times against numbers, days for dates and time stamps,
// the session's collation for texts).
#include "VlxCoreSolver.h"

#include <cassert>

#include "SysUnicode.h"
#include "VlxDate.h"
#include "VlxColumnTypeNames.h"
#include "VlxLanguageTypes.h"
#include "VlxServices.h"

namespace {

int16_t Order(int64_t a, int64_t b)
{
    return a < b ? 1 : a == b ? 2 : 3;
}

int16_t Order(double a, double b)
{
    return a < b ? 1 : a == b ? 2 : 3;
}

bool IsText(uint16_t tag)
{
    return tag == vtString || tag == vtWideText;
}

bool ValidStamp(const TVlxTimeStamp& stamp)
{
    return stamp.Time >= 0 && stamp.Time < VlxDate::MSecsPerDay;
}

// An integer, real, time or date taken as a time stamp.
bool AsStamp(const TVlxVariant& value, TVlxTimeStamp& stamp)
{
    switch (value.Tag) {
    case vtInteger:
        if (value.Int < 0 || value.Int > 3652425)
            return false;
        stamp = VlxDate::EncodeTimeStamp(static_cast<int32_t>(value.Int), 0);
        return true;
    case vtFloat:
        if (!(value.Float >= 0 && value.Float < 3652426.0))
            return false;
        stamp = VlxDate::FloatToTimeStamp(value.Float);
        return true;
    case vtTime:
        stamp = VlxDate::MakeTimeStamp(0, VlxDate::TimeToMilliSeconds(value.Int));
        return true;
    case vtDate:
        stamp = VlxDate::EncodeTimeStamp(static_cast<int32_t>(value.Int), 0);
        return true;
    case vtTimeStamp:
        stamp = VlxVariant::AsTimeStamp(value);
        return true;
    default:
        return false;
    }
}

} // namespace

int16_t TVlxCoreSolver::CompareVariants(const TVlxVariant& a, const TVlxVariant& b, uint8_t flags)
{
    const uint16_t ta = a.Tag;
    const uint16_t tb = b.Tag;
    auto mismatch = [&]() {
        ErrorText = AnsiToWide(Vlx02::EasyTypeToName(ta) + "<->" + Vlx02::EasyTypeToName(tb));
        return static_cast<int16_t>(-44);
    };
    // Empty values come from procedures without a result, ModifyRec and the
    // like; they compare with nothing, and the interpreter never raises.
    if (ta == vtEmpty || tb == vtEmpty || ta == vtNoPayload || tb == vtNoPayload)
        return mismatch();
    if (ta == vtOleObject || tb == vtOleObject) {
        if (ta == vtOleObject && tb == vtOleObject) {
            const auto* pa = a.Ole.get();
            const auto* pb = b.Ole.get();
            return pa == pb ? 2 : std::less<const void*>()(pa, pb) ? 1 : 3;
        }
        if (ta == vtNull || tb == vtNull)
            return ta == vtOleObject ? 3 : 1;
        return mismatch();
    }
    if (ta == vtNull || tb == vtNull)
        return 0;
    if (IsText(ta) && IsText(tb)) {
        const int order = services_.CompareWideStr(a.Text, b.Text, flags);
        return order < 0 ? 1 : order == 0 ? 2 : 3;
    }
    const bool aNumber = ta == vtInteger || ta == vtFloat;
    const bool bNumber = tb == vtInteger || tb == vtFloat;
    const bool aDate = ta == vtDate || ta == vtTimeStamp;
    const bool bDate = tb == vtDate || tb == vtTimeStamp;
    if (DatesApartFromNumbers != 0 && ((aDate && bNumber) || (aNumber && bDate))) {
        // Refused as the SQL side refuses the comparison: the second
        // operand's type, "->", the first's, by their column types' names.
        ErrorText = AnsiToWide(Vlx02::ColumnTypeName(Vlx02::EasyTypeToColumnType(tb)) + "->"
                               + Vlx02::ColumnTypeName(Vlx02::EasyTypeToColumnType(ta)));
        return static_cast<int16_t>(-44);
    }
    if ((ta == vtInteger || ta == vtDate) && (tb == vtInteger || tb == vtDate))
        return Order(a.Int, b.Int);
    if ((aNumber || ta == vtDate) && (bNumber || tb == vtDate))
        return Order(VlxVariant::AsFloat(a), VlxVariant::AsFloat(b));
    if (ta == vtTime && tb == vtTime)
        return Order(a.Int, b.Int);
    if (ta == vtTime && bNumber)
        return tb == vtInteger ? Order(int64_t(VlxDate::TimeToWholeMinutes(a.Int)), b.Int)
                               : Order(VlxDate::TimeToMinutes(a.Int), b.Float);
    if (aNumber && tb == vtTime)
        return ta == vtInteger ? Order(a.Int, int64_t(VlxDate::TimeToWholeMinutes(b.Int)))
                               : Order(a.Float, VlxDate::TimeToMinutes(b.Int));
    if (ta == vtTimeStamp || tb == vtTimeStamp) {
        TVlxTimeStamp sa;
        TVlxTimeStamp sb;
        if (!AsStamp(a, sa) || !AsStamp(b, sb))
            return mismatch();
        // A time stamp read from a damaged file can hold milliseconds out of
        // the day; it compares with nothing.
        if (!ValidStamp(sa) || !ValidStamp(sb)) {
            ErrorText.clear();
            return -158;
        }
        const int order = VlxDate::CompareTimeStamps(sa, sb);
        return order < 0 ? 1 : order == 0 ? 2 : 3;
    }
    return mismatch();
}
