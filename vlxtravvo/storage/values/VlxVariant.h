// The engine's tagged value and the evaluation stack of the language.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SysObject.h"
#include "VlxDate.h"

// Tags of TVlxVariant.  Tags above 999 are objects of the class with that id.
enum : uint16_t {
    vtEmpty = 0,
    vtInteger = 1,
    vtFloat = 2,
    vtString = 3,
    vtTime = 4,
    vtDate = 5,
    vtTimeStamp = 6,
    vtObject = 7,
    vtOleObject = 8,
    vtIntList = 9,
    vtWideText = 11,
    vtNoPayload = 254,
    vtNull = 255,
};

// An automation object held by tag 8.  Such objects cannot be created on this
// platform, so tag 8 holds nothing but the empty reference in practice.
class IVlxOleObject {
public:
    virtual ~IVlxOleObject() = default;
};

struct TVlxIntListNode {
    int32_t Value = 0;
    TVlxIntListNode* Next = nullptr;
};

// The integer list of tag 9: a count and a singly linked list.
struct TVlxIntList {
    int32_t Count = 0;
    TVlxIntListNode* First = nullptr;
    TVlxIntListNode* Last = nullptr;
};

// A value owns what it holds: its text, its object reference and its list.
// Copies are deep (VlxVariant::Assign).
struct TVlxVariant {
    std::u16string Text;                // tags 3 and 11
    std::shared_ptr<IVlxOleObject> Ole; // tag 8
    uint16_t Tag = vtEmpty;
    uintptr_t Ref = 0; // object reference of tags 7 and above 999
    int32_t Date = 0;  // packed date of tag 6
    union {
        int64_t Int = 0; // tag 1; time (4); day number (5); ms (6); byte length (11)
        double Float;    // tag 2
    };
    TVlxIntList List; // tag 9

    TVlxVariant() = default;
    TVlxVariant(const TVlxVariant& other);
    TVlxVariant& operator=(const TVlxVariant& other);
    TVlxVariant(TVlxVariant&& other) noexcept;
    TVlxVariant& operator=(TVlxVariant&& other) noexcept;
    ~TVlxVariant();
};

namespace VlxVariant {

// Size of the value buffer of ToTypedValue.
constexpr size_t TypedValueSize = 512;

void Init(TVlxVariant& v);
void Clear(TVlxVariant& v);
void SetInteger(TVlxVariant& v, bool isNull, int64_t value);
void SetFloat(TVlxVariant& v, bool isNull, uint16_t tag, double value);
void SetString(TVlxVariant& v, const std::u16string& text, bool isNull);
// buffer: a 16-bit character count, then the UTF-16 characters.
void SetLengthPrefixedString(TVlxVariant& v, const void* buffer);
void SetTime(TVlxVariant& v, int64_t time);
void SetDate(TVlxVariant& v, int32_t dayNumber);
void SetTimeStamp(TVlxVariant& v, const TVlxTimeStamp& stamp);
void SetObject(TVlxVariant& v, uint16_t tag, uintptr_t reference, bool isNull);
void SetOleObject(TVlxVariant& v, std::shared_ptr<IVlxOleObject> object, bool isNull);
void SetWideText(TVlxVariant& v, const void* data, int32_t byteCount, bool isNull);
void SetPrefixedWideText(TVlxVariant& v, const void* data, char16_t first, int32_t byteCount, bool isNull);
void SetNull(TVlxVariant& v);
void SetDefault(TVlxVariant& v, uint16_t tag);

void Assign(TVlxVariant& target, const TVlxVariant& source);
bool IsEmpty(const TVlxVariant& v);
bool IsNull(const TVlxVariant& v);
double AsFloat(const TVlxVariant& v);
bool Negate(TVlxVariant& v);
// Raises Exception "Variant is not a date/time value" for other tags.
TVlxTimeStamp AsTimeStamp(const TVlxVariant& v);
std::string ToStr(const TVlxVariant& v);
// The value as key and column code take it: a type code (0, 1, 2, 3 or 255)
// and TypedValueSize bytes.  A time stamp goes as its float form (day number
// plus the fraction of the day) under code 2.
void ToTypedValue(const TVlxVariant& v, int32_t& typeCode, void* buffer, bool& isNull);

int32_t IntListAppend(TVlxIntList& list, int32_t value);
void IntListCopy(const TVlxIntList& source, TVlxIntList& target);
void IntListClear(TVlxIntList& list);

} // namespace VlxVariant

// The growable evaluation stack of the language.
class TVlxVariantStack : public TObject {
public:
    // The new top entry; it is empty unless an earlier Pop was skipped.
    TVlxVariant& Push();
    TVlxVariant& Top();
    void Pop(int32_t n);
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return static_cast<int32_t>(entries_.size()); }

private:
    std::vector<TVlxVariant> entries_;
    int32_t count_ = 0;
};
