/*
 * Orders GUIDs and converts them to and from text. CompareGuids works on raw memory, field by
 * field, while GuidToText and TextToGuid mirror each other over a 16-byte array held in text
 * order. The key order is not the text order, so sorting the texts gives another sequence.
 */
#include "VlxGuid.h"

#include <cstdint>
#include <cstring>

namespace {

template <typename T> int CompareField(const uint8_t* a, const uint8_t* b, size_t offset)
{
    // memcpy lets a and b lie at any address; T is an unsigned type in the calls below, so a set
    // top bit counts as large.
    T x, y;
    std::memcpy(&x, a + offset, sizeof(T));
    std::memcpy(&y, b + offset, sizeof(T));
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

int CompareGuids(const void* a, const void* b)
{
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    if (int r = CompareField<uint32_t>(x, y, 0))
        return r;
    if (int r = CompareField<uint16_t>(x, y, 4))
        return r;
    if (int r = CompareField<uint16_t>(x, y, 6))
        return r;
    if (int r = CompareField<uint16_t>(x, y, 8))
        return r;
    // The highest differing byte decides: with differences at 10 and 15, only byte 15 counts.
    for (int i = 15; i >= 10; --i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

std::string GuidToText(const TGUID& guid)
{
    static const char digits[] = "0123456789ABCDEF";
    uint8_t bytes[16];
    // Highest byte first, so a D1 of 10 is written as "0000000A"; D4 is already in text order.
    bytes[0] = static_cast<uint8_t>(guid.D1 >> 24);
    bytes[1] = static_cast<uint8_t>(guid.D1 >> 16);
    bytes[2] = static_cast<uint8_t>(guid.D1 >> 8);
    bytes[3] = static_cast<uint8_t>(guid.D1);
    bytes[4] = static_cast<uint8_t>(guid.D2 >> 8);
    bytes[5] = static_cast<uint8_t>(guid.D2);
    bytes[6] = static_cast<uint8_t>(guid.D3 >> 8);
    bytes[7] = static_cast<uint8_t>(guid.D3);
    std::memcpy(bytes + 8, guid.D4, 8);
    std::string text = "{";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text + "}";
}

bool TextToGuid(const std::string& text, TGUID& guid)
{
    // 2 braces, 32 digits and 4 hyphens make 38; this length keeps the reads below inside the
    // text.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    uint8_t bytes[16];
    size_t position = 1;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (text[position++] != '-')
                return false;
        }
        int value = 0;
        for (int half = 0; half < 2; ++half) {
            const char c = text[position++];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return false;
            value = value * 16 + digit;
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    // Reached only once the whole text has been read, so a failed parse writes nothing to guid.
    guid.D1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    guid.D2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.D3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid.D4, bytes + 8, 8);
    return true;
}
