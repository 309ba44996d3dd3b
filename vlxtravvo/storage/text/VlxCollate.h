// The engine's collation: how names, index keys and sort keys compare.
// Results are -1, 0 or 1.
#pragma once

#include <cstdint>
#include <string>

enum : int32_t {
    collateCaseSensitive = 1, // a..z are not upper-cased
    collatePrefix = 2,        // a trailing "*" of b makes a prefix comparison
    collateNoSharpS = 4,      // the sharp s counts as one "s", not as "ss"
    collateNoAccentOrder = 8, // texts equal but for their accents compare equal
};

int CollateCompare(const char* a, int32_t lengthA, const char* b, int32_t lengthB, int32_t flags);
int CollateCompareWide(const char16_t* a, int32_t lengthA, const char16_t* b, int32_t lengthB, int32_t flags);

// Names compare with flags 0: without regard to case or accents.
int CollateCompareStr(const std::string& a, const std::string& b);
inline int CollateCompareShortStr(const std::string& a, const std::string& b)
{
    return CollateCompareStr(a, b);
}
int CollateCompareWideStr(const std::u16string& a, const std::u16string& b);
// Two OEM texts compared by their ANSI forms; the arguments are not changed.
int CollateCompareOemShortStr(const std::string& a, const std::string& b);
