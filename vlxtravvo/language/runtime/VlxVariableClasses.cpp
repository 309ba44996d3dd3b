// Variables of the engine language and their saved form.
#include "VlxVariableClasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "SysUnicode.h"
#include "VlxBookmarkList.h"
#include "VlxCollate.h"
#include "VlxLanguageTypes.h"
#include "VlxRamFile.h"
#include "VlxSorter.h"
#include "kxUtils.h"

namespace {

// The range test relies on the numeric order of the type constants: a type numbered between
// vtInteger and vtTimeStamp is accepted without being named here.
bool IsSingleType(uint16_t type)
{
    return (type >= vtInteger && type <= vtTimeStamp) || type == vtOleObject || type == vtNoPayload
        || Vlx02::IsObjectType(type);
}

// Raised for a type that has no saved form; the plural version below is for a mismatch between a
// variable and what is assigned to it.
[[noreturn]] void IncompatibleType()
{
    throw Exception("Incompatible type");
}

[[noreturn]] void IncompatibleTypes()
{
    throw Exception("Incompatible types");
}

// The saved form is the value's bytes in memory, so the width comes from T. Call sites name T
// explicitly to keep writer and reader at the same width.
template <typename T> void WriteRaw(const T& value)
{
    RamBufferWrite(&value, sizeof(T));
}

template <typename T> T ReadRaw()
{
    T value {};
    RamBufferRead(&value, sizeof(T));
    return value;
}

} // namespace

TVlxVariable::TVlxVariable(const std::string& name, uint16_t type, uint8_t flags)
    : Name(name), Type(type), Flags(flags)
{
}

void TVlxVariable::ReadValue() {}

// Writes name, type and module in this order; derived classes call it first and append their own
// part. The flags are not saved.
void TVlxVariable::WriteDefinition()
{
    RamBufferWriteString(Name);
    WriteRaw<uint16_t>(Type);
    WriteRaw<uint8_t>(Module);
}

void TVlxVariable::WriteValue() {}
void TVlxVariable::Assign(TVlxVariable&) {}
void TVlxVariable::Clear() {}

void TVlxVariable::GetValue(TVlxVariant& value)
{
    VlxVariant::Clear(value);
}

void TVlxVariable::SetValue(const TVlxVariant&) {}

TVlxSingleVariable::TVlxSingleVariable(const std::string& name, uint16_t type, uint8_t flags)
    : TVlxVariable(name, type, flags), value_(std::make_shared<TVlxVariant>())
{
    kxUtils::Precondition(IsSingleType(type), "Invalid variable data type in TVlxSingleVariable.Create");
    // Gives the new value holder the default of its type. Within the constructor the call reaches
    // this class's Clear, not an override.
    Clear();
}

void TVlxSingleVariable::WriteDefinition()
{
    TVlxVariable::WriteDefinition();
    RamBufferWrite(RelationSet.data(), static_cast<int32_t>(RelationSet.size()));
}

// Must stay in step with ReadValue, case by case: nothing in the data marks the type or length of
// a number, so a changed width would shift everything read after it.
void TVlxSingleVariable::WriteValue()
{
    const TVlxVariant& v = *value_;
    switch (Type) {
    case vtInteger:
    case vtTime:
        WriteRaw<int64_t>(v.Int);
        break;
    case vtFloat:
        WriteRaw<double>(v.Float);
        break;
    case vtDate:
        // Dates take 4 bytes, although the variant holds them in its 64-bit Int.
        WriteRaw<int32_t>(static_cast<int32_t>(v.Int));
        break;
    case vtTimeStamp: {
        // A value not tagged as a time stamp is written as a default one, so the two 4-byte fields
        // are there in either case.
        const TVlxTimeStamp stamp = v.Tag == vtTimeStamp ? VlxVariant::AsTimeStamp(v) : TVlxTimeStamp();
        WriteRaw<int32_t>(stamp.Date);
        WriteRaw<int32_t>(stamp.Time);
        break;
    }
    case vtString:
        // Text is held wide but saved as ANSI; ReadValue widens it again.
        RamBufferWriteString(WideToAnsi(v.Text));
        break;
    default:
        IncompatibleType();
    }
}

void TVlxSingleVariable::ReadValue()
{
    TVlxVariant& v = *value_;
    switch (Type) {
    case vtInteger:
        VlxVariant::SetInteger(v, false, ReadRaw<int64_t>());
        break;
    case vtTime:
        VlxVariant::SetTime(v, ReadRaw<int64_t>());
        break;
    case vtFloat:
        VlxVariant::SetFloat(v, false, vtFloat, ReadRaw<double>());
        break;
    case vtDate:
        VlxVariant::SetDate(v, ReadRaw<int32_t>());
        break;
    case vtTimeStamp: {
        TVlxTimeStamp stamp;
        // Date before time, as WriteValue stores them.
        stamp.Date = ReadRaw<int32_t>();
        stamp.Time = ReadRaw<int32_t>();
        VlxVariant::SetTimeStamp(v, stamp);
        break;
    }
    case vtString:
        VlxVariant::SetString(v, AnsiToWide(RamBufferReadString()), false);
        break;
    default:
        IncompatibleType();
    }
}

// Shares the other variable's value instead of copying it: both then point to one holder, and a
// later SetValue on either is seen through both. Only this side is marked vfShared.
void TVlxSingleVariable::Assign(TVlxVariable& other)
{
    auto* single = dynamic_cast<TVlxSingleVariable*>(&other);
    if (!single)
        IncompatibleTypes();
    Type = single->Type;
    RelationSet = single->RelationSet;
    value_ = single->value_;
    Flags |= vfShared;
}

void TVlxSingleVariable::Clear()
{
    // Writes into the holder itself, so variables sharing it are cleared too.
    VlxVariant::SetDefault(*value_, Type);
    // Object types get an object value with handle 0 on top of the default.
    if (Vlx02::IsObjectType(Type))
        VlxVariant::SetObject(*value_, Type, 0, false);
}

void TVlxSingleVariable::GetValue(TVlxVariant& value)
{
    Refresh();
    VlxVariant::Assign(value, *value_);
}

void TVlxSingleVariable::SetValue(const TVlxVariant& value)
{
    Refresh();
    // Copies into the existing holder rather than replacing it, which keeps variables joined by
    // Assign in step.
    VlxVariant::Assign(*value_, value);
    Refresh();
}

void TVlxSingleVariable::SetText(const std::u16string& text)
{
    if (Type != vtString)
        IncompatibleTypes();
    VlxVariant::SetString(*value_, text, false);
}

void TVlxSingleVariable::SetFloat(double value)
{
    // An object variable takes the number as its handle, which must be finite and within
    // 0..4294967295. It is rounded to the nearest whole number, so 2.6 becomes 3; anything else
    // raises the type error.
    if (Type == vtFloat)
        VlxVariant::SetFloat(*value_, false, vtFloat, value);
    else if (Type == vtObject && std::isfinite(value) && value >= 0 && value <= 4294967295.0)
        VlxVariant::SetObject(*value_, vtObject, static_cast<uintptr_t>(std::llround(value)), false);
    else
        IncompatibleTypes();
}

TVlxDefVariable::TVlxDefVariable(const std::string& name, uint8_t flags)
    : TVlxSingleVariable(name, vtNoPayload, flags)
{
}

// These variables have the type vtNoPayload, which the base class refuses to save or load, so the
// definition text is stored in its place.
void TVlxDefVariable::ReadValue()
{
    Definition = RamBufferReadString();
}

void TVlxDefVariable::WriteValue()
{
    RamBufferWriteString(Definition);
}

void TVlxDefVariable::SetText(const std::u16string& text)
{
    Definition.clear();
    // Keeps the low byte of each character and does no code page conversion: U+0141 becomes 0x41.
    for (char16_t c : text)
        Definition += static_cast<char>(c & 0xFF);
}

TVlxStatisticFunction::TVlxStatisticFunction(const std::string& code, uint16_t type)
    : TVlxSingleVariable(code, type, vfStatistic)
{
    // The function is told by the second byte of its code, with 0 for a shorter code; the three
    // values tested below need two entries in Values.
    const uint8_t aggregate = code.size() > 1 ? static_cast<uint8_t>(code[1]) : 0;
    if (aggregate == 7 || aggregate == 8 || aggregate == 10)
        Values.resize(2);
}

TVlxUserAggregate::TVlxUserAggregate(const std::string& key, uint16_t type) : TVlxSingleVariable(key, type) {}

TVlxArrayVariable::TVlxArrayVariable(const std::string& name, uint16_t type,
                                     const TVlxArrayDescriptor& descriptor, uint8_t flags)
    : TVlxVariable(name, type, flags | vfArray)
{
    // Only the bounds and the dimension count are taken from the caller's descriptor;
    // MakeDescriptor fills a fresh one and must answer 0, or the constructor fails.
    TVlxArrayDescriptor checked;
    kxUtils::Precondition(
        TVlxArrayValue::MakeDescriptor(type, descriptor.UpperBounds, descriptor.DimensionCount, checked) == 0,
        "Invalid array descriptor in TVlxArrayVariable.Create");
    array_ = std::make_shared<TVlxArrayValue>(type, checked);
}

void TVlxArrayVariable::ReadValue() {}

void TVlxArrayVariable::WriteDefinition()
{
    TVlxVariable::WriteDefinition();
    const TVlxArrayDescriptor& descriptor = array_->Descriptor();
    // The descriptor is saved as its bytes in memory, so changing the struct's fields or their
    // order changes the saved form.
    RamBufferWrite(&descriptor, sizeof(descriptor));
}

void TVlxArrayVariable::Assign(TVlxVariable& other)
{
    auto* array = dynamic_cast<TVlxArrayVariable*>(&other);
    if (!array)
        IncompatibleTypes();
    Type = array->Type;
    // The elements become shared, not copied: a change made through one variable shows in the
    // other. The array held before is released unless another variable still uses it.
    array_ = array->array_;
    Flags |= vfShared;
}

void TVlxArrayVariable::Clear()
{
    array_->Clear();
}

void TVlxArrayVariable::GetValue(TVlxVariant& value)
{
    // An array has no single value, so the caller gets a cleared variant.
    VlxVariant::Clear(value);
}

// Answers a byte offset into the array's data, not a pointer. A negative result is an error: the
// one from LinearIndex, or -81 when the element would not fit.
int64_t TVlxArrayVariable::ElementAddress(const int32_t* indices, int32_t count) const
{
    const int64_t linear = array_->LinearIndex(indices, count);
    if (linear < 0)
        return linear;
    const TVlxArrayDescriptor& descriptor = array_->Descriptor();
    const int64_t offset = linear * descriptor.ElementSize;
    // Checks that the whole element lies inside the data: with 8-byte elements and 80 bytes in
    // total, element 9 at offset 72 passes and element 10 at 80 does not.
    if (offset > static_cast<int64_t>(descriptor.TotalSize) - descriptor.ElementSize)
        return -81;
    return offset;
}

void TVlxArrayVariable::ToBookmarks(TVlxBookmarkList& list) const
{
    const int64_t count = array_->ElementCount();
    TVlxVariant element;
    for (int64_t i = 0; i < count; ++i) {
        array_->GetLinear(i, element);
        // In a bit array the position is the bookmark, so set bits 3 and 7 add 3 and 7. In number
        // arrays the element's value is the bookmark.
        if (Type == ltBits) {
            if (element.Int != 0)
                list.Add(static_cast<int32_t>(i));
        } else if (Type == vtInteger && element.Int > 0 && element.Int <= INT32_MAX) {
            // Zero, negative and too large values are skipped, so unused elements add nothing.
            list.Add(static_cast<int32_t>(element.Int));
        } else if (Type == vtFloat && element.Float >= 1 && element.Float <= INT32_MAX) {
            // The fraction is cut off: 2.9 adds 2, while 0.5 is below 1 and skipped.
            list.Add(static_cast<int32_t>(element.Float));
        }
    }
}

int32_t TVlxArrayVariable::FromBookmarks(const TVlxBookmarkList& list)
{
    if (Type == ltBits) {
        // Only sets bits; those already set stay set, whether or not the list has them.
        for (int32_t i = list.FirstIndex(); i >= 0; i = list.NextIndex(i)) {
            TVlxVariant one;
            VlxVariant::SetInteger(one, false, 1);
            array_->SetLinear(list.Get(i), one);
        }
        return 0;
    }
    if (Type != vtInteger && Type != vtFloat)
        return -44;
    // The array only grows: five bookmarks in an array of three make it one-dimensional with upper
    // bound 4. A larger array keeps its shape, and the elements behind the last bookmark keep
    // their values.
    if (array_->ElementCount() < list.GetCount()) {
        const int32_t bound = list.GetCount() - 1;
        if (const int32_t result = array_->Redim(&bound, 1))
            return result;
    }
    int64_t at = 0;
    // The count is read anew because Redim may have changed it; the test on it also keeps writes
    // inside the array.
    for (int32_t i = list.FirstIndex(); i >= 0 && at < array_->ElementCount(); i = list.NextIndex(i)) {
        TVlxVariant number;
        VlxVariant::SetInteger(number, false, list.Get(i));
        array_->SetLinear(at++, number);
    }
    return 0;
}

// Sorts the string pointers and leaves the strings where they are. The parameter n is the last
// position, so n = 4 sorts five elements.
int32_t TVlxArrayVariable::SortStrings(TVlxSorter& sorter, int32_t n)
{
    if (Type != vtString)
        return 44;
    const int64_t last = std::min<int64_t>(n, array_->ElementCount() - 1);
    // One element or none, or a negative n, needs no sorting.
    if (last < 1)
        return 0;
    // Each element points to a length byte followed by the characters; a null pointer counts as an
    // empty string in the comparison.
    auto** elements = reinterpret_cast<uint8_t**>(array_->Data());
    bool pushed = false;
    try {
        // The sorter is shared by the session, so its state is pushed first and popped at the end
        // for whoever was using it.
        sorter.PushState();
        // Tells the handler whether there is a state to pop: if PushState itself ran out of
        // memory, popping would remove someone else's.
        pushed = true;
        for (int64_t i = 0; i <= last; ++i)
            sorter.Add(&elements[i], sizeof(uint8_t*));
        sorter.Sort(
            [](void*, const void* b, const void* a, uint8_t&, void*) {
                // The sorted records are pointers, so each argument is the address of a pointer.
                // The result is true when the first argument collates before the second; equal
                // strings give false.
                const uint8_t* x = *static_cast<uint8_t* const*>(b);
                const uint8_t* y = *static_cast<uint8_t* const*>(a);
                return CollateCompare(x ? reinterpret_cast<const char*>(x + 1) : "", x ? x[0] : 0,
                                      y ? reinterpret_cast<const char*>(y + 1) : "", y ? y[0] : 0, 0)
                    < 0;
            },
            nullptr);
        // The array is written only after the sort has finished, so running out of memory in Add
        // or Sort leaves the old order intact.
        for (int64_t i = 0; i <= last; ++i)
            sorter.GetNext(&elements[i]);
        sorter.PopState();
    } catch (const std::bad_alloc&) {
        if (pushed)
            sorter.PopState();
        return 99;
    }
    return 0;
}
