/*
 * Converts calendar days from wxDateTime to DBC::Date and back, and checks that the time of day is
 * dropped and that a date without a day is refused by an exception.
 */
#include <gtest/gtest.h>

#include "DateConversion.h"

TEST(DateConversion, DayGoesBothWays)
{
    struct Case {
        int year, month, day;
    } cases[] = {{2016, 2, 29}, {2010, 12, 31}, {1, 1, 1}, {9999, 12, 31}, {1970, 1, 1}};
    for (const Case& c : cases) {
        // wxDateTime counts months from 0 and DBC::Date from 1, so December is 12 - 1 = 11 here.
        // The time 23:59:58 would show up as the following day if the conversion rounded.
        const wxDateTime date(static_cast<wxDateTime::wxDateTime_t>(c.day),
                              static_cast<wxDateTime::Month>(c.month - 1), c.year, 23, 59, 58);
        const DBC::Date dbc = ToDbcDate(date);
        EXPECT_EQ(dbc.Year(), c.year);
        EXPECT_EQ(dbc.Month(), c.month);
        EXPECT_EQ(dbc.Day(), c.day);

        const wxDateTime back = ToWxDateTime(dbc);
        ASSERT_TRUE(back.IsValid());
        EXPECT_EQ(back.GetYear(), c.year);
        EXPECT_EQ(back.GetMonth(), static_cast<wxDateTime::Month>(c.month - 1));
        EXPECT_EQ(back.GetDay(), c.day);
        EXPECT_EQ(back.GetHour(), 0);
        EXPECT_EQ(back.GetMinute(), 0);
    }
}

TEST(DateConversion, DateWithoutDayIsOutOfRange)
{
    try {
        ToWxDateTime(DBC::Date());
        FAIL() << "no exception";
    } catch (const DBC::LogicException& e) {
        EXPECT_NE(std::string(e.what()).find("Out of range"), std::string::npos) << e.what();
    }
}
