// Conversion of Date, Time and Timestamp to and from the client library's
// encodings (ISC_DATE: days since 1858-11-17; ISC_TIME: 1/10000 s).
#pragma once

#include "dbc.h"

#include <ibase.h>

namespace dbc_internals {

void ToIscDate(ISC_DATE& destination, const DBC::Date& date);
void FromIscDate(DBC::Date& destination, const ISC_DATE& value);
void ToIscTime(ISC_TIME& destination, const DBC::Time& time);
void FromIscTime(DBC::Time& destination, const ISC_TIME& value);
void ToIscTimestamp(ISC_TIMESTAMP& destination, const DBC::Timestamp& timestamp);
void FromIscTimestamp(DBC::Timestamp& destination, const ISC_TIMESTAMP& value);

} // namespace dbc_internals
