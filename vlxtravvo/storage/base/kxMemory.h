// Raw memory blocks and typed little-endian values at byte offsets of them
// (page buffers, record buffers). Nothing is aligned: every access copies
// bytes. The caller guarantees that the block is large enough.
#pragma once

#include "SysObject.h"

#include <array>
#include <cstdint>
#include <string>

// The 6-byte real: byte 0 the exponent biased by 129 (0 for zero), bytes 1-5
// the mantissa without its leading 1, low byte first, the top bit of byte 5
// the sign.
using TReal48 = std::array<uint8_t, 6>;

// Converts a double to the 6-byte real, rounded; a value too small becomes
// zero. False for a value too large for the form, infinities and NaN.
bool DoubleToReal48(double value, TReal48& out);
double Real48ToDouble(const TReal48& value);

class TkxMemory {
public:
    using Block = uint8_t*;

    // A block from the process heap (zero-filled when asked); raises
    // EOutOfMemory when none can be had.
    static Block Allocate(int64_t size, bool zero);
    static void Reallocate(Block& block, int64_t size);
    static void Deallocate(Block& block);
    static void Copy(const uint8_t* source, int64_t sourceOffset, int64_t count, Block target,
                     int64_t targetOffset);
    // Count bytes of the text from its 0-based textOffset.
    static void CopyFromString(const std::string& text, int64_t textOffset, int64_t count, Block target,
                               int64_t targetOffset);

    static uint8_t ReadByte(const uint8_t* block, int64_t offset);
    static void WriteByte(Block block, int64_t offset, uint8_t value);
    static bool ReadBoolean(const uint8_t* block, int64_t offset);
    static void WriteBoolean(Block block, int64_t offset, bool value);
    static uint16_t ReadWord(const uint8_t* block, int64_t offset);
    static void WriteWord(Block block, int64_t offset, uint16_t value);
    static int32_t ReadInteger(const uint8_t* block, int64_t offset);
    static void WriteInteger(Block block, int64_t offset, int32_t value);
    static int64_t ReadInt64(const uint8_t* block, int64_t offset);
    static void WriteInt64(Block block, int64_t offset, int64_t value);
    static double ReadDouble(const uint8_t* block, int64_t offset);
    static void WriteDouble(Block block, int64_t offset, double value);
    static double ReadReal48(const uint8_t* block, int64_t offset);
    static void WriteReal48(Block block, int64_t offset, const TReal48& value);
    static TGUID ReadGuid(const uint8_t* block, int64_t offset);
    static void WriteGuid(Block block, int64_t offset, const TGUID& value);

    // String writers store the text's length cut to the maximum, then that
    // many characters; bytes after them are not touched. A negative maximum
    // means 255 (short), 65535 (long) or the text's length (wide).
    static std::string ReadShortString(const uint8_t* block, int64_t offset); // 1-byte length
    static void WriteShortString(Block block, int64_t offset, const std::string& text, int32_t maximum = -1);
    static std::string ReadLongString(const uint8_t* block, int64_t offset); // 16-bit length
    static void WriteLongString(Block block, int64_t offset, const std::string& text, int32_t maximum = -1);
    static std::u16string ReadWideString(const uint8_t* block, int64_t offset); // 16-bit count
    static void WriteWideString(Block block, int64_t offset, const std::u16string& text,
                                int32_t maximum = -1);
    // Zero-terminated texts; the wide offset counts wide characters.
    static std::string ReadPChar(const uint8_t* block, int64_t offset);
    static std::u16string ReadPWideChar(const uint8_t* block, int64_t wideOffset);
    // At most `maximum` characters of the text, then a zero byte.
    static void WritePChar(Block block, int64_t offset, int32_t maximum, const std::string& text);
};
