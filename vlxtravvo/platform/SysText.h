// Small text routines of the run-time: case, trimming, comparison, quoting.
// 8-bit texts are Windows-1252 where letters beyond ASCII matter.
#pragma once

#include <string>

// ASCII letters only.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
// Windows-1252 letters (ß and the letters without a capital stay).
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);
unsigned char AnsiUpperChar(unsigned char c);
unsigned char AnsiLowerChar(unsigned char c);
// UTF-16 letters of the Latin-1 range and the Windows-1252 extras.
std::u16string WideUpperCase(const std::u16string& s);
std::u16string WideLowerCase(const std::u16string& s);

// Removes characters up to and including the space (control characters too).
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);
std::u16string WideTrim(const std::u16string& s);

// Byte-wise comparisons: < 0, 0, > 0.
int CompareStr(const std::string& a, const std::string& b);
// ASCII letters compared without case.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
// Windows-1252 letters compared without case (ordinal after folding).
int AnsiCompareText(const std::string& a, const std::string& b);
bool AnsiSameText(const std::string& a, const std::string& b);
int AnsiCompareStr(const std::string& a, const std::string& b);

// The text in the quote character, quote characters inside doubled.
std::string AnsiQuotedStr(const std::string& s, char quote);
std::string QuotedStr(const std::string& s);
// Reads a quoted text starting at pos (which must hold the quote): doubled
// quotes give one, the text ends at the next single quote or at the end.
// pos moves past the closing quote.
std::string AnsiExtractQuotedStr(const std::string& s, size_t& pos, char quote);
