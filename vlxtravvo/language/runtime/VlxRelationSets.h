// Sets of relation numbers (256 bits, one per number 0..255; a session's
// relations are 1..254) and the clearing of key descriptions.  Each set
// routine copies its operands first, so an operand may be the result too.
#pragma once

#include <array>
#include <cstdint>

#include "VlxIndexFile.h"
#include "VlxTableHeaderData.h"

using TVlxRelationSet = std::array<uint8_t, 32>;

namespace VlxServices {

// Adds n when n <= 255.
void RelSetInclude(TVlxRelationSet& set, int32_t n);
void RelSetIncludeTo(const TVlxRelationSet& source, int32_t n, TVlxRelationSet& destination);
void RelSetExclude(TVlxRelationSet& set, int32_t n);
// False for n outside 0..255.
bool RelSetContains(const TVlxRelationSet& set, int32_t n);
void RelSetAdd(TVlxRelationSet& set, const TVlxRelationSet& other);
void RelSetUnion(const TVlxRelationSet& a, const TVlxRelationSet& b, TVlxRelationSet& destination);
bool RelSetIsEmpty(const TVlxRelationSet& set);
// Every member of a is in b.
bool RelSetIsSubset(const TVlxRelationSet& a, const TVlxRelationSet& b);
// 1..254.
void RelSetFill(TVlxRelationSet& set);
void RelSetClear(TVlxRelationSet& set);
TVlxRelationSet RelSetOf(int32_t n);
// The members of 1..254 that are not in the set.
TVlxRelationSet RelSetComplement(const TVlxRelationSet& set);

// Key descriptions: entries of 5 bytes {column (bit 15 descending), length,
// type}; the short form has 10 entries, the long form 256.
void ClearKeyFields10(TVlxHeaderKeyDescription& key);
void ClearKeyFields(TVlxKeyDescription& key);
// Clears the long form and copies the short one into its start.
void ExpandKeyFields10(const TVlxHeaderKeyDescription& shortKey, TVlxKeyDescription& key);

} // namespace VlxServices
