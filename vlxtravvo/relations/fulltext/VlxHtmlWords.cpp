/*
 * Decodes HTML entity names into character codes, tells which bytes are letters of a word, and
 * strips tags and entities from wide text. StripHtml copies the text in one pass and hands each
 * likely entity name to DecodeEntity. Two results mean that nothing was decoded, "?" for an
 * unknown name and 0 for a name without a character, and StripHtml then keeps the text as written.
 */
#include "VlxHtmlWords.h"

#include "SysUnicode.h"

#include <cstring>

namespace {

char Lower(char c)
{
    // Only ASCII letters are folded, whatever the locale; other bytes have to match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool SameNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The code of a vowel of a family ("?uml", "?acute", ...): the codes of
// A E I O U a e i o u in order (0 where the family has none); any other
// first letter stands for itself.
int32_t VowelCode(char letter, const int32_t (&codes)[10])
{
    static const char vowels[] = "AEIOUaeiou";
    // The letter is matched with its case, since that picks the capital or the small form:
    // "Eacute" gives 201 and "eacute" 233. A 0 in the family falls through to the plain letter, so
    // "euml" gives "e".
    for (int i = 0; i < 10; ++i)
        if (vowels[i] == letter && codes[i] != 0)
            return codes[i];
    return static_cast<uint8_t>(letter);
}

} // namespace

namespace VlxHtmlWords {

int32_t DecodeEntity(const std::string& name)
{
    constexpr int32_t unknown = '?';
    if (name.empty())
        return unknown;
    if (name[0] == '#') {
        if (name.size() < 2)
            return unknown;
        int32_t code = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9')
                return unknown;
            code = code * 10 + (name[i] - '0');
            // Checked after each digit, so code is at most 255 before the next one and cannot
            // overflow however many digits follow: "#228" runs through 2, 22 and 228, while "#256"
            // is unknown.
            if (code > 255)
                return unknown;
        }
        return code;
    }
    static const struct {
        const char* name;
        int32_t code;
    } named[] = {{"copy", 169}, {"amp", 38},  {"quot", 34},   {"lt", 60},
                 {"gt", 62},    {"reg", 174}, {"trade", 153}, {"nbsp", 32}};
    for (const auto& entry : named)
        if (SameNoCase(name, entry.name))
            return entry.code;
    const char first = name[0];
    const std::string rest = name.substr(1);
    static const int32_t uml[10] = {196, 0, 0, 214, 220, 228, 0, 0, 246, 252};
    static const int32_t acute[10] = {193, 201, 205, 211, 218, 225, 233, 237, 243, 250};
    static const int32_t grave[10] = {192, 200, 204, 210, 217, 224, 232, 236, 242, 249};
    static const int32_t circ[10] = {194, 202, 206, 212, 219, 226, 234, 238, 244, 251};
    if (SameNoCase(rest, "uml"))
        return VowelCode(first, uml);
    if (SameNoCase(rest, "acute"))
        return VowelCode(first, acute);
    if (SameNoCase(rest, "grave"))
        return VowelCode(first, grave);
    if (SameNoCase(rest, "circ"))
        return VowelCode(first, circ);
    if (SameNoCase(rest, "ring"))
        return first == 'A' ? 197 : first == 'a' ? 229 : static_cast<uint8_t>(first);
    if (SameNoCase(rest, "slash"))
        return first == 'O' ? 216 : first == 'o' ? 248 : first == 'c' ? 162 : static_cast<uint8_t>(first);
    if (SameNoCase(rest, "tilde"))
        return first == 'N' ? 209 : first == 'n' ? 241 : static_cast<uint8_t>(first);
    // The two letters before "lig" are compared with their case. "AElig" gives 198, but "Aelig"
    // matches none of the pairs and gives 0, and "oelig" gives just "o".
    if (name.size() == 5 && SameNoCase(name.substr(2), "lig")) {
        if (name.compare(0, 2, "AE") == 0)
            return 198;
        if (name.compare(0, 2, "ae") == 0)
            return 230;
        if (name.compare(0, 2, "sz") == 0)
            return 223;
        if (first == 'A' || first == 'a' || first == 's')
            return 0;
        return static_cast<uint8_t>(first);
    }
    return unknown;
}

bool IsWordLetter(char c)
{
    const auto u = static_cast<uint8_t>(c);
    // The gaps leave out 215 and 247, the multiplication and division signs, which stand among the
    // accented letters. Digits are not letters here either.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == 138 || u == 140 || u == 154 || u == 156
        || u == 159 || u == 181 || (u >= 192 && u <= 214) || (u >= 216 && u <= 246) || u >= 248;
}

void StripHtml(std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'<') {
            const size_t close = text.find(u'>', i + 1);
            // The tag goes without a blank in its place, so "a<b>c" becomes "ac".
            i = close == std::u16string::npos ? text.size() : close + 1;
            continue;
        }
        if (c == u'&' && i + 1 < text.size() && text[i + 1] != u' ') {
            const size_t semicolon = text.find(u';', i + 1);
            // Entity names are short; a far ";" ends no entity.
            if (semicolon != std::u16string::npos && semicolon - i - 1 <= 32) {
                std::string name;
                bool plain = true;
                for (size_t k = i + 1; k < semicolon; ++k) {
                    // Names are ASCII without blanks. A failed check also covers the narrowing
                    // below, which would cut a wider character down to a wrong byte.
                    if (text[k] > 127 || text[k] == u' ')
                        plain = false;
                    name += static_cast<char>(text[k]);
                }
                const int32_t code = plain ? DecodeEntity(name) : '?';
                if (code != '?' && code != 0) {
                    out += AnsiCharToWide(static_cast<unsigned char>(code));
                    // The decoded character is already in the output and is not scanned again, so
                    // "&lt;b&gt;" ends as the text "<b>" and is not taken for a tag.
                    i = semicolon + 1;
                    continue;
                }
            }
        }
        // An "&" that starts no entity is copied alone and the scan resumes right behind it. In
        // "&x &amp;" the first "&" stays, because its name would contain a blank, and the second
        // is still decoded.
        out += c;
        ++i;
    }
    text = std::move(out);
}

} // namespace VlxHtmlWords
