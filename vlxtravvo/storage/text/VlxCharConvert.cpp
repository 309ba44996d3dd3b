/*
 * Converts text in place between OEM and ANSI by table lookup, one character for one, so lengths
 * stay the same.
 */
#include "VlxCharTables.h"

namespace {

void Translate(std::string& text, const uint8_t* table)
{
    // Where char is signed, byte 0x84 is -124; the cast to uint8_t makes it index 132.
    for (char& c : text)
        c = static_cast<char>(table[static_cast<uint8_t>(c)]);
}

void TranslateWide(std::u16string& text, const uint8_t* table)
{
    for (char16_t& c : text)
        if (c < 256)
            c = table[c];
}

} // namespace

void OemToAnsiStr(std::string& text)
{
    Translate(text, OemToAnsiTable);
}
void AnsiToOemStr(std::string& text)
{
    Translate(text, AnsiToOemTable);
}
void OemToAnsiWide(std::u16string& text)
{
    TranslateWide(text, OemToAnsiTable);
}
void AnsiToOemWide(std::u16string& text)
{
    TranslateWide(text, AnsiToOemTable);
}

void OemToAnsiPChar(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        *text = OemToAnsiChar(*text);
}
