// Scanning helpers shared by the compiler, the interpreter, the SQL parser
// and the relation layer: blank skipping, token, number and path readers,
// literal parsing into variants, the identifier rule, link texts, and the
// readers and writers of operands inside code strings.
//
// Positions are 1-based character indices, advanced in place.  Code strings
// are byte strings; a reader that finds the code too short sets its error
// to 41 ("Expression not complete") and answers 0.
#pragma once

#include <cstdint>
#include <string>

#include "VlxDate.h"
#include "VlxVariant.h"

namespace VlxParse {

// Past blanks and tabs.
void SkipBlanks(const std::string& text, int32_t& position);
inline void SkipBlanksStr(const std::string& text, int32_t& position)
{
    SkipBlanks(text, position);
}
void SkipBlanksWide(const std::u16string& text, int32_t& position);

// The digits at the position; all of them are consumed, but the value grows
// only while it is below 6500 (so it stays below 65,000).
uint16_t ReadDecimal(const std::string& text, int32_t& position);
inline uint16_t ReadDecimalStr(const std::string& text, int32_t& position)
{
    return ReadDecimal(text, position);
}

// After blanks: a quoted token runs to its closing mark (marks left out, the
// closing one not consumed); otherwise identifier characters, "." and the
// extra character, with trailing characters that are not identifier
// characters dropped from the token.
std::string ReadToken(const std::string& text, char extra, int32_t& position);
std::u16string ReadTokenWide(const std::u16string& text, char16_t extra, int32_t& position);
// Identifier characters and the extra character (trailing characters that
// are not identifier characters dropped).
std::u16string ReadIdentWide(const std::u16string& text, char16_t extra, int32_t& position);
std::u16string ReadIdentAfterBlanks(const std::u16string& text, char16_t extra, int32_t& position);
// The run of ".", digits, ":" and "_"; a final "." is given back.
std::u16string ReadNumberWide(const std::u16string& text, int32_t& position);
// After blanks, the run of identifier characters, ":", "\" and ".".
std::u16string ReadPathWide(const std::u16string& text, int32_t& position);

// 1 to 40 characters: a letter (A-Z, a-z, umlauts, sharp s) first, then
// letters, digits, "-" and "_".
bool IsValidIdentifier(const std::string& name);

// A literal's text as a typed value: a time stamp when it holds "_", a date
// with exactly two ".", a time with ":", -41 with three or more ".", else an
// integer or a real ("." as decimal point).  0, -158 for a date or time
// that does not parse, -46 for anything else that is not a number.
int32_t ParseLiteral(const std::u16string& text, TVlxVariant& value);
// The same in numbers: 1 with the integer for an integer; 0 with the float
// for a real, a date (its day number), a time (its fraction of a day) and a
// time stamp (day number plus fraction); or the error.
int32_t ParseLiteralFloat(const std::u16string& text, double& value, int64_t& integer);

// " table1[column1]= table2[column2]".
std::string FormatLinkSpec(const std::string& table1, const std::string& column1, const std::string& table2,
                           const std::string& column2);
// Table and column text of side 1 (left of "=") or the other side: 0, -1
// without "=", -2 without "[".  A "$" before the table name is skipped.
int32_t ParseLinkSpec(int32_t side, const std::string& text, std::string& table, std::string& column);

// Operand readers.  ReadIntOperand reads a tag: "D" one byte, "C" a 16-bit
// value, "B" a 64-bit value; another tag is error 55 ("Number expected").
int64_t ReadIntOperand(const std::string& code, int32_t& position, int32_t& error);
double ReadFloatOperand(const std::string& code, int32_t& position, int32_t& error);
int32_t ReadInt32Operand(const std::string& code, int32_t& position, int32_t& error);
TVlxTimeStamp ReadTimeStampOperand(const std::string& code, int32_t& position, int32_t& error);
uint16_t ReadWordOperand(const std::string& code, int32_t& position, int32_t& error);
uint8_t ReadByteOperand(const std::string& code, int32_t& position, int32_t& error);
// Skips the byte at the position, then reads a byte and a 16-bit value.
void ReadRefOperand(const std::string& code, int32_t& position, uint8_t& byte, uint16_t& word,
                    int32_t& error);
// A 32-bit length, then the bytes.
std::string ReadStrOperand(const std::string& code, int32_t& position, int32_t& error);
// A length byte, then the characters.
std::string ReadShortStrOperand(const std::string& code, int32_t& position, int32_t& error);
// UTF-16 characters up to a 0 character.
std::u16string ReadWideZOperand(const std::string& code, int32_t& position, int32_t& error);

void AppendInt32Operand(std::string& code, int32_t value);
// A 32-bit length, then the bytes.
void AppendStrOperand(std::string& code, const std::string& text);
// Overwrites the 4 bytes at a 1-based position.
void PutInt32Operand(std::string& code, int32_t value, int32_t position);

} // namespace VlxParse
