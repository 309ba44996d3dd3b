// Constant sets (bcConstantSet): the set a chain or value list of reals,
// texts or dates becomes when the interpreter rewrites it (integers make
// integer sets; VlxSolverValueSets.cpp finds both), and the comparison of a
// value with one.  The record, after the tag:
//
//   uint8 origin       1 for a value list after "in", 0 for a chain
//   uint8 flags        the text comparison flags the order was made with
//   int32 n            the number of constants
//   int32 length       the bytes that follow: n int32 offsets, then the
//                      constants
//   n x int32          the constants' offsets from the first constant's
//                      byte, in the order of their keys
//   n constants        in written order: uint8 tag, then int64 (integer,
//                      day number of a date) or a real's 8 bytes, or for a
//                      text uint16 count and the UTF-16 units
//
// One set holds one kind: numbers (integers and reals), texts or dates.
// Numbers and dates are keyed by their reals, texts by the collation units
// of the flags (two texts whose units differ never compare equal).  A value
// of the set's kind is looked up by halving, and the constants of equal key
// are compared with it by CompareVariants; any other value, and texts while
// the session's flags differ from the set's, a language driver compares or
// carets are swapped, are compared with every constant in written order as
// the chain's terms or the list's items would be, with their errors.
#pragma once

#include "VlxVariant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VlxConstantSets {

// The constant of one term or item: an integer, a real, a text or a date
// (Int its day number).
struct TConstant {
    uint16_t Tag = vtInteger;
    int64_t Int = 0;
    double Float = 0;
    std::u16string Text;
};

enum : uint8_t { kNumbers = 1, kTexts = 2, kDates = 3 };
// The kind of set a constant of the tag goes into.
uint8_t KindOf(uint16_t tag);

inline void AppendInt32(std::string& code, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        code += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}

inline void AppendInt64(std::string& code, int64_t value)
{
    for (int i = 0; i < 8; ++i)
        code += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
}

// Appends the set record of the constants (one kind, at least one).
void AppendConstantSet(std::string& code, const std::vector<TConstant>& constants, bool list, uint8_t flags);

// The collation units of a text under the flags (no prefix reading).
std::u16string CollationUnits(const std::u16string& text, uint8_t flags);

} // namespace VlxConstantSets
