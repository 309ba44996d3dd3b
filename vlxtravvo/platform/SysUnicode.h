// Text encodings: 8-bit "ANSI" text is Windows-1252, wide text is UTF-16,
// file names and console text are UTF-8.
#pragma once

#include <string>

// Windows-1252 -> UTF-16. The five bytes without a character in the code
// page (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the
// same number, as Windows does.
std::u16string AnsiToWide(const std::string& text);
char16_t AnsiCharToWide(unsigned char c);

// UTF-16 -> Windows-1252. A character the code page lacks becomes '?'.
std::string WideToAnsi(const std::u16string& text);
// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int WideCharToAnsi(char16_t c);

// UTF-8 -> UTF-16. A byte that does not begin a valid UTF-8 sequence is taken
// as a Windows-1252 character, so 8-bit table text survives as well.
std::u16string Utf8ToWide(const std::string& text);

// UTF-16 -> UTF-8. An unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(const std::u16string& text);

// Windows-1252 <-> UTF-8 through the two conversions above.
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);
