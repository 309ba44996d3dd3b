// Small rules the remote operations share about what goes on the wire.
#pragma once

#include <algorithm>
#include <cstdint>

namespace VlxRemoteWire {

// A caller's buffer maximum travels as an int16 and is the most the reply
// may store: both use the same value, clamped to 0..32767.
inline int16_t Maximum(int32_t maximum)
{
    return static_cast<int16_t>(std::clamp(maximum, 0, 32767));
}

// A flag that travels as 1 or 0.
inline int16_t Flag(bool on)
{
    return on ? 1 : 0;
}

// An option byte of the flat interface that travels as an int16.
inline int16_t LowByte(int32_t value)
{
    return static_cast<int16_t>(value & 0xFF);
}

} // namespace VlxRemoteWire
