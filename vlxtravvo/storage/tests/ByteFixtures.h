// Little-endian numbers in the tests' hand-made files and in the bytes they
// read back, over the engine's byte-order helpers.
#pragma once

#include "kxByteOrder.h"

#include <cstdint>
#include <string>

inline int32_t Le16(const uint8_t* p)
{
    return kxLE::GetU16(p);
}
inline int32_t Le32(const uint8_t* p)
{
    return kxLE::GetI32(p);
}
inline int32_t Le16(const std::string& bytes, size_t at)
{
    return kxLE::GetU16(bytes.data() + at);
}
inline int32_t Le32(const std::string& bytes, size_t at)
{
    return kxLE::GetI32(bytes.data() + at);
}
inline void Put16(std::string& bytes, size_t at, uint16_t value)
{
    kxLE::PutU16(&bytes[at], value);
}
inline void Put32(std::string& bytes, size_t at, uint32_t value)
{
    kxLE::PutU32(&bytes[at], value);
}
inline void Put32(uint8_t* p, uint32_t value)
{
    kxLE::PutU32(p, value);
}
