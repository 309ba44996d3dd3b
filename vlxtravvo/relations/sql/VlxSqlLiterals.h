// The conversion of an SQL literal's text into a value of a column type,
// as binding does it: texts stay wide strings, numbers are read with "." as
// the decimal point, dates, times and time stamps with the engine's own
// readers, Booleans from "Ja"/"True"/"Nein"/"False" (any case), Enum values
// by their ordinal or their name.  With the locale fallback, a text the
// engine's reader refuses is tried once more in the locale's forms (an
// engine setting, never the process locale).
//
// Failures raise EVlxEngine with the message's argument: 46 not a number,
// 44 not a Boolean, 137 not a date, 140 not a time, 158 not a time stamp,
// 50 not an Enum value.
#pragma once

#include "VlxVariant.h"

#include <cstdint>
#include <string>

class TVlxColumnDef;

namespace VlxSqlLiterals {

// columnDef may be nullptr (Enum names then do not convert).
void ConvertLiteral(const std::u16string& text, uint8_t type, const TVlxColumnDef* columnDef,
                    bool localeFallback, TVlxVariant& value);

} // namespace VlxSqlLiterals
