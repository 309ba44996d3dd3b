// How the keyword full-text index sees a text: words are the maximal runs of
// characters that are not word separators. The same 34 separators hold for
// 8-bit (Windows-1252) and wide (UTF-16) texts; letters, digits, "_", the
// wildcards "*" and "?" and every other character belong to words.
//
// And how both kinds of full-text index tell words apart: by the engine's
// collation, with the words it finds equal but a search tells apart (a
// sharp s and an "s", "ss" and a sharp s, letters of the Windows-1252 extra
// range) ordered by their upper-cased Latin-1 forms, so that a search for a
// word finds every record that holds it.
//
// Uses the engine's collation and case mapping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace VlxFulltextWords {

// Blank, tab, line feed, carriage return, the degree sign (176), ^ ! " the
// section sign (167) $ % & / \ ( ) [ ] { } = the acute accent (180) ` + - ~
// ' # , . ; : @ |
bool IsSeparator(char16_t c);
// IsSeparator of the characters 0 to 255, in a table.
const bool* SeparatorsBelow256();
inline bool IsSeparator8(char c)
{
    return IsSeparator(static_cast<uint8_t>(c));
}

// The word starting at or after position (0-based) in the text, and the
// position after it; false when only separators are left.
bool NextWord(const std::string& text, size_t& position, std::string& word);
bool NextWord(const std::u16string& text, size_t& position, std::u16string& word);

// Below 0, 0 or above 0: the collation with the flags, then the words'
// upper-cased wide forms (8-bit words read as Windows-1252).
int CompareWords(const std::string& a, const std::string& b, int32_t flags);
int CompareWords(const std::u16string& a, const std::u16string& b, int32_t flags);

// Every word of the text in order, as its start and length.
template <typename Char, typename Take> void ForEachWordIn(const Char* text, size_t size, Take&& take)
{
    const bool* below256 = SeparatorsBelow256();
    const auto separates = [below256](Char c) {
        const auto code = static_cast<std::make_unsigned_t<Char>>(c);
        if constexpr (sizeof(Char) == 1)
            return below256[code];
        else
            return code < 256 ? below256[code] : IsSeparator(code);
    };
    size_t position = 0;
    for (;;) {
        while (position < size && separates(text[position]))
            ++position;
        const size_t start = position;
        while (position < size && !separates(text[position]))
            ++position;
        if (position == start)
            return;
        take(text + start, position - start);
    }
}

// Every word of the text in order.
void ForEachWord(const std::string& text, const std::function<void(const std::string&)>& take);
void ForEachWord(const std::u16string& text, const std::function<void(const std::u16string&)>& take);

} // namespace VlxFulltextWords
