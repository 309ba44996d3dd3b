// Searching, replacing, trimming and padding of 8-bit and wide strings.
// Short strings (a length byte and up to 255 characters in the file forms)
// are held in std::string; positions are 1-based.
#pragma once

#include <cstdint>
#include <string>

// Position of c from start on; 0 when absent.
int32_t CharPosEx(char c, const std::string& text, int32_t start);
int32_t WideCharPosEx(char16_t c, const std::u16string& text, int32_t start);
// Position of c from start on; the length + 1 when absent.
int32_t CharPosFrom(char c, const std::string& text, int32_t start);
// Position of a substring from offset on; 0 when absent.
int32_t StrPosEx(const std::string& sub, const std::string& text, int32_t offset);
// Position of the next "." from start on; 0 when absent.
int32_t NextDotPos(const std::string& text, int32_t start);
int32_t CountChar(char c, const std::string& text);
// True when c is among the first 20 characters.
bool CharInShortStr(char c, const std::string& text);

void ReplaceChar(std::string& text, char from, char to);
inline void ReplaceCharShort(std::string& text, char from, char to)
{
    ReplaceChar(text, from, to);
}
void ReplaceCharWide(std::u16string& text, char16_t from, char16_t to);
// Every occurrence of search replaced; an empty search text changes nothing.
void WideReplaceAll(std::u16string& text, const std::u16string& search, const std::u16string& replacement);

void TrimLeftCharShort(std::string& text, char c);
void TrimRightCharShort(std::string& text, char c);
void TrimLeftCharWide(std::u16string& text, char16_t c);
void TrimRightCharWide(std::u16string& text, char16_t c);

// "before^after" becomes "after^before"; a text without "^" stays.
void SwapCaretParts(std::string& text);
inline void SwapCaretPartsShort(std::string& text)
{
    SwapCaretParts(text);
}
void SwapCaretPartsWide(std::u16string& text);

// Visible characters are those above 31.
inline bool IsVisibleChar(char c)
{
    return static_cast<uint8_t>(c) > 31;
}
int32_t VisibleLength(const std::string& text);
// Drops characters from the end until at most width visible ones remain.
void CutToVisibleWidth(std::string& text, int32_t width);
// Cut to a visible width and padded with fill up to it.
std::string PadRightShortStr(const std::string& text, int32_t width, char fill);
std::string PadLeftShortStr(const std::string& text, int32_t width, char fill);
// Cut to width characters or padded with fill up to it.
std::string PadRightStr(const std::string& text, int32_t width, char fill);
std::string PadLeftStr(const std::string& text, int32_t width, char fill);
