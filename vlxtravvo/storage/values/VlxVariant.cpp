// The engine's tagged value.
#include "VlxVariant.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "SysExceptions.h"
#include "SysUnicode.h"
#include "VlxCommon.h"
#include "kxByteOrder.h"
#include "kxUtils.h"

// The member initialisers have already made this an empty value, so the Clear inside Assign finds
// a valid state to release.
TVlxVariant::TVlxVariant(const TVlxVariant& other)
{
    VlxVariant::Assign(*this, other);
}

TVlxVariant& TVlxVariant::operator=(const TVlxVariant& other)
{
    if (this != &other)
        VlxVariant::Assign(*this, other);
    return *this;
}

TVlxVariant::TVlxVariant(TVlxVariant&& other) noexcept
{
    *this = std::move(other);
}

TVlxVariant& TVlxVariant::operator=(TVlxVariant&& other) noexcept
{
    if (this == &other)
        return *this;
    // Releases the old contents first. The list nodes are raw pointers and would be lost if List
    // were simply overwritten.
    VlxVariant::Clear(*this);
    Text = std::move(other.Text);
    Ole = std::move(other.Ole);
    Tag = other.Tag;
    Ref = other.Ref;
    Date = other.Date;
    // Int and Float share the same storage, so this line also carries over the number of a float
    // value.
    Int = other.Int;
    List = other.List;
    // The nodes now belong to this value. The source has to forget them before it is cleared, or
    // Clear would delete the list just taken over.
    other.List = TVlxIntList {};
    VlxVariant::Clear(other);
    return *this;
}

TVlxVariant::~TVlxVariant()
{
    // Only the list needs explicit release; Text and Ole free themselves.
    VlxVariant::IntListClear(List);
}

namespace VlxVariant {

namespace {

// Setters of the plain tags clear only when the value held another tag.
void Retag(TVlxVariant& v, uint16_t tag)
{
    // With an equal tag nothing is cleared, so a setter that uses this must overwrite every field
    // its tag uses, as SetTimeStamp does with Date and Int.
    if (v.Tag != tag)
        Clear(v);
    v.Tag = tag;
}

// Copies raw bytes into UTF-16 units after skip leading zero units, which the caller fills. An odd
// count is rounded up: 5 bytes with skip 1 give 4 units, the last one half filled and padded with
// zero. A negative count is treated as 0, and data is not read then, so it may be null.
void FromBytes(std::u16string& text, const void* data, int32_t byteCount, size_t skip)
{
    size_t bytes = byteCount > 0 ? static_cast<size_t>(byteCount) : 0;
    text.assign(skip + (bytes + 1) / 2, u'\0');
    if (bytes > 0)
        std::memcpy(text.data() + skip, data, bytes);
}

} // namespace

// Resets the tag and the number only. Text, object and list stay as they are; Clear is the
// function that releases them.
void Init(TVlxVariant& v)
{
    v.Tag = vtEmpty;
    v.Int = 0;
}

void Clear(TVlxVariant& v)
{
    // Most values hold a number: only what is held is released.
    if (v.List.First || v.List.Count)
        IntListClear(v.List);
    // All payload fields go back to zero, so a setter that writes just its own field leaves no
    // trace of the previous value in the others.
    v.Int = 0;
    v.Ref = 0;
    v.Date = 0;
    if (!v.Text.empty())
        v.Text.clear();
    if (v.Ole)
        v.Ole.reset();
    v.Tag = vtEmpty;
}

void SetInteger(TVlxVariant& v, bool isNull, int64_t value)
{
    Clear(v);
    if (isNull) {
        v.Tag = vtNull;
        return;
    }
    v.Tag = vtInteger;
    v.Int = value;
}

void SetFloat(TVlxVariant& v, bool isNull, uint16_t tag, double value)
{
    Clear(v);
    if (isNull) {
        v.Tag = vtNull;
        return;
    }
    v.Tag = tag;
    v.Float = value;
}

void SetString(TVlxVariant& v, const std::u16string& text, bool isNull)
{
    // The value is cleared before text is copied, so text must not refer to v.Text itself: it
    // would already be empty.
    Clear(v);
    if (isNull) {
        v.Tag = vtNull;
        return;
    }
    v.Tag = vtString;
    v.Text = text;
}

// The buffer must hold 2 bytes for the count and 2 for each character, so a count of 3 means that
// 8 bytes are read.
void SetLengthPrefixedString(TVlxVariant& v, const void* buffer)
{
    Clear(v);
    v.Tag = vtString;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    v.Text = kxLE::GetUtf16(bytes + 2, kxLE::GetU16(bytes));
}

// The time is in units of 1/TimeUnitsPerMSec of a millisecond, whereas SetTimeStamp stores whole
// milliseconds in the same field. The tag decides how Int is to be read.
void SetTime(TVlxVariant& v, int64_t time)
{
    Retag(v, vtTime);
    v.Int = time;
}

void SetDate(TVlxVariant& v, int32_t dayNumber)
{
    Retag(v, vtDate);
    v.Int = dayNumber;
}

void SetTimeStamp(TVlxVariant& v, const TVlxTimeStamp& stamp)
{
    Retag(v, vtTimeStamp);
    v.Date = stamp.Date;
    v.Int = stamp.Time;
}

// Just the reference number is stored, and Clear merely zeroes it. A copy made by Assign therefore
// refers to the same object.
void SetObject(TVlxVariant& v, uint16_t tag, uintptr_t reference, bool isNull)
{
    Clear(v);
    if (isNull) {
        v.Tag = vtNull;
        return;
    }
    v.Tag = tag;
    v.Ref = reference;
}

void SetOleObject(TVlxVariant& v, std::shared_ptr<IVlxOleObject> object, bool isNull)
{
    if (isNull) {
        SetNull(v);
        return;
    }
    // An empty object with isNull false still gets tag 8. It is then not null for IsNull, although
    // ToStr shows it as "<Null>".
    Retag(v, vtOleObject);
    v.Ole = std::move(object);
}

void SetWideText(TVlxVariant& v, const void* data, int32_t byteCount, bool isNull)
{
    if (isNull) {
        SetNull(v);
        return;
    }
    // A text already held is reused; everything else is freed first.
    if (v.Tag != vtString && v.Tag != vtWideText)
        Clear(v);
    v.Tag = vtWideText;
    FromBytes(v.Text, data, byteCount, 0);
    // The exact byte length is kept because Text is rounded up to whole characters: 5 bytes become
    // 3 units, and only Int still tells that there were 5.
    v.Int = byteCount;
}

void SetPrefixedWideText(TVlxVariant& v, const void* data, char16_t first, int32_t byteCount, bool isNull)
{
    if (isNull) {
        SetNull(v);
        return;
    }
    if (v.Tag != vtString && v.Tag != vtWideText)
        Clear(v);
    v.Tag = vtWideText;
    // Leaves unit 0 free for the extra first character, which the next line fills in.
    FromBytes(v.Text, data, byteCount, 1);
    v.Text[0] = first;
    // The first character adds 2 bytes, so 5 data bytes give a length of 7. The sum is widened
    // first so that it cannot overflow 32 bits.
    v.Int = static_cast<int64_t>(byteCount) + 2;
}

void SetNull(TVlxVariant& v)
{
    Clear(v);
    v.Tag = vtNull;
}

void SetDefault(TVlxVariant& v, uint16_t tag)
{
    switch (tag) {
    case vtEmpty:
        Clear(v);
        break;
    case vtInteger:
    // Tag 254 shares the integer branch, so the result is tagged vtInteger with value 0.
    case vtNoPayload:
        SetInteger(v, false, 0);
        break;
    case vtFloat:
        SetFloat(v, false, vtFloat, 0);
        break;
    case vtString:
        SetString(v, std::u16string(), false);
        break;
    case vtTime:
        SetTime(v, 0);
        break;
    case vtDate:
        SetDate(v, 0);
        break;
    case vtTimeStamp:
        // Day number 0 stands for the empty date, so the default stamp has no date and time 0.
        SetTimeStamp(v, {VlxDate::DayNumberToDate(0), 0});
        break;
    case vtOleObject:
        SetOleObject(v, nullptr, false);
        break;
    case vtWideText:
        SetWideText(v, nullptr, 0, false);
        break;
    case vtNull:
        SetNull(v);
        break;
    default:
        // A tag without a case of its own that is no object type, such as vtIntList, leaves v
        // unchanged, old contents included.
        if (IsObjectType(tag))
            SetObject(v, tag, 0, false);
        break;
    }
}

void Assign(TVlxVariant& target, const TVlxVariant& source)
{
    // Without this test, Clear would wipe the source before it is read.
    if (&target == &source)
        return;
    Clear(target);
    const uint16_t tag = source.Tag;
    // Object tags are an open range of class ids and cannot be listed as cases, so they are
    // handled before the switch.
    if (IsObjectType(tag)) {
        SetObject(target, tag, source.Ref, false);
        return;
    }
    switch (tag) {
    case vtInteger:
        SetInteger(target, false, source.Int);
        break;
    case vtFloat:
        SetFloat(target, false, vtFloat, source.Float);
        break;
    case vtString:
        SetString(target, source.Text, false);
        break;
    case vtTime:
        SetTime(target, source.Int);
        break;
    case vtDate:
        SetDate(target, static_cast<int32_t>(source.Int));
        break;
    case vtTimeStamp:
        SetTimeStamp(target, {source.Date, static_cast<int32_t>(source.Int)});
        break;
    case vtOleObject:
        SetOleObject(target, source.Ole, false);
        break;
    case vtIntList:
        target.Tag = vtIntList;
        // New nodes are made because each value deletes its own list; sharing them would free them
        // twice.
        IntListCopy(source.List, target.List);
        break;
    case vtWideText:
        target.Tag = vtWideText;
        target.Text = source.Text;
        // The byte length is copied, not computed from Text, since an odd length cannot be
        // recovered from the number of characters.
        target.Int = source.Int;
        break;
    case vtNoPayload:
        target.Tag = vtNoPayload;
        break;
    case vtNull:
        SetNull(target);
        break;
    // An empty source ends here, and the target stays empty from the Clear above.
    default:
        break;
    }
}

bool IsEmpty(const TVlxVariant& v)
{
    return v.Tag == vtEmpty;
}
bool IsNull(const TVlxVariant& v)
{
    return v.Tag == vtNull;
}

// Other tags, null included, give 0, so a caller that must tell null from zero has to test the tag
// first. Integers beyond 2^53 may lose their lowest digits.
double AsFloat(const TVlxVariant& v)
{
    if (v.Tag == vtInteger)
        return static_cast<double>(v.Int);
    if (v.Tag == vtFloat)
        return v.Float;
    return 0;
}

// Returns false for a value that cannot be negated and leaves it unchanged. Null counts as success
// and stays null.
bool Negate(TVlxVariant& v)
{
    switch (v.Tag) {
    case vtInteger:
        // The wrap of the smallest value is what two's complement gives.
        v.Int = static_cast<int64_t>(0 - static_cast<uint64_t>(v.Int));
        return true;
    case vtFloat:
        v.Float = -v.Float;
        return true;
    case vtNull:
        return true;
    default:
        return false;
    }
}

TVlxTimeStamp AsTimeStamp(const TVlxVariant& v)
{
    switch (v.Tag) {
    case vtTime:
        // A pure time has date 0. The integer division drops any part below a millisecond.
        return {0, static_cast<int32_t>(v.Int / VlxDate::TimeUnitsPerMSec)};
    case vtDate:
        return {VlxDate::DayNumberToDate(static_cast<int32_t>(v.Int)), 0};
    case vtTimeStamp:
        return {v.Date, static_cast<int32_t>(v.Int)};
    default:
        throw Exception("Variant is not a date/time value");
    }
}

std::string ToStr(const TVlxVariant& v)
{
    if (IsObjectType(v.Tag))
        return std::to_string(v.Ref);
    switch (v.Tag) {
    case vtInteger:
        return std::to_string(v.Int);
    case vtFloat:
        return kxUtils::FloatToStr15(v.Float);
    case vtString:
        return WideToAnsi(v.Text);
    case vtTime:
        return VlxDate::TimeToFixedStr(4, v.Int);
    case vtDate:
        return VlxDate::DateToDmyStr(VlxDate::DayNumberToDate(static_cast<int32_t>(v.Int)));
    case vtTimeStamp:
        return VlxDate::TimeStampToFixedStr({v.Date, static_cast<int32_t>(v.Int)}, 4);
    case vtOleObject:
        return v.Ole ? "<OleObject>" : "<Null>";
    case vtNull:
        return "<null>";
    default: // empty, integer lists, wide text, tag 254
        return {};
    }
}

// The buffer must have TypedValueSize bytes. Just the empty and null branch fills all of it; the
// others write the bytes they need and leave the rest as it was.
void ToTypedValue(const TVlxVariant& v, int32_t& typeCode, void* buffer, bool& isNull)
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    switch (v.Tag) {
    case vtEmpty:
    case vtNull:
        typeCode = v.Tag;
        std::memset(bytes, 0, TypedValueSize);
        // Both tags send a zeroed buffer, but only vtNull is reported as null; an empty value goes
        // out as type code 0 with isNull false.
        isNull = v.Tag == vtNull;
        break;
    case vtInteger:
        typeCode = vtInteger;
        kxLE::PutI64(bytes, v.Int);
        isNull = false;
        break;
    case vtFloat:
        typeCode = vtFloat;
        kxLE::PutDouble(bytes, v.Float);
        isNull = false;
        break;
    case vtTimeStamp: {
        // The whole stamp travels as its float form; the date is not lost.
        double value = VlxDate::TimeStampToFloat({v.Date, static_cast<int32_t>(v.Int)});
        typeCode = vtFloat;
        kxLE::PutDouble(bytes, value);
        isNull = false;
        break;
    }
    case vtString: {
        // The limit follows from the buffer: 2 bytes of count and 255 characters of 2 bytes make
        // 512, which is TypedValueSize. Longer text is cut.
        uint16_t count = static_cast<uint16_t>(std::min<size_t>(v.Text.size(), 255));
        typeCode = vtString;
        kxLE::PutU16(bytes, count);
        kxLE::PutUtf16(bytes + 2, v.Text.substr(0, count));
        isNull = false;
        break;
    }
    // For the remaining tags typeCode, buffer and isNull keep what the caller put there, so they
    // should be set before the call.
    default:
        break;
    }
}

int32_t IntListAppend(TVlxIntList& list, int32_t value)
{
    auto* node = new TVlxIntListNode {value, nullptr};
    // Last makes appending independent of the list's length. It is null exactly when the list is
    // empty, and then the new node becomes First too.
    if (list.Last)
        list.Last->Next = node;
    else
        list.First = node;
    list.Last = node;
    ++list.Count;
    return 0;
}

void IntListCopy(const TVlxIntList& source, TVlxIntList& target)
{
    // Copying a list onto itself would delete the nodes before they are read.
    if (&source == &target)
        return;
    IntListClear(target);
    for (const TVlxIntListNode* node = source.First; node; node = node->Next)
        IntListAppend(target, node->Value);
}

void IntListClear(TVlxIntList& list)
{
    TVlxIntListNode* node = list.First;
    while (node) {
        // The successor must be read before the node is deleted.
        TVlxIntListNode* next = node->Next;
        delete node;
        node = next;
    }
    // Resetting the head makes a second call harmless, which the destructor relies on after a
    // Clear.
    list = TVlxIntList {};
}

} // namespace VlxVariant

TVlxVariant& TVlxVariantStack::Push()
{
    // Grows by 10 entries when full: the first push makes 10, the eleventh 20. Growing may move
    // the entries, so a reference from an earlier Push or Top must not be used after another Push.
    if (count_ >= static_cast<int32_t>(entries_.size()))
        entries_.resize(static_cast<size_t>(count_) + 10);
    return entries_[static_cast<size_t>(count_++)];
}

TVlxVariant& TVlxVariantStack::Top()
{
    if (count_ <= 0)
        throw EInvalidOperation("The value stack is empty");
    return entries_[static_cast<size_t>(count_ - 1)];
}

void TVlxVariantStack::Pop(int32_t n)
{
    // The check comes before anything is cleared, so a refused call leaves the stack as it was.
    if (n < 0 || n > count_)
        throw EInvalidOperation("More values taken from the stack than it holds");
    // Entries are cleared from the top down, so that text and lists are released at once and the
    // next Push finds an empty entry. The vector keeps its size, and Capacity does not shrink.
    for (int32_t i = 0; i < n; ++i)
        VlxVariant::Clear(entries_[static_cast<size_t>(--count_)]);
}
