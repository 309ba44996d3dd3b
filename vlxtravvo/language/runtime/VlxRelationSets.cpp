// Relation sets and key-description helpers.
#include "VlxRelationSets.h"

#include <algorithm>

namespace VlxServices {

// The set is a plain bit array, so number n lives in bit n % 8 of byte n / 8. A number outside
// 0..255 leaves the set as it was, which spares callers a range check.
void RelSetInclude(TVlxRelationSet& set, int32_t n)
{
    // For n = 10 this sets bit 2 of byte 1, the mask 0x04.
    if (n >= 0 && n <= 255)
        set[static_cast<size_t>(n / 8)] |= static_cast<uint8_t>(1u << (n % 8));
}

void RelSetIncludeTo(const TVlxRelationSet& source, int32_t n, TVlxRelationSet& destination)
{
    TVlxRelationSet result = source;
    RelSetInclude(result, n);
    destination = result;
}

void RelSetExclude(TVlxRelationSet& set, int32_t n)
{
    // The inverted mask is an int after promotion, so the cast cuts it back to one byte: n = 10
    // gives 0xFB.
    if (n >= 0 && n <= 255)
        set[static_cast<size_t>(n / 8)] &= static_cast<uint8_t>(~(1u << (n % 8)));
}

bool RelSetContains(const TVlxRelationSet& set, int32_t n)
{
    return n >= 0 && n <= 255 && (set[static_cast<size_t>(n / 8)] & (1u << (n % 8))) != 0;
}

void RelSetAdd(TVlxRelationSet& set, const TVlxRelationSet& other)
{
    const TVlxRelationSet copy = other;
    for (size_t i = 0; i < set.size(); ++i)
        set[i] |= copy[i];
}

void RelSetUnion(const TVlxRelationSet& a, const TVlxRelationSet& b, TVlxRelationSet& destination)
{
    TVlxRelationSet result = a;
    RelSetAdd(result, b);
    destination = result;
}

bool RelSetIsEmpty(const TVlxRelationSet& set)
{
    return std::all_of(set.begin(), set.end(), [](uint8_t b) { return b == 0; });
}

bool RelSetIsSubset(const TVlxRelationSet& a, const TVlxRelationSet& b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        // Bits of a that b lacks survive the mask: 0x06 against 0x02 leaves 0x04, so a is no
        // subset. An empty a passes for every b.
        if ((a[i] & ~b[i]) != 0)
            return false;
    }
    return true;
}

void RelSetFill(TVlxRelationSet& set)
{
    set.fill(0xFF);
    // Dropping the two end numbers makes the first byte 0xFE and the last 0x7F.
    RelSetExclude(set, 0);
    RelSetExclude(set, 255);
}

void RelSetClear(TVlxRelationSet& set)
{
    set.fill(0);
}

TVlxRelationSet RelSetOf(int32_t n)
{
    // The braces zero the array; an n outside 0..255 therefore gives an empty set.
    TVlxRelationSet set {};
    RelSetInclude(set, n);
    return set;
}

TVlxRelationSet RelSetComplement(const TVlxRelationSet& set)
{
    TVlxRelationSet result;
    // The array starts uninitialized, so it must be filled before the loop masks it. This also
    // keeps 0 and 255 out of the result, whether or not the set holds them.
    RelSetFill(result);
    for (size_t i = 0; i < result.size(); ++i)
        result[i] &= static_cast<uint8_t>(~set[i]);
    return result;
}

void ClearKeyFields10(TVlxHeaderKeyDescription& key)
{
    key.fill(0);
}

void ClearKeyFields(TVlxKeyDescription& key)
{
    key.fill(0);
}

void ExpandKeyFields10(const TVlxHeaderKeyDescription& shortKey, TVlxKeyDescription& key)
{
    // The copy covers just the short form's length, so the rest of the long form has to be zeroed
    // first or old entries would remain behind it.
    key.fill(0);
    std::copy(shortKey.begin(), shortKey.end(), key.begin());
}

} // namespace VlxServices
