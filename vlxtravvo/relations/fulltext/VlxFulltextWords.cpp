#include "VlxFulltextWords.h"

namespace {

char16_t Code(char c)
{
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
    word.assign(text, start, position - start);
    return position > start;
}

} // namespace

namespace VlxFulltextWords {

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
