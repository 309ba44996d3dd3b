// OEM (code page 850) and ANSI (Windows-1252) character tables of old table
// levels, and the conversions through them.  Conversions work in place; the
// wide forms convert only characters below 256.
#pragma once

#include <cstdint>
#include <string>

extern const uint8_t OemToAnsiTable[256];
extern const uint8_t AnsiToOemTable[256];

inline char OemToAnsiChar(char c)
{
    return static_cast<char>(OemToAnsiTable[static_cast<uint8_t>(c)]);
}
inline char AnsiToOemChar(char c)
{
    return static_cast<char>(AnsiToOemTable[static_cast<uint8_t>(c)]);
}

void OemToAnsiStr(std::string& text);
void AnsiToOemStr(std::string& text);
// Short strings are held in std::string as well; the names stay for callers.
inline void OemToAnsiShortStr(std::string& text)
{
    OemToAnsiStr(text);
}
inline void AnsiToOemShortStr(std::string& text)
{
    AnsiToOemStr(text);
}
// Zero-terminated text, converted up to its terminator.
void OemToAnsiPChar(char* text);
void OemToAnsiWide(std::u16string& text);
void AnsiToOemWide(std::u16string& text);
