/*
 * Splits texts into words at the separator characters and compares words for the full-text
 * indexes. The 8-bit and wide overloads share one scanner, which turns each character into a wide
 * code before asking IsSeparator, so both kinds of text break at the same codes. ForEachWord
 * repeats NextWord, which carries its position from one call to the next.
 */
#include "VlxFulltextWords.h"

#include "SysUnicode.h"
#include "VlxCollate.h"
#include "VlxLatin1.h"

#include <array>

namespace {

char16_t Code(char c)
{
    // Going through uint8_t keeps a byte such as 176 at 176; widened from a signed char it would
    // become 65456 and not be seen as a separator.
    return static_cast<uint8_t>(c);
}

char16_t Code(char16_t c)
{
    return c;
}

template <typename Text> bool NextWordOf(const Text& text, size_t& position, Text& word)
{
    while (position < text.size() && VlxFulltextWords::IsSeparator(Code(text[position])))
        ++position;
    const size_t start = position;
    while (position < text.size() && !VlxFulltextWords::IsSeparator(Code(text[position])))
        ++position;
    // From position 0, " ab" gives "ab" and position 3; the next call finds start equal to
    // position, empties the word and returns false.
    word.assign(text, start, position - start);
    return position > start;
}

} // namespace

namespace VlxFulltextWords {

const bool* SeparatorsBelow256()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // pointer.
    static const auto table = [] {
        std::array<bool, 256> separators {};
        for (size_t c = 0; c < separators.size(); ++c)
            separators[c] = IsSeparator(static_cast<char16_t>(c));
        return separators;
    }();
    return table.data();
}

bool IsSeparator(char16_t c)
{
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case 176:
    case u'^':
    case u'!':
    case u'"':
    case 167:
    case u'$':
    case u'%':
    case u'&':
    case u'/':
    case u'\\':
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case u'=':
    case 180:
    case u'`':
    case u'+':
    case u'-':
    case u'~':
    case u'\'':
    case u'#':
    case u',':
    case u'.':
    case u';':
    case u':':
    case u'@':
    case u'|':
        return true;
    default:
        return false;
    }
}

int CompareWords(const std::u16string& a, const std::u16string& b, int32_t flags)
{
    const int order = CollateCompareWide(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                         static_cast<int32_t>(b.size()), flags);
    // Only a tie goes on to the upper-cased forms. "ab" and "AB" both become "AB" there, so words
    // that differ in case alone can still compare as 0.
    if (order != 0)
        return order;
    std::u16string upperA = a;
    std::u16string upperB = b;
    UpperCaseLatin1Wide(upperA);
    UpperCaseLatin1Wide(upperB);
    return upperA.compare(upperB);
}

int CompareWords(const std::string& a, const std::string& b, int32_t flags)
{
    const int order = CollateCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                     static_cast<int32_t>(b.size()), flags);
    if (order != 0)
        return order;
    // Widening first gives 8-bit words the same tie-break as wide ones.
    std::u16string upperA = AnsiToWide(a);
    std::u16string upperB = AnsiToWide(b);
    UpperCaseLatin1Wide(upperA);
    UpperCaseLatin1Wide(upperB);
    return upperA.compare(upperB);
}

bool NextWord(const std::string& text, size_t& position, std::string& word)
{
    return NextWordOf(text, position, word);
}

bool NextWord(const std::u16string& text, size_t& position, std::u16string& word)
{
    return NextWordOf(text, position, word);
}

void ForEachWord(const std::string& text, const std::function<void(const std::string&)>& take)
{
    size_t position = 0;
    std::string word;
    // The same string is refilled for each word, so a callback that needs it later has to copy it.
    while (NextWord(text, position, word))
        take(word);
}

void ForEachWord(const std::u16string& text, const std::function<void(const std::u16string&)>& take)
{
    size_t position = 0;
    std::u16string word;
    while (NextWord(text, position, word))
        take(word);
}

} // namespace VlxFulltextWords
