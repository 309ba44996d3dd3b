/*
 * Converts text between Windows-1252 bytes, UTF-16 and UTF-8, with UTF-16 as the hub: the
 * conversions between 8-bit text and UTF-8 run through it. Small helpers decode or append one code
 * point, and the string functions loop with them. Malformed input is replaced, not reported: a bad
 * UTF-8 byte is read as a Windows-1252 character, a character outside the code page becomes a
 * question mark, and a lone surrogate written as UTF-8 becomes U+FFFD.
 */
#include "SysUnicode.h"

namespace {

// Characters of bytes 0x80..0x9F; every other byte is the Latin-1 character
// of the same number.
const char16_t kHighAnsi[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The lead byte carries the length mark and the top bits, each following byte six bits more:
// U+20AC gives E2 82 AC. Surrogates are not checked for, so the caller must keep them out.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Taking off 0x10000 leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, which
        // splits into D83D and DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at i; answers its length, 0 when invalid.
size_t DecodeUtf8(const std::string& s, size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        // The smallest value that needs this length. A lower result is an overlong form and is
        // refused at the end: C0 80 decodes to 0, below 0x80.
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

char16_t AnsiCharToWide(unsigned char c)
{
    if (c >= 0x80 && c < 0xA0)
        return kHighAnsi[c - 0x80];
    return c;
}

int WideCharToAnsi(char16_t c)
{
    // 0x80..0x9F are left to the table: 0x81 is found there and keeps its number, while 0x80 is
    // not in it and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int k = 0; k < 32; ++k)
        if (kHighAnsi[k] == c)
            return 0x80 + k;
    return -1;
}

std::u16string AnsiToWide(const std::string& text)
{
    std::u16string out(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = AnsiCharToWide(static_cast<unsigned char>(text[i]));
    return out;
}

std::string WideToAnsi(const std::u16string& text)
{
    std::string out(text.size(), '\0');
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out[n++] = static_cast<char>(c);
            continue;
        }
        // A surrogate pair is one character: one replacement for both.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF)
            ++i;
        // For a pair, c is still the high surrogate, which the table lacks, so the whole pair
        // gives one question mark.
        const int b = WideCharToAnsi(c);
        out[n++] = b < 0 ? '?' : static_cast<char>(b);
    }
    out.resize(n);
    return out;
}

std::u16string Utf8ToWide(const std::string& text)
{
    std::u16string out;
    // Enough for the whole result, as no UTF-8 byte yields more than one UTF-16 unit.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            // Only this one byte is used up and decoding starts again at the next: E9 41 gives
            // U+00E9 and then the letter A.
            out += AnsiCharToWide(static_cast<unsigned char>(text[i]));
            ++i;
        } else {
            AppendUtf16(out, cp);
            i += len;
        }
    }
    return out;
}

std::string WideToUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string AnsiToUtf8(const std::string& text)
{
    return WideToUtf8(AnsiToWide(text));
}

std::string Utf8ToAnsi(const std::string& text)
{
    return WideToAnsi(Utf8ToWide(text));
}
