// The one language class the engine registers itself: "Exception", whose
// objects carry an engine error number and a description.  A session's
// error variable "Error" holds such an object.
#pragma once

#include <cstdint>
#include <string>

#include "EasyObjects.h"

constexpr const char* kExceptionClassName = "Exception";

enum : int32_t {
    exmNumber = 1,      // "Number" / "Nummer": Integer
    exmDescription = 2, // "Description" / "Beschreibung": String
    exmMessage = 3,     // "Message" / "Meldung": String
};

class TExceptionObjectClass : public TEasyObjectClass {
public:
    TExceptionObjectClass();
    TEasyObject* CreateObject(int16_t sessionNumber, int32_t classId) override;
};

class TErrorEasyObject : public TEasyObject {
public:
    TErrorEasyObject(int32_t classId, int16_t sessionNumber);

    // Member 1 the number, 2 the description, 3 the engine message of the
    // number (1..188) with the description as its argument, else empty.
    int16_t Invoke(int32_t member, TUserStackBuilder& stack, bool executing, bool method) override;
    void Clear();
    void SetError(int32_t number, const std::u16string& description);
    // The text member 3 gives.
    std::u16string MessageText() const;

    int16_t ErrorNumber = 0;
    std::u16string Description;
};

namespace VlxExceptionClass {

// Registers the class unless a class of that name exists; its id.
int32_t Register();
void Unregister();
// The class's id; 0 when it is not registered.
int32_t ClassId();

} // namespace VlxExceptionClass
