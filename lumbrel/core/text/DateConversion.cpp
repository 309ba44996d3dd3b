/*
 * Carries only year, month and day between the two date types, shifting the month number each way.
 */
#include "DateConversion.h"

DBC::Date ToDbcDate(const wxDateTime& date)
{
    const wxDateTime::Tm tm = date.GetTm(wxDateTime::Local);
    // wxWidgets counts months from 0, the database date from 1: March is 2 there and 3 here.
    return DBC::Date(tm.year, static_cast<int>(tm.mon) + 1, tm.mday);
}

wxDateTime ToWxDateTime(const DBC::Date& date)
{
    const int year = date.Year();
    const int month = date.Month();
    const int day = date.Day();
    return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1),
                      year);
}
