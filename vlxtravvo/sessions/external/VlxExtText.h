// Small text helpers of the external tables (8-bit text).
#pragma once

#include <cstdint>
#include <string>

namespace VlxExtText {

// Blanks and control characters: every byte up to the space.
inline bool IsBlankOrControl(char c)
{
    return static_cast<uint8_t>(c) <= ' ';
}

// The text without blanks and control characters at both ends.
inline std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Count characters from the 1-based index, as far as the text holds them.
inline std::string Copy(const std::string& text, size_t index, size_t count)
{
    if (index < 1 || index > text.size())
        return std::string();
    return text.substr(index - 1, count);
}

// yyyymmdd from the engine's date text "dd.mm.yyyy".
inline std::string DateToYmd(const std::string& dmy)
{
    return Copy(dmy, 7, 4) + Copy(dmy, 4, 2) + Copy(dmy, 1, 2);
}

inline bool AllDigits(const std::string& text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace VlxExtText
