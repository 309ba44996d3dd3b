// Latin-1 case mapping and the engine's character classes (identifiers,
// letters, digits).  8-bit text is Windows-1252; wide text is UTF-16, of which
// only the codes below 256 are mapped.
#pragma once

#include <string>

// a..z, 224..246 and 248..254 minus 32; 255 becomes 159; others unchanged.
char UpCaseLatin1(char c);
char16_t UpCaseLatin1Wide(char16_t c);
// A..Z, 192..214 and 216..222 plus 32; 159 becomes 255.
std::u16string LowerCaseLatin1Wide(const std::u16string& text);
void UpperCaseLatin1Str(std::string& text);
void UpperCaseLatin1Wide(std::u16string& text);

// "-", digits, "@".."Z", "_" and the umlauts and sharp s, after upper-casing.
bool IsIdentChar(char c);
bool IsIdentCharWide(char16_t c);
// A..Z and the umlauts and sharp s, after upper-casing.
bool IsLetterChar(char16_t c);
inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Umlauts become two letters (AE, OE, UE), sharp s becomes SS, "-" is dropped.
void ExpandUmlauts(std::string& text);
