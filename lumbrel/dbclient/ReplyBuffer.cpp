// Reading the replies of information requests.
#include "Exceptions.h"
#include "Loader.h"
#include "ParameterBuffers.h"

#include <cstring>

namespace dbc_internals {

// Reads information replies as a chain of clumps. The area is filled with 0xFF before use; in a
// 1024-byte area a clump of those bytes claims 65535 value bytes, so ClumpLength() gives -1 and
// Locate() finds nothing. The getters find their clump through Locate(), which has already checked
// its length, and raise when it is absent; a clump found with no value reads as 0, false or an
// empty string.
RB::RB(int capacity) : buffer(new char[static_cast<size_t>(capacity)]), size(capacity)
{
    std::memset(buffer, 0xFF, static_cast<size_t>(size));
}

void RB::Clear()
{
    delete[] buffer;
    buffer = new char[static_cast<size_t>(size)];
    std::memset(buffer, 0xFF, static_cast<size_t>(size));
}

int RB::Decode(const char* p, int length) const
{
    return gds.Call()->isc_vax_integer(p, static_cast<short>(length));
}

int RB::ClumpLength(const char* p) const
{
    const char* end = buffer + size;
    if (p + 3 > end)
        return -1;
    // isc_vax_integer() extends the sign, so without the mask lengths from 32768 up would come
    // back negative.
    int length = Decode(p + 1, 2) & 0xFFFF;
    if (p + 3 + length > end)
        return -1;
    return length;
}

const char* RB::Locate(char item) const
{
    const char* p = buffer;
    const char* end = buffer + size;
    while (p < end) {
        if (*p == isc_info_end)
            return nullptr;
        int length = ClumpLength(p);
        if (length < 0)
            return nullptr;
        if (*p == item)
            return p;
        p += length + 3;
    }
    return nullptr;
}

const char* RB::Locate(char item, char subItem) const
{
    const char* p = Locate(item);
    if (p == nullptr)
        return nullptr;
    int remaining = ClumpLength(p);
    p += 3;
    while (remaining > 0) {
        // A subclump must fit in what is left of its parent, not just in the area; otherwise the
        // walk would run on into the next item.
        int length = ClumpLength(p);
        if (length < 0 || length + 3 > remaining)
            return nullptr;
        if (*p == subItem)
            return p;
        p += length + 3;
        remaining -= length + 3;
    }
    return nullptr;
}

int RB::GetValue(char item) const
{
    const char* p = Locate(item);
    if (p == nullptr)
        throw LogicExceptionImpl("RB::GetValue", "Token not found.");
    int length = ClumpLength(p);
    return length == 0 ? 0 : Decode(p + 3, length);
}

int RB::GetValue(char item, char subItem) const
{
    const char* p = Locate(item, subItem);
    if (p == nullptr)
        throw LogicExceptionImpl("RB::GetValue", "Token/Subtoken not found.");
    int length = ClumpLength(p);
    return length == 0 ? 0 : Decode(p + 3, length);
}

int RB::GetCountValue(char item) const
{
    const char* p = Locate(item);
    if (p == nullptr)
        throw LogicExceptionImpl("RB::GetCountValue", "Token not found.");
    int remaining = ClumpLength(p);
    int sum = 0;
    // Entries are 6 bytes long, and the last 4 are the count. A value of 14 bytes gives two
    // counts, and the 2 bytes left over are ignored.
    for (p += 3; remaining >= 6; p += 6, remaining -= 6)
        sum += Decode(p + 2, 4);
    return sum;
}

bool RB::GetBool(char item) const
{
    const char* p = Locate(item);
    if (p == nullptr)
        throw LogicExceptionImpl("RB::GetBool", "Token not found.");
    int length = ClumpLength(p);
    return (length == 0 ? 0 : Decode(p + 3, length)) != 0;
}

int RB::GetString(char item, std::string& out) const
{
    const char* p = Locate(item);
    if (p == nullptr)
        throw LogicExceptionImpl("RB::GetString", "Token not found.");
    int length = ClumpLength(p);
    out.assign(p + 3, static_cast<size_t>(length));
    return length;
}

} // namespace dbc_internals
