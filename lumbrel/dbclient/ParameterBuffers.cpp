// Transaction, database and service parameter buffers.
#include "ParameterBuffers.h"

#include "Exceptions.h"
#include "Loader.h"

#include <cstring>

namespace dbc_internals {

// Builds parameter buffers byte by byte: the add methods check any text length first, call Grow()
// for the full size of the item, and only then write with Put(), PutBytes() and PutInt(). Those
// writers do no bounds check, so the count given to Grow() must cover the bytes that follow.
// Database items carry a length byte before the value, while the service byte and integer items go
// without one.
static const char* const tooLong = "Text too long for parameter buffer";

void ParameterBuffer::Grow(int n, const char* context)
{
    // The first allocation also needs room for the version byte: a first TPB::AddItem() asks for
    // 1, reserves 2, and finds size at 1 when it writes its item.
    if (buffer == nullptr && version != 0)
        ++n;
    if (size + n > maxSize)
        throw LogicExceptionImpl(context, "%s", tooLong);
    if (size + n <= alloc)
        return;
    // The step is always larger than n: 1 gives 128, and 128 gives 256. Since size never passes
    // alloc, the grown buffer is sure to hold size + n bytes.
    int increment = n / 128 * 128 + 128;
    char* grown = new char[static_cast<size_t>(alloc + increment)];
    if (buffer != nullptr) {
        std::memcpy(grown, buffer, static_cast<size_t>(size));
        delete[] buffer;
        buffer = grown;
    } else {
        buffer = grown;
        if (version != 0) {
            buffer[0] = version;
            size = 1;
        }
    }
    alloc += increment;
}

void ParameterBuffer::PutBytes(const void* bytes, int n)
{
    if (n > 0)
        std::memcpy(buffer + size, bytes, static_cast<size_t>(n));
    size += n;
}

void ParameterBuffer::PutInt(int32_t value, int n)
{
    // Bytes go out low byte first: on a little-endian host 300 with n = 2 becomes 0x2C, 0x01.
    int32_t converted
        = gds.Call()->isc_vax_integer(reinterpret_cast<const char*>(&value), static_cast<short>(n));
    for (int i = 0; i < n; ++i)
        Put(static_cast<char>((static_cast<uint32_t>(converted) >> (8 * i)) & 0xFF));
}

void TPB::AddItem(char item)
{
    Grow(1, "TPB::AddItem");
    Put(item);
}

void TPB::AddName(const std::string& text)
{
    if (text.size() > 255)
        throw LogicExceptionImpl("TPB::AddName", "%s", tooLong);
    int n = static_cast<int>(text.size());
    Grow(n + 1, "TPB::AddName");
    Put(static_cast<char>(n));
    PutBytes(text.data(), n);
}

void DPB::AddText(char item, const char* text)
{
    size_t length = std::strlen(text);
    if (length > 255)
        throw LogicExceptionImpl("DPB::AddText", "%s", tooLong);
    int n = static_cast<int>(length);
    Grow(n + 2, "DPB::AddText");
    Put(item);
    Put(static_cast<char>(n));
    PutBytes(text, n);
}

void DPB::AddInt16(char item, int16_t value)
{
    // Item, length byte and two value bytes.
    Grow(4, "DPB::AddInt16");
    Put(item);
    Put(2);
    PutInt(value, 2);
}

void DPB::AddFlag(char item, bool value)
{
    Grow(3, "DPB::AddFlag");
    Put(item);
    Put(1);
    Put(value ? 1 : 0);
}

void DPB::AddByte(char item, char value)
{
    Grow(3, "DPB::AddByte");
    Put(item);
    Put(1);
    Put(value);
}

void SPB::AddItem(char item)
{
    Grow(1, "SPB::AddItem");
    Put(item);
}

void SPB::AddString(char item, int width, const char* text)
{
    if (width != 1 && width != 2) {
        Grow(1, "SPB::AddString");
        Put(item);
        throw LogicExceptionImpl("IISPB::IISPB", "Invalid length parameter");
    }
    size_t length = std::strlen(text);
    if (length > (width == 1 ? 255u : 32767u))
        throw LogicExceptionImpl("SPB::AddString", "%s", tooLong);
    int n = static_cast<int>(length);
    Grow(n + width + 1, "SPB::AddString");
    Put(item);
    PutInt(n, width);
    PutBytes(text, n);
}

void SPB::AddByte(char item, char value)
{
    Grow(2, "SPB::AddByte");
    Put(item);
    Put(value);
}

void SPB::AddInt32(char item, int32_t value)
{
    Grow(5, "SPB::AddInt32");
    Put(item);
    PutInt(value, 4);
}

} // namespace dbc_internals
