// Little-endian integers, reals and UTF-16 text in byte buffers: the one
// place every file format of the engine (pages, nodes, headers, blocks, lock
// slots, log entries) reads and writes its numbers. Nothing is aligned; the
// caller guarantees the bytes exist. Calls only the C++ library.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace kxLE {

inline uint16_t GetU16(const void* at)
{
    const auto* p = static_cast<const uint8_t*>(at);
    return uint16_t(p[0] | p[1] << 8);
}
inline int16_t GetI16(const void* at)
{
    return int16_t(GetU16(at));
}
inline uint32_t GetU32(const void* at)
{
    const auto* p = static_cast<const uint8_t*>(at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t GetI32(const void* at)
{
    return int32_t(GetU32(at));
}
inline int64_t GetI64(const void* at)
{
    const auto* p = static_cast<const uint8_t*>(at);
    return int64_t(uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32);
}
inline double GetDouble(const void* at)
{
    const uint64_t bits = uint64_t(GetI64(at));
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void PutU16(void* at, uint16_t value)
{
    auto* p = static_cast<uint8_t*>(at);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}
inline void PutI16(void* at, int16_t value)
{
    PutU16(at, uint16_t(value));
}
inline void PutU32(void* at, uint32_t value)
{
    auto* p = static_cast<uint8_t*>(at);
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}
inline void PutI32(void* at, int32_t value)
{
    PutU32(at, uint32_t(value));
}
inline void PutI64(void* at, int64_t value)
{
    auto* p = static_cast<uint8_t*>(at);
    PutU32(p, uint32_t(uint64_t(value)));
    PutU32(p + 4, uint32_t(uint64_t(value) >> 32));
}
inline void PutDouble(void* at, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutI64(at, int64_t(bits));
}

// `count` UTF-16 code units stored low byte first.
inline std::u16string GetUtf16(const void* at, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(at);
    std::u16string text(count, u'\0');
    for (size_t i = 0; i < count; ++i)
        text[i] = char16_t(GetU16(p + 2 * i));
    return text;
}
inline void PutUtf16(void* at, const std::u16string& text)
{
    auto* p = static_cast<uint8_t*>(at);
    for (size_t i = 0; i < text.size(); ++i)
        PutU16(p + 2 * i, uint16_t(text[i]));
}

} // namespace kxLE
