// Texts the dataset components build for the engine: the literal of a field
// value inside a search condition (used by Locate and by master links), and
// the engine's key description of an index field list. Numbers and dates
// are written in fixed forms that never depend on the locale. Calls the
// platform's text and date formatting and the engine's token splitting.
#pragma once

#include "SysVariant.h"

#include <string>

class TVlxFieldDef;

// The value as a literal of the definition's data type:
//   dtString, dtWideString, dtGuid  between single quotes, a quote inside
//                                   doubled ('O''Brien')
//   dtFloat     fixed point with 15 decimals (0.500000000000000)
//   dtBoolean   True or False (any value other than 0 is True)
//   dtDate      dd.mm.yyyy
//   dtDateTime  dd.mm.yyyy_hh:nn:ss.zzz
//   dtTime      hh:nn:ss.zzz cut by the definition's precision: 1 keeps the
//               hours, 2 hours and minutes, 3 whole seconds; 0, 4, 5 and
//               anything else the whole text
//   others      the value's plain text
std::u16string ConditionLiteral(const Variant& value, TVlxFieldDef& def);

// The engine's key description of an index field list: an empty list, or
// one that begins with "(" (an expression), stays as it is; otherwise each
// ";"-separated element (double quotes keep a name whole) becomes
// "${name}" followed by what came after its first ":" (a "$" element is
// taken as it stands), joined with ",". "Name;Date:D" gives
// "${Name},${Date}:D".
std::string KeyDescriptionOfFieldList(const std::string& fieldList);
