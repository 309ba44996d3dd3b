#include "VlxWideShortStr.h"

#include "VlxStrRoutines.h"

#include <algorithm>
#include <cstring>

namespace {

void Store(void* dest, const char16_t* chars, size_t count)
{
    const uint16_t n = static_cast<uint16_t>(count);
    std::memcpy(dest, &n, 2);
    if (n)
        std::memcpy(static_cast<uint8_t*>(dest) + 2, chars, n * 2u);
}

size_t Limit(size_t length, int32_t maxChars)
{
    return std::min({length, static_cast<size_t>(std::max(maxChars, 0)), size_t(65535)});
}

} // namespace

uint16_t WideShortStrLen(const void* source)
{
    uint16_t n = 0;
    if (source)
        std::memcpy(&n, source, 2);
    return n;
}

void WideShortStrCopy(void* dest, const void* source)
{
    const uint16_t n = WideShortStrLen(source);
    std::memmove(dest, source ? source : &n, 2 + n * 2u);
}

void WideShortStrLCopy(void* dest, const void* source, int32_t maxChars)
{
    const std::u16string text = WideShortStrToWideStr(source);
    Store(dest, text.data(), Limit(text.size(), maxChars));
}

std::u16string WideShortStrToWideStr(const void* source)
{
    const uint16_t n = WideShortStrLen(source);
    std::u16string text(n, u'\0');
    if (n)
        std::memcpy(text.data(), static_cast<const uint8_t*>(source) + 2, n * 2u);
    return text;
}

void WideStrToWideShortStr(void* dest, const std::u16string& text, int32_t maxChars)
{
    Store(dest, text.data(), Limit(text.size(), maxChars));
}

void PWideCharToWideShortStr(void* dest, const char16_t* text, int32_t maxChars)
{
    size_t length = 0;
    const size_t limit = Limit(SIZE_MAX, maxChars);
    while (text && length < limit && text[length] != 0)
        ++length;
    Store(dest, text, length);
}

void WideShortStrToPWideChar(char16_t* dest, const void* source, int32_t maxChars)
{
    if (!dest)
        return;
    const std::u16string text = WideShortStrToWideStr(source);
    const size_t n = Limit(text.size(), maxChars);
    std::memcpy(dest, text.data(), n * 2);
    dest[n] = 0;
}

void SwapCaretPartsWideShortStr(void* text)
{
    if (!text)
        return;
    std::u16string wide = WideShortStrToWideStr(text);
    SwapCaretPartsWide(wide);
    Store(text, wide.data(), wide.size());
}

int32_t WordIndexOf(uint16_t value, const void* array)
{
    const uint16_t n = WideShortStrLen(array);
    const uint8_t* values = static_cast<const uint8_t*>(array) + 2;
    for (uint16_t i = 0; i < n; ++i) {
        uint16_t v;
        std::memcpy(&v, values + i * 2u, 2);
        if (v == value)
            return i + 1;
    }
    return 0;
}
