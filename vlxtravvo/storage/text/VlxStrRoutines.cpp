/*
 * Small templates at the top do the searching, replacing, trimming and caret swapping for 8-bit
 * and wide strings, and the public functions mostly just pick the string type. Positions are
 * turned from 1-based to the library's 0-based form on entry and back on return, which leaves 0
 * free to mean absent. The short-string padding counts only visible characters and builds on the
 * cutting routine, while the plain padding counts every character.
 */
#include "VlxStrRoutines.h"

#include <algorithm>

namespace {

template <typename Str> int32_t FindFrom(const Str& text, typename Str::value_type c, int32_t start)
{
    // A start below 1 searches from the beginning; one past the end finds nothing, so the result
    // is 0.
    const size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
    const size_t at = text.find(c, from);
    return at == Str::npos ? 0 : static_cast<int32_t>(at) + 1;
}

template <typename Str> void Replace(Str& text, typename Str::value_type from, typename Str::value_type to)
{
    std::replace(text.begin(), text.end(), from, to);
}

template <typename Str> void TrimLeft(Str& text, typename Str::value_type c)
{
    const size_t keep = text.find_first_not_of(c);
    // A text made up only of c has no character to keep and becomes empty.
    text.erase(0, keep == Str::npos ? text.size() : keep);
}

template <typename Str> void TrimRight(Str& text, typename Str::value_type c)
{
    const size_t last = text.find_last_not_of(c);
    text.erase(last == Str::npos ? 0 : last + 1);
}

template <typename Str> void SwapCaret(Str& text)
{
    // Only the first caret splits the text, so a^b^c becomes b^c^a.
    const size_t caret = text.find(typename Str::value_type('^'));
    if (caret == Str::npos)
        return;
    Str swapped = text.substr(caret + 1);
    swapped += typename Str::value_type('^');
    swapped += text.substr(0, caret);
    text.swap(swapped);
}

} // namespace

int32_t CharPosEx(char c, const std::string& text, int32_t start)
{
    return FindFrom(text, c, start);
}

int32_t WideCharPosEx(char16_t c, const std::u16string& text, int32_t start)
{
    return FindFrom(text, c, start);
}

int32_t CharPosFrom(char c, const std::string& text, int32_t start)
{
    const int32_t at = FindFrom(text, c, start);
    // For a dot sought in "ab.cd" from 4 on, the result is 6, so the characters before the
    // returned position run to the end of the text.
    return at == 0 ? static_cast<int32_t>(text.size()) + 1 : at;
}

int32_t StrPosEx(const std::string& sub, const std::string& text, int32_t offset)
{
    const size_t from = offset < 1 ? 0 : static_cast<size_t>(offset) - 1;
    // The library's find reports an empty substring as found at the start position; here it counts
    // as absent.
    if (sub.empty() || from >= text.size())
        return 0;
    const size_t at = text.find(sub, from);
    return at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
}

int32_t NextDotPos(const std::string& text, int32_t start)
{
    return FindFrom(text, '.', start);
}

int32_t CountChar(char c, const std::string& text)
{
    return static_cast<int32_t>(std::count(text.begin(), text.end(), c));
}

bool CharInShortStr(char c, const std::string& text)
{
    // The copy is shorter when the text has fewer than 20 characters.
    return text.substr(0, 20).find(c) != std::string::npos;
}

void ReplaceChar(std::string& text, char from, char to)
{
    Replace(text, from, to);
}
void ReplaceCharWide(std::u16string& text, char16_t from, char16_t to)
{
    Replace(text, from, to);
}

void WideReplaceAll(std::u16string& text, const std::u16string& search, const std::u16string& replacement)
{
    if (search.empty())
        return;
    std::u16string result;
    size_t from = 0;
    // The search resumes behind each match in the unchanged source, so inserted replacements are
    // never searched again and matches don't overlap: aa in aaa is replaced once and the last a
    // stays.
    for (size_t at; (at = text.find(search, from)) != std::u16string::npos; from = at + search.size()) {
        result.append(text, from, at - from);
        result += replacement;
    }
    result.append(text, from, std::u16string::npos);
    text.swap(result);
}

void TrimLeftCharShort(std::string& text, char c)
{
    TrimLeft(text, c);
}
void TrimRightCharShort(std::string& text, char c)
{
    TrimRight(text, c);
}
void TrimLeftCharWide(std::u16string& text, char16_t c)
{
    TrimLeft(text, c);
}
void TrimRightCharWide(std::u16string& text, char16_t c)
{
    TrimRight(text, c);
}

void SwapCaretParts(std::string& text)
{
    SwapCaret(text);
}
void SwapCaretPartsWide(std::u16string& text)
{
    SwapCaret(text);
}

int32_t VisibleLength(const std::string& text)
{
    return static_cast<int32_t>(std::count_if(text.begin(), text.end(), IsVisibleChar));
}

void CutToVisibleWidth(std::string& text, int32_t width)
{
    int32_t visible = VisibleLength(text);
    // Invisible characters go only when they stand behind a visible one that must go: a, 1, b, 2
    // (1 and 2 being control codes) cut to width 1 leaves a and 1. A text that already fits keeps
    // its trailing control codes.
    while (visible > std::max(width, 0) && !text.empty()) {
        if (IsVisibleChar(text.back()))
            --visible;
        text.pop_back();
    }
}

std::string PadRightShortStr(const std::string& text, int32_t width, char fill)
{
    std::string result(text);
    CutToVisibleWidth(result, width);
    const int32_t visible = VisibleLength(result);
    // The gap is measured in visible characters, so the result can hold more than width characters
    // when the text contains control codes.
    if (visible < width)
        result.append(static_cast<size_t>(width - visible), fill);
    return result;
}

std::string PadLeftShortStr(const std::string& text, int32_t width, char fill)
{
    std::string result(text);
    CutToVisibleWidth(result, width);
    const int32_t visible = VisibleLength(result);
    if (visible < width)
        result.insert(0, static_cast<size_t>(width - visible), fill);
    return result;
}

std::string PadRightStr(const std::string& text, int32_t width, char fill)
{
    const size_t n = static_cast<size_t>(std::max(width, 0));
    std::string result = text.substr(0, n);
    // The cut above guarantees that the size is at most n, so the unsigned subtraction can't wrap.
    result.append(n - result.size(), fill);
    return result;
}

std::string PadLeftStr(const std::string& text, int32_t width, char fill)
{
    const size_t n = static_cast<size_t>(std::max(width, 0));
    // Too long a text loses its end here too, not its start: abcdef at width 4 gives abcd.
    std::string result = text.substr(0, n);
    result.insert(0, n - result.size(), fill);
    return result;
}
