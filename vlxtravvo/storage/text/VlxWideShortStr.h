// Counted wide strings: a 16-bit character count followed by that many UTF-16
// code units, as they lie in record buffers and code strings.  The buffers
// need no alignment; a null pointer reads as an empty string.
#pragma once

#include <cstdint>
#include <string>

uint16_t WideShortStrLen(const void* source);
// Copies the count and the characters.
void WideShortStrCopy(void* dest, const void* source);
// Copies at most maxChars characters.
void WideShortStrLCopy(void* dest, const void* source, int32_t maxChars);
std::u16string WideShortStrToWideStr(const void* source);
// At most maxChars and at most 65535 characters.
void WideStrToWideShortStr(void* dest, const std::u16string& text, int32_t maxChars);
// From zero-terminated wide text, at most maxChars characters.
void PWideCharToWideShortStr(void* dest, const char16_t* text, int32_t maxChars);
// Into a zero-terminated buffer of at most maxChars characters and the zero.
void WideShortStrToPWideChar(char16_t* dest, const void* source, int32_t maxChars);
// "before^after" becomes "after^before" in place.
void SwapCaretPartsWideShortStr(void* text);

// 1-based index of value in a counted array of 16-bit values (a 16-bit count
// and the values); 0 when absent.
int32_t WordIndexOf(uint16_t value, const void* array);
