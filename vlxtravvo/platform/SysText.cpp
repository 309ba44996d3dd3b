/*
 * Changes case, trims, compares and quotes text one code unit at a time, without consulting a
 * locale. The 8-bit comparisons share a single loop and differ in the folding function they hand
 * to it. Case changes map each unit to exactly one unit, so lengths stay the same. Nothing is kept
 * between calls; results are new strings, and only the reader of quoted text changes an argument,
 * the caller's position.
 */
#include "SysText.h"

#include <algorithm>

namespace {

// The unsigned parameter matters: as signed chars, bytes from 0x80 up would be negative and count
// as blanks.
bool IsBlank(unsigned char c)
{
    return c <= ' ';
}

// Gives the difference of the first pair of folded bytes that differ, so callers may rely on the
// sign but not the size. When one text is the start of the other, the shorter sorts first.
int Compare(const std::string& a, const std::string& b, unsigned char (*fold)(unsigned char))
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = fold(static_cast<unsigned char>(a[i]));
        const int cb = fold(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Folding goes to upper case, which decides the order against the characters between "Z" and "a":
// "_" (0x5F) sorts after "a", compared as 0x41.
unsigned char AsciiUpper(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}
unsigned char Same(unsigned char c)
{
    return c;
}

} // namespace

unsigned char AnsiUpperChar(unsigned char c)
{
    // 0xF7 is the division sign amid the letters; subtracting 32 would turn it into the
    // multiplication sign 0xD7.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;
    // These pairs are not 32 apart, so they need a case each.
    switch (c) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    default:
        return c;
    }
}

unsigned char AnsiLowerChar(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

std::string UpperCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
    return r;
}

std::string LowerCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

std::string AnsiUpperCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
    return r;
}

std::string AnsiLowerCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(AnsiLowerChar(static_cast<unsigned char>(c)));
    return r;
}

std::u16string WideUpperCase(const std::u16string& s)
{
    std::u16string r = s;
    // Outside Latin-1 the capital sits directly before its small letter (0x160, 0x161), hence the
    // step of one; 0xFF has its capital at 0x178.
    for (char16_t& c : r) {
        if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = static_cast<char16_t>(c - 32);
        else if (c == 0xFF)
            c = 0x178;
        else if (c == 0x161 || c == 0x17E || c == 0x153)
            c = static_cast<char16_t>(c - 1);
    }
    return r;
}

std::u16string WideLowerCase(const std::u16string& s)
{
    std::u16string r = s;
    for (char16_t& c : r) {
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 32);
        else if (c == 0x178)
            c = 0xFF;
        else if (c == 0x160 || c == 0x17D || c == 0x152)
            c = static_cast<char16_t>(c + 1);
    }
    return r;
}

std::string TrimLeft(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && IsBlank(static_cast<unsigned char>(s[i])))
        ++i;
    return s.substr(i);
}

std::string TrimRight(const std::string& s)
{
    size_t n = s.size();
    while (n > 0 && IsBlank(static_cast<unsigned char>(s[n - 1])))
        --n;
    return s.substr(0, n);
}

std::string Trim(const std::string& s)
{
    return TrimLeft(TrimRight(s));
}

std::u16string WideTrim(const std::u16string& s)
{
    size_t i = 0, n = s.size();
    while (i < n && s[i] <= u' ')
        ++i;
    // Stopping at i keeps the length from going below zero when the text is all blanks.
    while (n > i && s[n - 1] <= u' ')
        --n;
    return s.substr(i, n - i);
}

int CompareStr(const std::string& a, const std::string& b)
{
    return Compare(a, b, Same);
}
int CompareText(const std::string& a, const std::string& b)
{
    return Compare(a, b, AsciiUpper);
}
bool SameText(const std::string& a, const std::string& b)
{
    // Folding never changes the length, so texts of different sizes cannot match and need no scan.
    return a.size() == b.size() && CompareText(a, b) == 0;
}
int AnsiCompareText(const std::string& a, const std::string& b)
{
    return Compare(a, b, AnsiUpperChar);
}
bool AnsiSameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}
int AnsiCompareStr(const std::string& a, const std::string& b)
{
    // Plain byte order, the same as CompareStr; no language's sorting rules apply.
    return Compare(a, b, Same);
}

std::string AnsiQuotedStr(const std::string& s, char quote)
{
    std::string r(1, quote);
    for (char c : s) {
        r += c;
        if (c == quote)
            r += c;
    }
    r += quote;
    return r;
}

std::string QuotedStr(const std::string& s)
{
    return AnsiQuotedStr(s, '\'');
}

std::string AnsiExtractQuotedStr(const std::string& s, size_t& pos, char quote)
{
    std::string r;
    // Without an opening quote pos stays put, which tells this case from an empty quoted text,
    // where pos moves by two.
    if (pos >= s.size() || s[pos] != quote)
        return r;
    ++pos;
    while (pos < s.size()) {
        if (s[pos] == quote) {
            // A doubled quote must be tested before the closing one. Reading 'a''b' from 0 gives
            // a'b and leaves pos at 6.
            if (pos + 1 < s.size() && s[pos + 1] == quote) {
                r += quote;
                pos += 2;
                continue;
            }
            ++pos;
            return r;
        }
        r += s[pos++];
    }
    // No closing quote was found: the text read so far is returned and pos equals the size.
    return r;
}
