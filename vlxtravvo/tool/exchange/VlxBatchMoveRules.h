// VlxBatchMoveRules: the small rules of the batch move that need no dataset:
// the percentage its progress bridge reports, and the column-name rules a
// copy applies when it creates a table of an old level (3 or less).
//
// Names are table text (Windows-1252 bytes): the letters beyond A-Z are
// Ä Ö Ü ä ö ü (196, 214, 220, 228, 246, 252), ß (223) is a name character.
#pragma once

#include <cstdint>
#include <string>

namespace VlxBatchMove {

// The percentage of done in total as the engine's progress callback reports
// it: a total of 0 counts as done (100 when that is 0 too); rounded to the
// nearest integer, halves to even; kept to 0..255 (a byte). Counted in 64
// bits, so totals above 21,474,836 records do not overflow.
uint8_t ProgressPercent(int32_t done, int32_t total);

bool IsNonLetter(unsigned char c);
bool IsInvalidNameChar(unsigned char c);
// 0: valid; 1: empty or 40 characters and longer; 2: the first character
// is no letter or some character is not a name character.
int CheckIdentifier(const std::string& name);
// The first character becomes "A" unless it is a letter; of the rest, name
// characters stay, blanks become "_", the others are dropped. Not cut.
std::string MakeValidIdentifier(const std::string& name);

} // namespace VlxBatchMove
