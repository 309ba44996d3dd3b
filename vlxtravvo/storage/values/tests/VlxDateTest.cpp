/*
 * Checks the VlxDate functions for calendar, times, time stamps, text output and parsing, mainly
 * against literal expected values. Dates are handled in two forms: a packed one (year * 512 +
 * month * 32 + day) and a consecutive day number, and the calendar tests tie the two together
 * before the others build on them. Times occur both as milliseconds and in units 10000 times
 * finer. Text output depends on styles that SetStyles changes for the whole process, so tests that
 * change them use a fixture that puts them back.
 */
#include <gtest/gtest.h>

#include "VlxDate.h"
#include "kxUtils.h"

using namespace VlxDate;

namespace {

// One row of reference data. The ISO week may belong to the neighbouring year: 2005-01-01 lies in
// week 53 of 2004, and 2008-12-29 in week 1 of 2009.
struct KnownDay {
    int year, month, day, dayNumber, isoWeek;
};

// Made with Python's datetime: date.toordinal() + 366 and date.isocalendar()[1].
const KnownDay KnownDays[] = {
    {1, 1, 1, 367, 1},           {9999, 12, 31, 3652425, 52}, {1600, 2, 29, 584448, 9},
    {1900, 2, 28, 694020, 9},    {1900, 3, 1, 694021, 9},     {2000, 2, 29, 730545, 9},
    {2000, 3, 1, 730546, 9},     {1899, 12, 30, 693960, 52},  {2004, 12, 31, 732312, 53},
    {2005, 1, 1, 732313, 53},    {2008, 12, 29, 733771, 1},   {2010, 1, 3, 734141, 53},
    {2010, 1, 4, 734142, 1},     {2020, 12, 31, 738156, 53},  {2021, 1, 3, 738159, 53},
    {3719, 10, 10, 1358620, 41}, {1733, 4, 18, 633074, 16},   {4535, 1, 1, 1656376, 52},
    {7476, 1, 31, 2730584, 5},   {555, 7, 3, 202894, 27},     {832, 10, 30, 304186, 44},
    {9432, 3, 14, 3445041, 11},  {6154, 11, 12, 2248019, 46}, {1081, 12, 15, 395177, 50},
    {4200, 6, 7, 1534177, 23},   {6693, 7, 7, 2444757, 27},   {667, 1, 15, 243632, 3},
    {5828, 3, 13, 2128706, 11},  {2466, 7, 6, 900876, 27},    {431, 8, 3, 157635, 31},
    {987, 12, 26, 360855, 52},   {4980, 10, 26, 1819208, 43}, {4803, 2, 17, 1754308, 8},
    {803, 3, 12, 293361, 11},    {2764, 9, 6, 1009780, 36},   {1042, 9, 18, 380844, 37},
    {6329, 1, 6, 2311626, 1},    {4876, 1, 6, 1780929, 2},    {679, 10, 21, 248294, 43},
    {9496, 4, 2, 3468436, 14},   {2009, 1, 1, 733774, 1},     {2010, 1, 1, 734139, 53},
};

// Builds a stamp from readable parts, midnight by default. The parts must be valid:
// EncodeTimeChecked answers -1 for a bad time, and that would be stored as the time without
// notice.
TVlxTimeStamp Stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return {EncodeDate(y, mo, d), EncodeTimeChecked(h, mi, s, ms)};
}

class VlxDateText : public ::testing::Test {
protected:
    // Runs after a failed test too, so a style set in a loop cannot leak into later tests.
    void TearDown() override { SetStyles(3, 3); }
};

} // namespace

TEST(VlxDateCalendar, DayNumbersAndWeeksMatchIndependentTable)
{
    for (const auto& k : KnownDays) {
        // Adds the date to each failure message, since the expectations below show only numbers.
        SCOPED_TRACE(::testing::Message() << k.year << "-" << k.month << "-" << k.day);
        int32_t packed = EncodeDate(k.year, k.month, k.day);
        EXPECT_EQ(DateToDayNumber(packed), k.dayNumber);
        EXPECT_EQ(DayNumberToDate(k.dayNumber), packed);
        EXPECT_EQ(WeekOfYear(packed), k.isoWeek);
    }
}

TEST(VlxDateCalendar, DayNumbersAreInverseAndConsecutiveOverAllYears)
{
    // The start value is 367, and from there each valid date must be exactly one higher than the
    // day before, across month ends, leap days and year ends. The last date reaches 3652425.
    int32_t expected = DateToDayNumber(EncodeDate(1, 1, 1));
    for (int y = 1; y <= 9999; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= DaysInMonth(y, m); ++d) {
                int32_t packed = EncodeDate(y, m, d);
                int32_t n = DateToDayNumber(packed);
                // A plain comparison with FAIL stops at the first wrong day. An expectation per
                // day could print millions of messages for a single shift.
                if (n != expected || DayNumberToDate(n) != packed) {
                    FAIL() << y << "-" << m << "-" << d << " gives day number " << n << ", expected "
                           << expected << ", back " << DayNumberToDate(n);
                }
                ++expected;
            }
}

TEST(VlxDateCalendar, EmptyAndCheckedDates)
{
    // Packed date 0 is the empty date and corresponds to day number 0 in both directions.
    EXPECT_EQ(DateToDayNumber(0), 0);
    EXPECT_EQ(DayNumberToDate(0), 0);
    // The sign of a packed date is ignored when the day number is computed.
    EXPECT_EQ(DateToDayNumber(-EncodeDate(2000, 1, 1)), DateToDayNumber(EncodeDate(2000, 1, 1)));
    int32_t y, m, d;
    // Decoding the empty date gives month 1, not 0, while year and day are 0.
    DecodeDate(0, y, m, d);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 0);
    // The checked form answers -1 for a day that does not exist and for year 0. The valid leap day
    // packs to 1024000 + 64 + 29 = 1024093.
    EXPECT_EQ(EncodeDateChecked(2001, 2, 29), -1);
    EXPECT_EQ(EncodeDateChecked(0, 1, 1), -1);
    EXPECT_EQ(EncodeDateChecked(2000, 2, 29), 2000 * 512 + 2 * 32 + 29);
    EXPECT_EQ(WeekOfYear(0), 0);
    // Year 0 counts as a leap year of 366 days, which is why 0001-01-01 has day number 367.
    EXPECT_EQ(LeapDaysBefore(0), 0);
    EXPECT_EQ(LeapDaysBefore(1), 1);
    // System days are 366 lower than day numbers, and the empty date is raised to 1 instead of
    // becoming negative.
    EXPECT_EQ(DayNumberToSysDay(367), 1);
    EXPECT_EQ(DayNumberToSysDay(0), 1);
    EXPECT_EQ(SysDayToDayNumber(1), 367);
    EXPECT_EQ(DayName(DateToDayNumber(EncodeDate(2009, 6, 12))), "Friday");
    EXPECT_EQ(DayName(DateToDayNumber(EncodeDate(2009, 6, 14))), "Sunday");
}

TEST(VlxDateTimes, EncodeDecodeAndUnits)
{
    EXPECT_EQ(EncodeTimeChecked(23, 59, 59, 999), 86399999);
    EXPECT_EQ(EncodeTimeChecked(24, 0, 0, 0), -1);
    EXPECT_EQ(EncodeTimeChecked(1, 60, 0, 0), -1);
    int32_t h, m, s, ms, rest;
    // 37230500 ms is 10:20:30.500. The added 1234 units are less than one millisecond (10000
    // units), so they must come back in rest.
    DecodeTime(MilliSecondsToTime(37230500) + 1234, h, m, s, ms, rest);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(m, 20);
    EXPECT_EQ(s, 30);
    EXPECT_EQ(ms, 500);
    EXPECT_EQ(rest, 1234);
    // 1.5 minutes are 90000 ms, times 10000 units.
    EXPECT_EQ(MinutesToTime(1.5), 900000000);
    // One millisecond short of two minutes still counts as 1: whole minutes are cut, not rounded.
    EXPECT_EQ(TimeToWholeMinutes(MilliSecondsToTime(119999)), 1);
    EXPECT_DOUBLE_EQ(TimeToMinutes(900000000), 1.5);
    auto stamp = Stamp(2009, 6, 12, 10, 20, 30, 500);
    EXPECT_EQ(TimeStampHour(stamp), 10);
    EXPECT_EQ(TimeStampMinute(stamp), 20);
    EXPECT_EQ(TimeStampSecond(stamp), 30);
    EXPECT_EQ(TimeStampMilliSecond(stamp), 500);
    int64_t now = CurrentTime();
    EXPECT_GE(now, 0);
    // A day has 86400000 * 10000 units, which does not fit in 32 bits, so the product is formed in
    // 64 bits.
    EXPECT_LT(now, int64_t {MSecsPerDay} * TimeUnitsPerMSec);
    // Packed dates can be compared directly, because the year is in the highest bits, then the
    // month, then the day.
    EXPECT_GT(Today(), EncodeDate(2020, 1, 1));
}

TEST(VlxDateStamps, ArithmeticAcrossDaysAndMonths)
{
    // The difference is first minus second in milliseconds: from 23:00 to 01:00 of the next day is
    // two hours, 7200000.
    EXPECT_EQ(TimeStampDiff(Stamp(2020, 2, 1, 1), Stamp(2020, 1, 31, 23)), 7200000);
    // One millisecond before 1 March must land on 29 February, as 2020 is a leap year.
    EXPECT_EQ(IncTimeStamp(Stamp(2020, 3, 1), -1), Stamp(2020, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(IncTimeStamp(Stamp(2020, 12, 31, 23), 3 * 3600000LL), Stamp(2021, 1, 1, 2));
    EXPECT_EQ(IncTimeStamp(Stamp(2020, 1, 1), -3LL * MSecsPerDay), Stamp(2019, 12, 29));
    EXPECT_EQ(EncodeTimeStamp(DateToDayNumber(EncodeDate(2009, 6, 12)), MilliSecondsToTime(5)),
              Stamp(2009, 6, 12, 0, 0, 0, 5));
    EXPECT_EQ(TimeToTimeStamp(MilliSecondsToTime(7)), (TVlxTimeStamp {0, 7}));
}

TEST(VlxDateStamps, CompareChecksTheMilliseconds)
{
    EXPECT_EQ(CompareTimeStamps(Stamp(2020, 1, 1, 1), Stamp(2020, 1, 1, 2)), -1);
    // The date decides before the time: midnight of the 2nd is later than 23:00 of the 1st.
    EXPECT_EQ(CompareTimeStamps(Stamp(2020, 1, 2), Stamp(2020, 1, 1, 23)), 1);
    EXPECT_EQ(CompareTimeStamps(Stamp(2020, 1, 1), Stamp(2020, 1, 1)), 0);
    // The time part must lie between 0 and MSecsPerDay - 1. A full day and -1 are tried, one in
    // each argument, to show that both are checked.
    EXPECT_THROW(CompareTimeStamps({EncodeDate(2020, 1, 1), MSecsPerDay}, Stamp(2020, 1, 1)),
                 EkxPreconditionFailed);
    EXPECT_THROW(CompareTimeStamps(Stamp(2020, 1, 1), {EncodeDate(2020, 1, 1), -1}), EkxPreconditionFailed);
}

TEST(VlxDateStamps, RoundOnIntervalGrid)
{
    auto base = Stamp(2020, 1, 1);
    auto stamp = Stamp(2020, 1, 1, 10, 20, 30);
    const int64_t hour = 3600000;
    // The second argument picks the point of the interval that holds the stamp: 0 its start, 1 its
    // middle, 2 its end. For 10:20:30 on an hourly grid these are 10:00, 10:30 and 11:00.
    EXPECT_EQ(RoundTimeStamp(stamp, 0, base, hour), Stamp(2020, 1, 1, 10));
    EXPECT_EQ(RoundTimeStamp(stamp, 1, base, hour), Stamp(2020, 1, 1, 10, 30));
    EXPECT_EQ(RoundTimeStamp(stamp, 2, base, hour), Stamp(2020, 1, 1, 11));
    EXPECT_EQ(RoundTimeStamp(stamp, 2, base, 24 * hour), Stamp(2020, 1, 2));
    // An interval of 0 defines no grid, and the stamp comes back unchanged.
    EXPECT_EQ(RoundTimeStamp(stamp, 0, base, 0), stamp);
}

TEST(VlxDateStamps, ConversionsToOtherForms)
{
    // 2009-06-12 is day 39976 of the date-time value (days since 1899-12-30).
    auto stamp = Stamp(2009, 6, 12, 18);
    EXPECT_DOUBLE_EQ(TimeStampToDateTime(stamp), 39976.75);
    EXPECT_EQ(DateTimeToTimeStamp(39976.75), stamp);
    EXPECT_EQ(DateTimeToTimeStamp(0.0), Stamp(1899, 12, 30));
    // With an empty date just the fraction of the day remains, so noon gives 0.5.
    EXPECT_DOUBLE_EQ(TimeStampToDateTime({0, MSecsPerDay / 2}), 0.5);
    double x = TimeStampToFloat(stamp);
    // The float form counts from the same origin as the day number, not from 1899-12-30 like the
    // date-time value above.
    EXPECT_DOUBLE_EQ(x, DateToDayNumber(stamp.Date) + 0.75);
    EXPECT_EQ(FloatToTimeStamp(x), stamp);
    EXPECT_EQ(TimeStampToSysTimeStamp(stamp), (TVlxSysTimeStamp {64800000, 733570}));
    EXPECT_EQ(SysTimeStampToTimeStamp({64800000, 733570}, false), stamp);
    // With true, the time is rounded to whole seconds: 1499 ms becomes 1 second.
    EXPECT_EQ(SysTimeStampToTimeStamp({1499, 733570}, true), Stamp(2009, 6, 12, 0, 0, 1));
    // 23:59:59.600 rounds up to a full day, which must carry into the next date rather than stay
    // as time 86400000.
    EXPECT_EQ(SysTimeStampToTimeStamp({MSecsPerDay - 400, 733570}, true), Stamp(2009, 6, 13));
}

TEST_F(VlxDateText, DateTextInEveryStyle)
{
    int32_t date = EncodeDate(2009, 6, 2);
    const struct {
        int16_t style;
        const char* text;
    } cases[] = {{0, "02.06.2009"}, {1, "2.06.09"}, {2, "6/2/09"}, {3, "2009-06-02"}, {-1, "2009-06-02"}};
    for (const auto& c : cases) {
        SetStyles(c.style, 3);
        EXPECT_EQ(DateToStr(date), c.text) << c.style;
    }
    EXPECT_EQ(DateToStr(0), "");
    // EncodeDate packs 30 February without complaint, so the text function itself has to detect
    // the impossible date.
    EXPECT_EQ(DateToStr(EncodeDate(2009, 2, 30)), "");
    // The last style set by the loop is -1, so the day-first text here shows that this function
    // does not follow the style.
    EXPECT_EQ(DateToDmyStr(date), "02.06.2009");
    EXPECT_EQ(DateToDmyStr(0), "");
}

TEST_F(VlxDateText, TimeTextInEveryStyleAndPrecision)
{
    // 60 ms checks the padding: the fraction must read 060, not 60.
    int32_t ms = EncodeTimeChecked(15, 4, 5, 60);
    const struct {
        int16_t style;
        const char* texts[4];
    } cases[] = {
        {0, {"15", "15:04", "15:04:05", "15:04:05.060"}},
        {1, {"15", "15:04", "15:04:05", "15:04:05,060"}},
        {2, {"3 pm", "3:04 pm", "3:04:05 pm", "3:04:05.060 pm"}},
        {3, {"15", "15:04", "15:04:05", "15:04:05.060"}},
        {-1, {"15:04", "15:04", "15:04:05", "15:04:05"}},
    };
    for (const auto& c : cases) {
        SetStyles(3, c.style);
        // Precision 1 to 4 stands for hours, minutes, seconds and milliseconds; texts is indexed
        // from 0.
        for (int p = 1; p <= 4; ++p)
            EXPECT_EQ(TimeMsToStr(ms, p), c.texts[p - 1]) << c.style << "/" << p;
    }
    SetStyles(3, 2);
    // On the 12-hour clock hour 0 is written as 12 am, and hour 12 stays 12 but turns to pm.
    EXPECT_EQ(TimeMsToStr(EncodeTimeChecked(0, 5, 0, 0), 2), "12:05 am");
    EXPECT_EQ(TimeMsToStr(EncodeTimeChecked(12, 5, 0, 0), 2), "12:05 pm");
    SetStyles(3, 3);
    EXPECT_EQ(TimeMsToStr(EncodeTimeChecked(9, 5, 0, 0), 2), "9:05");
    EXPECT_EQ(TimeMsToStr(-1, 2), "");
}

TEST_F(VlxDateText, TimeStampTexts)
{
    auto stamp = Stamp(2009, 6, 12, 10, 20, 30, 500);
    EXPECT_EQ(TimeStampToStr(stamp, 4), "2009-06-12 10:20:30.500");
    SetStyles(0, 0);
    EXPECT_EQ(TimeStampToStr(stamp, 3), "12.06.2009_10:20:30");
    // Without a date the styled text is empty even if a time is set, whereas the fixed form below
    // then prints the time alone.
    EXPECT_EQ(TimeStampToStr({0, 5}, 3), "");
    EXPECT_EQ(TimeStampToFixedStr(stamp, 4), "12.06.2009_10:20:30.500");
    EXPECT_EQ(TimeStampToFixedStr({0, 37230500}, 2), "10:20");
    EXPECT_EQ(TimeMsToFixedStr(37230500, 1), "10");
    // A precision above 4 behaves like 4.
    EXPECT_EQ(TimeMsToFixedStr(37230500, 9), "10:20:30.500");
    EXPECT_EQ(TimeToFixedStr(4, MilliSecondsToTime(5)), "00:00:00.005");
    EXPECT_EQ(TimeToFixedStr(4, -1), "");
}

TEST(VlxDateParse, Dates)
{
    // The separator fixes the order: dots mean day first, slashes month first, dashes year first.
    // Years of one or two digits are completed, up to 29 to 20xx and from 30 to 19xx in these
    // cases, while "029" has three digits and is taken as year 29.
    const struct {
        const char* text;
        int result;
        int year, month, day;
    } cases[] = {
        {"29.02.2000", 0, 2000, 2, 29}, {"29.02.1900", 1, 0, 0, 0},     {"31.04.2001", 1, 0, 0, 0},
        {"1.2.29", 0, 2029, 2, 1},      {"1.2.30", 0, 1930, 2, 1},      {"1.2.029", 0, 29, 2, 1},
        {"6/12/2009", 0, 2009, 6, 12},  {"2009-06-12", 0, 2009, 6, 12}, {"9-6-12", 0, 2009, 6, 12},
        {"2009-13-01", 1, 0, 0, 0},     {"2009-06-12x", 1, 0, 0, 0},    {"12.06.10000", 1, 0, 0, 0},
        {"0.1.2000", 1, 0, 0, 0},       {"30.02.2004", 1, 0, 0, 0},     {"29.02.2004", 0, 2004, 2, 29},
    };
    for (const auto& c : cases) {
        // Starts from a value that no case expects, so a parser that reports success without
        // writing the result is noticed.
        int32_t packed = -5;
        EXPECT_EQ(StrToDate(c.text, packed), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(packed, EncodeDate(c.year, c.month, c.day)) << c.text;
        }
    }
    int32_t packed = -5;
    // Empty text is no error: it yields the empty date.
    EXPECT_EQ(StrToDate("", packed), 0);
    EXPECT_EQ(packed, 0);
}

TEST(VlxDateParse, Times)
{
    // 24:00:00 is accepted as the end of the day, but nothing beyond it. Digits after the point
    // are a count of milliseconds, not a decimal fraction: ".5" adds 5 ms and ".500" adds 500, so
    // ".1000" is out of range.
    const struct {
        const char* text;
        int result;
        int32_t ms;
    } cases[] = {
        {"24:00:00", 0, 86400000},
        {"24:00:01", 1, 0},
        {"24:00:00.1", 1, 0},
        {"12:30 AM", 0, 1800000},
        {"12:00:00 PM", 0, 43200000},
        {"13:00 PM", 1, 0},
        {"1:15 pm", 0, 47700000},
        {"10:20:30.5", 0, 37230005},
        {"10:20:30.500", 0, 37230500},
        {"10:20:30.1000", 1, 0},
        {"23:60", 1, 0},
        {"0:00 XM", 1, 0},
        {"7", 0, 25200000},
        {"10:20 PMX", 1, 0},
    };
    for (const auto& c : cases) {
        int32_t ms = -5;
        EXPECT_EQ(StrToMilliSeconds(c.text, ms), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(ms, c.ms) << c.text;
        }
    }
    int64_t time = 0;
    EXPECT_EQ(StrToTime("10:20:30.5", time), 0);
    // The same 37230005 ms as in the table, times 10000 units.
    EXPECT_EQ(time, 372300050000LL);
}

TEST(VlxDateParse, TimeStamps)
{
    TVlxTimeStamp stamp;
    EXPECT_EQ(ShortStrToTimeStamp("2009-06-12_10:20:30.5", stamp), 0);
    EXPECT_EQ(stamp, (TVlxTimeStamp {EncodeDate(2009, 6, 12), 37230005}));
    EXPECT_EQ(ShortStrToTimeStamp("12.06.2009 10:20", stamp), 0);
    EXPECT_EQ(stamp, Stamp(2009, 6, 12, 10, 20));
    EXPECT_EQ(ShortStrToTimeStamp("2009-06-12", stamp), 0);
    EXPECT_EQ(stamp, Stamp(2009, 6, 12));
    EXPECT_EQ(ShortStrToTimeStamp("10:20", stamp), 0);
    // A time alone gets the date 0001-01-01 here, not the empty date 0.
    EXPECT_EQ(stamp, Stamp(1, 1, 1, 10, 20));
    // A separator with nothing before it is an error, although a time without any separator is
    // accepted.
    EXPECT_EQ(ShortStrToTimeStamp("_10:20", stamp), 1);
    EXPECT_EQ(ShortStrToTimeStamp("2009-02-30 10:20", stamp), 1);
    // The earlier success left 10:20 in the stamp, so a 0 here shows that the old time does not
    // survive the failed calls.
    EXPECT_EQ(stamp.Time, 0);
    EXPECT_EQ(ShortStrToTimeStamp("2009-06-12 25:00", stamp), 1);

    // The wide form accepts empty text as the zero stamp and ignores blanks around the value.
    EXPECT_EQ(StrToTimeStamp(u"", stamp), 0);
    EXPECT_EQ(stamp, (TVlxTimeStamp {0, 0}));
    EXPECT_EQ(StrToTimeStamp(u"  2009-06-12 10:20:30  ", stamp), 0);
    EXPECT_EQ(stamp, Stamp(2009, 6, 12, 10, 20, 30));
    EXPECT_EQ(StrToTimeStamp(u"2009-06-12_10:20:30", stamp), 0);
    EXPECT_EQ(StrToTimeStamp(u"morgen", stamp), 1);
    // Text far longer than a time stamp must return the error code like any other bad input.
    EXPECT_EQ(StrToTimeStamp(std::u16string(300, u'1'), stamp), 1);
}
