// Small conversions that the relation base's field units share: numbers
// rounded for integer columns, the Boolean texts, and the range of each
// integer column type.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "VlxTableColumns.h"

namespace VlxFieldConvert {

// Rounded half to even; a value beyond the 64-bit range, or not a number,
// becomes the largest 64-bit value, which no integer column accepts.
inline int64_t RoundToInteger(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(std::nearbyint(value));
}

// "Ja" and "True" are true, "Nein" and "False" false, without regard to
// case; false for any other text.
inline bool ReadBoolean(const std::string& text, bool& value)
{
    auto same = [&text](const std::string& word) {
        if (text.size() != word.size())
            return false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
            const char w = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 32) : word[i];
            if (c != w)
                return false;
        }
        return true;
    };
    if (same("Ja") || same("True")) {
        value = true;
        return true;
    }
    if (same("Nein") || same("False")) {
        value = false;
        return true;
    }
    return false;
}

// The values an integer column type can hold; false for other types.
inline bool IntegerRange(int32_t type, int64_t& lowest, int64_t& highest)
{
    switch (type) {
    case ftInt16:
        lowest = -32768;
        highest = 32767;
        return true;
    case ftByte:
    case ftBoolean:
    case ftEnum:
        lowest = 0;
        highest = 255;
        return true;
    case ftRecordId:
    case ftLink:
    case ftLongInt:
    case ftDate:
    case ftMemo:
    case ftBlob:
    case ftWideMemo:
        lowest = std::numeric_limits<int32_t>::min();
        highest = std::numeric_limits<int32_t>::max();
        return true;
    case ftInt64:
        lowest = std::numeric_limits<int64_t>::min();
        highest = std::numeric_limits<int64_t>::max();
        return true;
    default:
        return false;
    }
}

} // namespace VlxFieldConvert
