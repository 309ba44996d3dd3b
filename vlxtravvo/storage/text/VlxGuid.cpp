#include "VlxGuid.h"

#include <cstdint>
#include <cstring>

namespace {

template <typename T> int CompareField(const uint8_t* a, const uint8_t* b, size_t offset)
{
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
    for (int i = 15; i >= 10; --i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}
