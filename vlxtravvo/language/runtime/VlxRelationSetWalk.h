// The numbers of a relation set in ascending order, a 64-bit word at a
// time: for lookups that run once per word of a text.
#pragma once

#include "VlxRelationSets.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace VlxServices {

// Calls visit(n) for the numbers of the set in ascending order until it
// answers true; answers whether it did.
template <typename Visit>
bool RelSetFindIf(const TVlxRelationSet& set, Visit visit)
{
    // Bit n of the set is bit n % 64 of word n / 64 on this byte order.
    static_assert(std::endian::native == std::endian::little);
    uint64_t words[sizeof(TVlxRelationSet) / sizeof(uint64_t)];
    std::memcpy(words, set.data(), sizeof(words));
    for (size_t at = 0; at < std::size(words); ++at)
        for (uint64_t bits = words[at]; bits != 0; bits &= bits - 1)
            if (visit(static_cast<int32_t>(at * 64) + std::countr_zero(bits)))
                return true;
    return false;
}

} // namespace VlxServices
