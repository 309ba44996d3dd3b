/*
 * Turns single values into bytes of the session's message stream and back. Counted fields are
 * written as a range-checked count followed by their bytes, and counted reads go through ReadCount
 * and then Take, which checks the bounds and moves the position in one step. Requests and replies
 * use that one stream and its position, so fields must be read in exactly the order and widths in
 * which the server wrote them.
 */
#include "VlxFormatter.h"

#include "SysExceptions.h"
#include "kxByteOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void RaiseCannotRead()
{
    throw Exception("Cannot read");
}

// The length of a zero-terminated text held in a view.
template <typename Char> size_t TextLength(std::basic_string_view<Char> text)
{
    const size_t zero = text.find(Char(0));
    return zero == std::basic_string_view<Char>::npos ? text.size() : zero;
}

// Counts on the wire are int32; a text longer than that cannot travel.
int32_t WireCount(size_t count)
{
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EWriteError("Message field too long");
    return static_cast<int32_t>(count);
}

} // namespace

void TVlxFormatter::WriteSmallInt(int16_t value)
{
    uint8_t bytes[2];
    kxLE::PutI16(bytes, value);
    stream_.Write(bytes, 2);
}

void TVlxFormatter::WriteInteger(int32_t value)
{
    uint8_t bytes[4];
    kxLE::PutI32(bytes, value);
    stream_.Write(bytes, 4);
}

void TVlxFormatter::WriteString(std::string_view text)
{
    const int32_t n = WireCount(TextLength(text));
    WriteInteger(n);
    WriteBuffer(text.data(), n);
}

// The count is in code units while the bytes are twice as many: "Hi" goes out as count 2 and 4
// bytes. The byte total gets a WireCount of its own, since 1,200,000,000 units pass the first
// check but make 2,400,000,000 bytes.
void TVlxFormatter::WriteWideString(std::u16string_view text)
{
    const size_t n = TextLength(text);
    WriteInteger(WireCount(n));
    std::string bytes(2 * n, '\0');
    kxLE::PutUtf16(bytes.data(), std::u16string(text.substr(0, n)));
    WriteBuffer(bytes.data(), WireCount(bytes.size()));
}

void TVlxFormatter::WriteBlock(const void* data, int32_t count)
{
    count = std::max(count, 0);
    WriteInteger(count);
    WriteBuffer(data, count);
}

void TVlxFormatter::WritePChar(std::string_view text)
{
    const int32_t n = WireCount(TextLength(text));
    WriteBuffer(text.data(), n);
    const uint8_t zero = 0;
    stream_.Write(&zero, 1);
}

void TVlxFormatter::WriteBuffer(const void* data, int32_t count)
{
    // A count of 0 or less never touches data, so an empty block may come with a null pointer.
    if (count > 0 && stream_.Write(data, count) != count)
        throw EWriteError("Message too long");
}

const uint8_t* TVlxFormatter::Take(int64_t count)
{
    const int64_t position = stream_.GetPosition();
    // Comparing with what is left, instead of adding count to the position, cannot overflow. With
    // position 10 and size 12, Take(4) raises and the position stays at 10.
    if (count < 0 || position < 0 || count > stream_.GetSize() - position)
        RaiseCannotRead();
    stream_.SetPosition(position + count);
    return stream_.Memory() + position;
}

int32_t TVlxFormatter::ReadBuffer(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    std::memcpy(buffer, Take(count), static_cast<size_t>(count));
    return count;
}

int16_t TVlxFormatter::ReadSmallInt()
{
    return kxLE::GetI16(Take(2));
}

int32_t TVlxFormatter::ReadInteger()
{
    return kxLE::GetI32(Take(4));
}

int32_t TVlxFormatter::ReadCount(int32_t unitSize)
{
    const int32_t n = ReadInteger();
    const int64_t left = stream_.GetSize() - stream_.GetPosition();
    // The product is taken in 64 bits: 1,500,000,000 wide characters are 3,000,000,000 bytes, more
    // than an int32 holds.
    if (n < 0 || static_cast<int64_t>(n) * unitSize > left)
        RaiseCannotRead();
    return n;
}

void TVlxFormatter::ReadString(char* buffer, int32_t max)
{
    const int32_t n = ReadCount(1);
    // Takes all n bytes before cutting: with n 10 and max 4, four bytes and a zero are stored, and
    // the next read starts behind the tenth.
    const uint8_t* text = Take(n);
    const int32_t kept = std::min(n, std::max(max, 0));
    if (kept > 0)
        std::memcpy(buffer, text, static_cast<size_t>(kept));
    buffer[kept] = '\0';
}

void TVlxFormatter::ReadWideString(char16_t* buffer, int32_t max)
{
    const int32_t n = ReadCount(2);
    const uint8_t* units = Take(2 * static_cast<int64_t>(n));
    const int32_t kept = std::min(n, std::max(max, 0));
    for (int32_t i = 0; i < kept; ++i)
        buffer[i] = static_cast<char16_t>(kxLE::GetU16(units + 2 * i));
    buffer[kept] = u'\0';
}

int32_t TVlxFormatter::ReadBlock(void* buffer, int32_t max)
{
    const int32_t n = ReadCount(1);
    const uint8_t* bytes = Take(n);
    const int32_t kept = std::min(n, std::max(max, 0));
    if (kept > 0)
        std::memcpy(buffer, bytes, static_cast<size_t>(kept));
    return kept;
}

bool TVlxFormatter::AtEnd()
{
    return stream_.GetPosition() >= stream_.GetSize();
}
