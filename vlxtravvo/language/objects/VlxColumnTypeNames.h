// The engine's names of column types as messages give them ("Float",
// "Date", "TimeStamp", "HugeInt", ...), for the SQL side's type errors and
// for the comparisons of the language that refuse what the SQL side
// refuses.
#pragma once

#include <cstdint>
#include <string>

namespace Vlx02 {

// "NULL" for -1 (the NULL literal), "Char", "string", ... "HugeInt",
// "Guid" for 0 to 21; empty for codes without a name.
std::string ColumnTypeName(int32_t columnType);

} // namespace Vlx02
