// Results of built-in functions set in one place: a whole number or a text,
// never null.
#pragma once

#include "VlxVariant.h"

#include <cstdint>
#include <string>

namespace VlxSolverValues {

inline void SetInt(TVlxVariant& value, int64_t n)
{
    VlxVariant::SetInteger(value, false, n);
}

inline void SetText(TVlxVariant& value, const std::u16string& text)
{
    VlxVariant::SetString(value, text, false);
}

} // namespace VlxSolverValues
