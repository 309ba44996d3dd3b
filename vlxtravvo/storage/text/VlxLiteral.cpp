/*
 * Writes a text as literal segments, changing the delimiter where a quote character would
 * otherwise end the current segment.
 */
#include "VlxLiteral.h"

std::u16string MakeStringLiteral(const std::u16string& text)
{
    if (text.empty())
        return u"''";
    std::u16string result;
    std::u16string segment;
    char16_t delimiter = u'\'';
    bool fixed = false; // the segment's first quote character chose its delimiter
    for (char16_t c : text) {
        if (c == u'\'' || c == u'"') {
            const char16_t other = c == u'\'' ? u'"' : u'\'';
            if (!fixed) {
                delimiter = other;
                fixed = true;
            } else if (c == delimiter) {
                // For an apostrophe followed by a double quote, the first segment stands in double
                // quotes; the second character closes it and starts a segment between apostrophes.
                result += delimiter;
                result += segment;
                result += delimiter;
                result += u'+';
                segment.clear();
                delimiter = other;
            }
        }
        segment += c;
    }
    result += delimiter;
    result += segment;
    result += delimiter;
    return result;
}
