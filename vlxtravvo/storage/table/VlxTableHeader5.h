// The level-5 table header: the fixed part, the UTF-16 index names and the
// definition block enciphered as a whole with the table's cipher. The routines
// WriteHeader5 and ReadHeader5 are declared with the other header routines in
// VlxTableHeaderData.h; this header holds the choices of the format that
// tests and tools need to see.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "VlxTableHeaderData.h"

namespace VlxDataFile {

// The verification block at the start of the definition block: a 16-bit
// count (always 40) and 40 lower-case letters, three of them fixed.
constexpr size_t Level5VerificationChars = 40;
struct TVlxCheckLetter {
    size_t Position;
    char16_t Letter;
};
constexpr std::array<TVlxCheckLetter, 3> Level5CheckLetters {{{5, u'v'}, {18, u'l'}, {33, u'x'}}};

// The largest definition block (padding included) a header may hold; a
// longer one is refused when written and taken as damage when read, so a
// damaged length never makes a reader load a huge block.
constexpr int64_t Level5MaxBlockLength = 16 << 20;

// The password check text follows: a 16-bit count (40) and 40 characters.
constexpr size_t Level5PasswordChars = 40;

// The password check text of mode 2: the password's UTF-16LE bytes through
// the check-text transform, padded with zero characters to 40 characters.
// The transform undoes itself, so the same routine turns a stored text back.
std::u16string ScramblePasswordText(const std::u16string& text);

// The unpadded definitions of a level-5 header (verification block, password
// check text, sizes, key column names, columns, keys, constraints, foreign
// keys), before padding and encipherment.
std::string BuildDefinitions5(const TVlxTableHeaderData& data, const std::u16string& password);

} // namespace VlxDataFile
