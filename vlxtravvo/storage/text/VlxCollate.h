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

// The leading collation units of a text (at most room of them): what the
// comparison above reads of it, case and accents folded and the sharp s
// read as two units unless collateNoSharpS. Two texts whose units differ
// compare as their unit sequences do (a sequence that ends first is the
// smaller); texts with equal units may still differ by their accents. Not
// for collatePrefix.
int32_t CollateUnits(const char* text, int32_t length, int32_t flags, uint16_t* units, int32_t room);
int32_t CollateUnitsWide(const char16_t* text, int32_t length, int32_t flags, uint16_t* units, int32_t room);
// All the collation units of a text (the prefix flag is not read), as a
// text that orders as the unit sequences do.
std::u16string CollateUnitsWideStr(const std::u16string& text, int32_t flags);

// Names compare with flags 0: without regard to case or accents.
int CollateCompareStr(const std::string& a, const std::string& b);
inline int CollateCompareShortStr(const std::string& a, const std::string& b)
{
    return CollateCompareStr(a, b);
}
int CollateCompareWideStr(const std::u16string& a, const std::u16string& b);
// Two OEM texts compared by their ANSI forms; the arguments are not changed.
int CollateCompareOemShortStr(const std::string& a, const std::string& b);
