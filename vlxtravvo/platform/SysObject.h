// Root class of the engine's object hierarchy and the helpers that go with it.
#pragma once

#include <cstdint>

// Every engine class derives from TObject; objects are destroyed through a
// base pointer, so the destructor is virtual.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
};

// Frees the object and clears the reference.
template <typename T> void FreeAndNil(T*& reference)
{
    T* object = reference;
    reference = nullptr;
    delete object;
}

// Days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
    bool operator==(const TGUID&) const = default;
};
