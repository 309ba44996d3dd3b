// Root classes of the engine's object hierarchy and the helpers that go with
// them: TObject (virtual destructor, class name), TPersistent (objects that
// copy their state with Assign), TBytes, TDateTime and TGUID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every engine class derives from TObject; objects are destroyed through a
// base pointer, so the destructor is virtual.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;

    // The name of the object's class without its namespace ("TStringField").
    std::string ClassName() const;
};

// Frees the object and clears the reference.
template <typename T> void FreeAndNil(T*& reference)
{
    T* object = reference;
    reference = nullptr;
    delete object;
}

// An object whose state another object of a known class can copy. Assign
// asks the source to copy itself (AssignTo) when this class does not know
// it; when neither knows the other, EConvertError "Cannot assign a <source
// class> to a <class>" is raised ("nil" for no source).
class TPersistent : public TObject {
public:
    virtual void Assign(TPersistent* source);

protected:
    virtual void AssignTo(TPersistent* dest);
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

using TBytes = std::vector<uint8_t>;

// Days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
    bool operator==(const TGUID&) const = default;
};
