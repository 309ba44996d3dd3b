/*
 * Counted wide strings are read into a std::u16string, changed or shortened there, and written
 * back as count and characters through one common routine. The count takes the first two bytes and
 * the characters follow at offset 2. Destinations carry no size of their own, so the caller must
 * provide room for the count and all characters written.
 */
#include "VlxWideShortStr.h"

#include "VlxStrRoutines.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

void Store(void* dest, const char16_t* chars, size_t count)
{
    // With null chars the count must be 0, since the fallback text is empty.
    const uint16_t n = static_cast<uint16_t>(count);
    // Through a copy: the characters may come from the destination itself.
    const std::u16string text(chars ? chars : u"", n);
    kxLE::PutU16(dest, n);
    kxLE::PutUtf16(static_cast<uint8_t*>(dest) + 2, text);
}

size_t Limit(size_t length, int32_t maxChars)
{
    // The count field has 16 bits, hence the cap of 65535; a negative maxChars gives 0.
    return std::min({length, static_cast<size_t>(std::max(maxChars, 0)), size_t(65535)});
}

} // namespace

uint16_t WideShortStrLen(const void* source)
{
    return source ? kxLE::GetU16(source) : 0;
}

void WideShortStrCopy(void* dest, const void* source)
{
    const uint16_t n = WideShortStrLen(source);
    // For a null source n is 0 and serves as the source itself, so just a zero count is written.
    // The move also allows overlapping buffers.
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
    return n ? kxLE::GetUtf16(static_cast<const uint8_t*>(source) + 2, n) : std::u16string();
}

void WideStrToWideShortStr(void* dest, const std::u16string& text, int32_t maxChars)
{
    Store(dest, text.data(), Limit(text.size(), maxChars));
}

void PWideCharToWideShortStr(void* dest, const char16_t* text, int32_t maxChars)
{
    size_t length = 0;
    // SIZE_MAX stands for the still unknown length, leaving maxChars and 65535 as limits; the scan
    // never reads past them when no zero turns up.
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
    // Swapping keeps the length, so the result fits where the old text lay.
    Store(text, wide.data(), wide.size());
}

int32_t WordIndexOf(uint16_t value, const void* array)
{
    const uint16_t n = WideShortStrLen(array);
    const uint8_t* values = static_cast<const uint8_t*>(array) + 2;
    for (uint16_t i = 0; i < n; ++i) {
        if (kxLE::GetU16(values + i * 2u) == value)
            return i + 1;
    }
    return 0;
}
