// Conversion between the dates of wxWidgets and of the database layer.
#pragma once

#include <wx/datetime.h>

#include "dbc.h"

// The year, month and day of the date's local time; the time of day is
// dropped.
DBC::Date ToDbcDate(const wxDateTime& date);

// That day at 00:00 local time. A date holding no valid day raises the
// layer's "Out of range" exception.
wxDateTime ToWxDateTime(const DBC::Date& date);
