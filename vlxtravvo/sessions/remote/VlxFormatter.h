// TVlxFormatter: the fields of a remote request written into a memory
// stream, and the fields of a reply read back from it. The one place where
// the wire encoding lives:
//
//   int16, int32      little-endian two's complement, 2 and 4 bytes
//   string            int32 byte count n, then n bytes of 8-bit text
//   wide string       int32 character count n, then n UTF-16LE code units
//   block             int32 byte count n, then n bytes
//   PChar             the bytes of a text and one zero byte (written only)
//   raw bytes         the bytes alone; the request fixes their count
//
// Nothing is aligned or padded. The formatter owns nothing: the stream is
// the session's. Writers append at the stream's position and never fail.
// Readers trust nothing of the reply: a field that runs past the end, or a
// negative count, raises Exception "Cannot read"; a text or block longer
// than the caller's maximum is consumed whole and stored cut, so the next
// field is read from where it really starts.
//
// Uses the storage's memory stream and byte-order helpers.
#pragma once

#include "SysObject.h"
#include "kxUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

class TVlxFormatter : public TObject {
public:
    explicit TVlxFormatter(TkxMemoryStream& stream) : stream_(stream) {}

    void WriteSmallInt(int16_t value);
    void WriteInteger(int32_t value);
    // Texts are zero-terminated: the text ends at its first zero character.
    void WriteString(std::string_view text);
    void WriteWideString(std::u16string_view text);
    void WriteBlock(const void* data, int32_t count);
    void WritePChar(std::string_view text);
    void WriteBuffer(const void* data, int32_t count);

    // Reads exactly count bytes; a count of 0 or less reads nothing.
    int32_t ReadBuffer(void* buffer, int32_t count);
    int16_t ReadSmallInt();
    int32_t ReadInteger();
    // Stores at most max bytes (characters) and a zero behind them: the
    // buffer holds max + 1. A negative max counts as 0.
    void ReadString(char* buffer, int32_t max);
    void ReadWideString(char16_t* buffer, int32_t max);
    // Stores at most max bytes; answers how many were stored.
    int32_t ReadBlock(void* buffer, int32_t max);

    // True when the reply has been read to its end.
    bool AtEnd();

private:
    // The count of a string, wide string or block: bytes per unit times the
    // count must lie within what is left of the reply.
    int32_t ReadCount(int32_t unitSize);
    // The position of the next field, after checking that count bytes follow.
    const uint8_t* Take(int64_t count);

    TkxMemoryStream& stream_;
};
