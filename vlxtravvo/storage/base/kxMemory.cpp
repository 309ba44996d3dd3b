/*
 * Allocates raw heap blocks and reads or writes typed values at byte offsets in them. Numbers go
 * through the little-endian helpers, so the stored layout does not depend on the processor's byte
 * order or on alignment. Strings are stored with a length in front or a zero at the end, and their
 * writers share one function that limits the length. No access checks the block's size.
 */
#include "kxMemory.h"

#include "SysExceptions.h"
#include "kxByteOrder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Compares in 64 bits so that a huge length cannot wrap to a negative number. A negative maximum
// would be returned as it is, so the callers replace it first.
int32_t Cut(size_t length, int32_t maximum)
{
    const auto n = static_cast<int64_t>(length);
    return static_cast<int32_t>(n < maximum ? n : maximum);
}

} // namespace

// Traced for -1.5: frexp gives 0.75 and exponent 1, so the biased exponent is 129. Without its
// leading 1 the mantissa is 2^38, which puts 0x40 in byte 5, and the sign makes that 0xC0. The
// result is 129, 0, 0, 0, 0, 0xC0.
bool DoubleToReal48(double value, TReal48& out)
{
    out.fill(0);
    if (!std::isfinite(value))
        return false;
    if (value == 0)
        return true;
    const bool negative = value < 0;
    int exponent;
    // |value| = fraction * 2^exponent, fraction in [0.5, 1).
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // 40 significant bits (the leading 1 and 39 stored), rounded.
    auto mantissa = static_cast<uint64_t>(std::llround(std::ldexp(fraction, 40)));
    // Rounding a fraction just below 1 can reach 2^40, which needs 41 bits; halving it and raising
    // the exponent keeps the value.
    if (mantissa >> 40) {
        mantissa >>= 1;
        ++exponent;
    }
    const int biased = exponent - 1 + 129;
    if (biased <= 0)
        return true; // too small: zero
    if (biased > 255)
        return false;
    // Drops the leading 1, whose bit position the sign takes over.
    mantissa &= (uint64_t(1) << 39) - 1;
    out[0] = static_cast<uint8_t>(biased);
    for (int i = 0; i < 5; ++i)
        out[1 + i] = static_cast<uint8_t>(mantissa >> (8 * i));
    if (negative)
        out[5] |= 0x80;
    return true;
}

double Real48ToDouble(const TReal48& value)
{
    // A zero exponent byte means zero, whatever the other bytes hold.
    if (value[0] == 0)
        return 0;
    uint64_t mantissa = 0;
    for (int i = 0; i < 5; ++i)
        mantissa |= static_cast<uint64_t>(value[1 + i]) << (8 * i);
    const bool negative = (mantissa >> 39) & 1;
    mantissa &= (uint64_t(1) << 39) - 1;
    const double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa), -39), value[0] - 129);
    return negative ? -v : v;
}

TkxMemory::Block TkxMemory::Allocate(int64_t size, bool zero)
{
    if (size < 0)
        throw EOutOfMemory("Out of memory");
    // A size of 0 asks for one byte, because the C library may answer a request for 0 with null,
    // which would look like exhausted memory here.
    void* p = zero ? std::calloc(static_cast<size_t>(size ? size : 1), 1)
                   : std::malloc(static_cast<size_t>(size ? size : 1));
    if (!p)
        throw EOutOfMemory("Out of memory");
    return static_cast<Block>(p);
}

void TkxMemory::Reallocate(Block& block, int64_t size)
{
    if (size < 0)
        throw EOutOfMemory("Out of memory");
    // The result goes to p first: on failure the old block is still allocated and the caller's
    // pointer still refers to it. Bytes gained by growing are not zeroed.
    void* p = std::realloc(block, static_cast<size_t>(size ? size : 1));
    if (!p)
        throw EOutOfMemory("Out of memory");
    block = static_cast<Block>(p);
}

void TkxMemory::Deallocate(Block& block)
{
    std::free(block);
    // Clearing the caller's pointer makes a second call harmless, but other copies of the pointer
    // are left dangling.
    block = nullptr;
}

void TkxMemory::Copy(const uint8_t* source, int64_t sourceOffset, int64_t count, Block target,
                     int64_t targetOffset)
{
    // memmove allows source and target to overlap, as when data is shifted within one block. A
    // count of zero or less does nothing.
    if (count > 0)
        std::memmove(target + targetOffset, source + sourceOffset, static_cast<size_t>(count));
}

void TkxMemory::CopyFromString(const std::string& text, int64_t textOffset, int64_t count, Block target,
                               int64_t targetOffset)
{
    if (count > 0)
        std::memmove(target + targetOffset, text.data() + textOffset, static_cast<size_t>(count));
}

uint8_t TkxMemory::ReadByte(const uint8_t* block, int64_t offset)
{
    return block[offset];
}
void TkxMemory::WriteByte(Block block, int64_t offset, uint8_t value)
{
    block[offset] = value;
}
bool TkxMemory::ReadBoolean(const uint8_t* block, int64_t offset)
{
    return block[offset] != 0;
}
void TkxMemory::WriteBoolean(Block block, int64_t offset, bool value)
{
    block[offset] = value ? 1 : 0;
}
uint16_t TkxMemory::ReadWord(const uint8_t* block, int64_t offset)
{
    return kxLE::GetU16(block + offset);
}
void TkxMemory::WriteWord(Block block, int64_t offset, uint16_t value)
{
    kxLE::PutU16(block + offset, value);
}
int32_t TkxMemory::ReadInteger(const uint8_t* block, int64_t offset)
{
    return kxLE::GetI32(block + offset);
}
void TkxMemory::WriteInteger(Block block, int64_t offset, int32_t value)
{
    kxLE::PutI32(block + offset, value);
}
int64_t TkxMemory::ReadInt64(const uint8_t* block, int64_t offset)
{
    return kxLE::GetI64(block + offset);
}
void TkxMemory::WriteInt64(Block block, int64_t offset, int64_t value)
{
    kxLE::PutI64(block + offset, value);
}
double TkxMemory::ReadDouble(const uint8_t* block, int64_t offset)
{
    return kxLE::GetDouble(block + offset);
}
void TkxMemory::WriteDouble(Block block, int64_t offset, double value)
{
    kxLE::PutDouble(block + offset, value);
}

double TkxMemory::ReadReal48(const uint8_t* block, int64_t offset)
{
    TReal48 r;
    std::memcpy(r.data(), block + offset, 6);
    return Real48ToDouble(r);
}

void TkxMemory::WriteReal48(Block block, int64_t offset, const TReal48& value)
{
    std::memcpy(block + offset, value.data(), 6);
}

TGUID TkxMemory::ReadGuid(const uint8_t* block, int64_t offset)
{
    TGUID g;
    // The first three fields are little-endian numbers and the last eight bytes are copied
    // unchanged, 16 bytes in all.
    g.D1 = kxLE::GetU32(block + offset);
    g.D2 = kxLE::GetU16(block + offset + 4);
    g.D3 = kxLE::GetU16(block + offset + 6);
    std::memcpy(g.D4, block + offset + 8, 8);
    return g;
}

void TkxMemory::WriteGuid(Block block, int64_t offset, const TGUID& value)
{
    kxLE::PutU32(block + offset, value.D1);
    kxLE::PutU16(block + offset + 4, value.D2);
    kxLE::PutU16(block + offset + 6, value.D3);
    std::memcpy(block + offset + 8, value.D4, 8);
}

std::string TkxMemory::ReadShortString(const uint8_t* block, int64_t offset)
{
    return std::string(reinterpret_cast<const char*>(block + offset + 1), block[offset]);
}

void TkxMemory::WriteShortString(Block block, int64_t offset, const std::string& text, int32_t maximum)
{
    // A text of 300 characters is cut to 255, the most the length byte can express.
    const int32_t n = Cut(text.size(), maximum < 0 || maximum > 255 ? 255 : maximum);
    block[offset] = static_cast<uint8_t>(n);
    std::memcpy(block + offset + 1, text.data(), static_cast<size_t>(n));
}

std::string TkxMemory::ReadLongString(const uint8_t* block, int64_t offset)
{
    return std::string(reinterpret_cast<const char*>(block + offset + 2), kxLE::GetU16(block + offset));
}

void TkxMemory::WriteLongString(Block block, int64_t offset, const std::string& text, int32_t maximum)
{
    const int32_t n = Cut(text.size(), maximum < 0 || maximum > 65535 ? 65535 : maximum);
    kxLE::PutU16(block + offset, static_cast<uint16_t>(n));
    std::memcpy(block + offset + 2, text.data(), static_cast<size_t>(n));
}

std::u16string TkxMemory::ReadWideString(const uint8_t* block, int64_t offset)
{
    const uint16_t n = kxLE::GetU16(block + offset);
    return kxLE::GetUtf16(block + offset + 2, n);
}

void TkxMemory::WriteWideString(Block block, int64_t offset, const std::u16string& text, int32_t maximum)
{
    // The count field holds 16 bits: never more than 65535 characters.
    int32_t n = maximum < 0 ? Cut(text.size(), 65535) : Cut(text.size(), maximum);
    // Needed for an explicit maximum above 65535, such as 70000, which the first cut lets through.
    if (n > 65535)
        n = 65535;
    kxLE::PutU16(block + offset, static_cast<uint16_t>(n));
    // The count is in characters, not bytes: a text of 3 takes 2 + 6 = 8 bytes.
    kxLE::PutUtf16(block + offset + 2, text.substr(0, size_t(n)));
}

std::string TkxMemory::ReadPChar(const uint8_t* block, int64_t offset)
{
    // Reads up to the first zero byte, so the block must contain one at or after the offset.
    return std::string(reinterpret_cast<const char*>(block + offset));
}

std::u16string TkxMemory::ReadPWideChar(const uint8_t* block, int64_t wideOffset)
{
    std::u16string text;
    for (int64_t i = wideOffset;; ++i) {
        // The index counts 2-byte units: a wideOffset of 5 starts at byte 10.
        const char16_t c = char16_t(kxLE::GetU16(block + 2 * i));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

void TkxMemory::WritePChar(Block block, int64_t offset, int32_t maximum, const std::string& text)
{
    // Here a negative maximum means 0, so only the terminator is written. The block needs room for
    // n + 1 bytes: 12 characters with a maximum of 10 store 10 and a zero after them.
    const int32_t n = Cut(text.size(), maximum < 0 ? 0 : maximum);
    std::memcpy(block + offset, text.data(), static_cast<size_t>(n));
    block[offset + n] = 0;
}
