// Texts handed to the flat interface as C strings, where a null pointer
// stands for the empty text.
#pragma once

#include <string>

namespace VlxEng {

inline std::string Text8(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

inline std::u16string Text16(const char16_t* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string();
}

} // namespace VlxEng
