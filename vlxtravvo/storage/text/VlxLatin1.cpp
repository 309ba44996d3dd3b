/*
 * Maps case and classifies characters by their Windows-1252 codes. UpCode is the one upper-casing
 * rule; the 8-bit and wide functions and the class tests here go through it, so a change there
 * also changes what counts as an identifier or a letter. Lower-casing keeps its own ranges.
 */
#include "VlxLatin1.h"

#include <cstdint>

namespace {

uint8_t UpCode(uint8_t c)
{
    // 247 is left out because it is the division sign, not a letter; 255 needs its own case, as
    // its capital lies at 159.
    if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
        return static_cast<uint8_t>(c - 32);
    if (c == 255)
        return 159;
    return c;
}

// Upper-cased umlauts and sharp s: Ä, Ö, Ü, ß, ä, ö, ü.
bool IsUmlautCode(unsigned c)
{
    return c == 196 || c == 214 || c == 220 || c == 223 || c == 228 || c == 246 || c == 252;
}

bool IsIdentCode(unsigned c)
{
    return c == '-' || (c >= '0' && c <= '9') || (c >= '@' && c <= 'Z') || c == '_' || IsUmlautCode(c);
}

} // namespace

char UpCaseLatin1(char c)
{
    return static_cast<char>(UpCode(static_cast<uint8_t>(c)));
}

char16_t UpCaseLatin1Wide(char16_t c)
{
    // Without the range test the cast would turn 353 into 97, an "a".
    return c < 256 ? UpCode(static_cast<uint8_t>(c)) : c;
}

std::u16string LowerCaseLatin1Wide(const std::u16string& text)
{
    std::u16string result(text);
    for (char16_t& c : result) {
        // 215, the multiplication sign, is no letter and stays.
        if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222))
            c = static_cast<char16_t>(c + 32);
        else if (c == 159)
            c = 255;
    }
    return result;
}

void UpperCaseLatin1Str(std::string& text)
{
    for (char& c : text)
        c = UpCaseLatin1(c);
}

void UpperCaseLatin1Wide(std::u16string& text)
{
    for (char16_t& c : text)
        c = UpCaseLatin1Wide(c);
}

bool IsIdentChar(char c)
{
    return IsIdentCode(UpCode(static_cast<uint8_t>(c)));
}

bool IsIdentCharWide(char16_t c)
{
    return IsIdentCode(UpCaseLatin1Wide(c));
}

bool IsLetterChar(char16_t c)
{
    const unsigned u = UpCaseLatin1Wide(c);
    return (u >= 'A' && u <= 'Z') || IsUmlautCode(u);
}

void ExpandUmlauts(std::string& text)
{
    std::string result;
    result.reserve(text.size() + 8);
    // Other characters keep their case: "Müller-Groß" gives "MUEllerGroSS".
    for (char c : text) {
        switch (static_cast<uint8_t>(c)) {
        case 196:
        case 228:
            result += "AE";
            break;
        case 214:
        case 246:
            result += "OE";
            break;
        case 220:
        case 252:
            result += "UE";
            break;
        case 223:
            result += "SS";
            break;
        case '-':
            break;
        default:
            result += c;
        }
    }
    text.swap(result);
}
