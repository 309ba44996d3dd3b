// The argument stack of member and outside calls.
#include "UserStackBuilder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kxUtils.h"

namespace {

// Keeps call arguments and results in a fixed array of entries, with a parallel list of owned
// buffers under the same indexes. Pushes go through Reserve, which takes the next slot; strings
// and arrays then have their buffer filled through PushBuffered. Pops read the top entry first and
// release its buffer afterwards. A callee's results are written in place by the Put methods. The
// error numbers below are returned negated, and a push that fails leaves the count as it was.
constexpr int32_t kNotEnoughArguments = 177;
constexpr int32_t kNotEnoughMemory = 99;

} // namespace

TUserStackBuilder::TUserStackBuilder()
{
    Begin();
}

TUserStackBuilder::~TUserStackBuilder() = default;

void TUserStackBuilder::Begin()
{
    // Clear has to run first: it brings count_ back to 0 while the old buffers still exist. The
    // new entries start out zeroed, each paired with an empty buffer slot.
    Clear();
    entries_ = std::make_unique<TUserStackEntry[]>(kMaxEntries);
    buffers_.resize(kMaxEntries);
}

void TUserStackBuilder::Clear()
{
    while (count_ > 0) {
        --count_;
        ReleaseBuffer(count_);
    }
    entries_.reset();
    buffers_.clear();
}

TUserStackEntry& TUserStackBuilder::Entry(int32_t index)
{
    kxUtils::Precondition(index >= 0 && index < count_, "User stack index out of range");
    return entries_[static_cast<size_t>(index)];
}

const TUserStackEntry& TUserStackBuilder::Entry(int32_t index) const
{
    kxUtils::Precondition(index >= 0 && index < count_, "User stack index out of range");
    return entries_[static_cast<size_t>(index)];
}

int32_t TUserStackBuilder::Reserve()
{
    // After Clear there is no entry array, so the first push creates it again.
    if (!entries_)
        Begin();
    if (count_ >= kMaxEntries)
        return -1;
    // A pop only lowers count_ and leaves the old tag, kind, flags and value in the slot, so they
    // are wiped before reuse.
    entries_[static_cast<size_t>(count_)] = TUserStackEntry();
    return count_++;
}

void TUserStackBuilder::ReleaseBuffer(int32_t index)
{
    if (static_cast<size_t>(index) < buffers_.size())
        buffers_[static_cast<size_t>(index)].reset();
}

int32_t TUserStackBuilder::SetStringBuffer(int32_t index, const std::u16string& text, size_t minChars)
{
    // One more unit holds the terminating zero. "abc" by value takes 4 units (8 bytes); by
    // reference it takes max(3, 1024) + 1 = 1025 units (2050 bytes).
    const size_t chars = std::max(text.size(), minChars) + 1;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chars * sizeof(char16_t)]);
    if (!buffer)
        return -kNotEnoughMemory;
    std::memset(buffer.get(), 0, chars * sizeof(char16_t));
    std::memcpy(buffer.get(), text.data(), text.size() * sizeof(char16_t));
    TUserStackEntry& entry = entries_[static_cast<size_t>(index)];
    entry.Kind = uskString;
    entry.Value.Pointer = buffer.get();
    // Moving the owner does not move the memory, so the pointer stored above stays valid. Any
    // earlier buffer of this entry is freed here, after the new one has been filled.
    buffers_[static_cast<size_t>(index)] = std::move(buffer);
    return 0;
}

int32_t TUserStackBuilder::SetArrayBuffer(int32_t index, const void* values, int32_t count)
{
    if (count < 0)
        count = 0;
    // Elements are 8 bytes wide, whether real or integer: 3 of them need 4 + 24 = 28 bytes.
    const size_t bytes = sizeof(int32_t) + static_cast<size_t>(count) * 8;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
    if (!buffer)
        return -kNotEnoughMemory;
    std::memcpy(buffer.get(), &count, sizeof(int32_t));
    // With a count of 0, values is not read and may be null.
    if (count > 0)
        std::memcpy(buffer.get() + sizeof(int32_t), values, static_cast<size_t>(count) * 8);
    TUserStackEntry& entry = entries_[static_cast<size_t>(index)];
    // The entry points at the first element, not at the count, which ArrayCount finds in the 4
    // bytes before it. Elements start 4 bytes into the block, so they are copied with memcpy and
    // not read through a typed pointer.
    entry.Value.Pointer = buffer.get() + sizeof(int32_t);
    buffers_[static_cast<size_t>(index)] = std::move(buffer);
    return 0;
}

// The returned pointer holds until Begin or Clear, since the array never grows or moves.
TUserStackEntry* TUserStackBuilder::PushEntry(uint16_t kind, uint16_t tag, uint16_t flags)
{
    const int32_t index = Reserve();
    if (index < 0)
        return nullptr;
    TUserStackEntry& entry = entries_[static_cast<size_t>(index)];
    entry.Tag = tag;
    entry.Kind = kind;
    entry.Flags = flags;
    return &entry;
}

int32_t TUserStackBuilder::PushBuffered(uint16_t kind, uint16_t tag, uint16_t flags,
                                        const std::function<int32_t(int32_t index)>& fill)
{
    if (!PushEntry(kind, tag, flags))
        return -kNotEnoughArguments;
    const int32_t result = fill(count_ - 1);
    // Both fill functions store a buffer only once its allocation has succeeded, so dropping the
    // entry leaves nothing to release.
    if (result != 0)
        --count_;
    return result;
}

int32_t TUserStackBuilder::PushReal(double value, uint16_t tag, uint16_t flags)
{
    TUserStackEntry* entry = PushEntry(uskReal, tag, flags);
    if (!entry)
        return -kNotEnoughArguments;
    entry->Value.Real = value;
    return 0;
}

int32_t TUserStackBuilder::PushInt32(int32_t value, uint16_t tag, uint16_t flags)
{
    return PushInteger(uskInt32, value, tag, flags);
}

int32_t TUserStackBuilder::PushInt64(int64_t value, uint16_t tag, uint16_t flags)
{
    return PushInteger(uskInt64, value, tag, flags);
}

int32_t TUserStackBuilder::PushInteger(uint16_t kind, int64_t value, uint16_t tag, uint16_t flags)
{
    TUserStackEntry* entry = PushEntry(kind, tag, flags);
    if (!entry)
        return -kNotEnoughArguments;
    // Integers of either kind fill the whole 64-bit field, which lets PopInt64 read both alike;
    // kind only records the declared width.
    entry->Value.Integer = value;
    return 0;
}

int32_t TUserStackBuilder::PushRealArray(const double* values, int32_t count, uint16_t tag)
{
    return PushBuffered(uskReal, tag, usfArray,
                        [&](int32_t index) { return SetArrayBuffer(index, values, count); });
}

int32_t TUserStackBuilder::PushInt64Array(const int64_t* values, int32_t count, uint16_t tag)
{
    return PushBuffered(uskInt64, tag, usfArray,
                        [&](int32_t index) { return SetArrayBuffer(index, values, count); });
}

int32_t TUserStackBuilder::PushString(const std::u16string& text)
{
    return PushBuffered(uskString, 0, usfByValue,
                        [&](int32_t index) { return SetStringBuffer(index, text, 0); });
}

int32_t TUserStackBuilder::PushStringByReference(const std::u16string& text, uint16_t tag)
{
    return PushBuffered(uskString, tag, usfByReference,
                        [&](int32_t index) { return SetStringBuffer(index, text, kReferenceStringChars); });
}

int32_t TUserStackBuilder::PushEmpty()
{
    return PushEntry(0, 0, 0) ? 0 : -kNotEnoughArguments;
}

double TUserStackBuilder::PopReal()
{
    // Entry's check also catches an empty stack, where the index would be -1. The value is read as
    // it lies, without a look at Kind, so the caller must know that the entry is a real.
    const double value = Entry(count_ - 1).Value.Real;
    ReleaseBuffer(--count_);
    return value;
}

int32_t TUserStackBuilder::PopRealArray(double* values, int32_t maxCount)
{
    const int32_t count = ArrayCount(count_ - 1);
    // The copy is cut to maxCount but the full count is returned: 5 elements with maxCount 3 copy
    // 24 bytes and answer 5. A null values asks for the count alone, though the entry is popped
    // all the same. maxCount must not be negative, because it is cast to an unsigned size.
    if (count > 0 && values)
        std::memcpy(values, Entry(count_ - 1).Value.Pointer,
                    static_cast<size_t>(std::min(count, maxCount)) * 8);
    ReleaseBuffer(--count_);
    return count;
}

void* TUserStackBuilder::PopPointer()
{
    void* pointer = Entry(count_ - 1).Value.Pointer;
    ReleaseBuffer(--count_);
    return pointer;
}

int64_t TUserStackBuilder::PopInt64()
{
    const int64_t value = Entry(count_ - 1).Value.Integer;
    ReleaseBuffer(--count_);
    return value;
}

int32_t TUserStackBuilder::PopInt64Array(int64_t* values, int32_t maxCount)
{
    const int32_t count = ArrayCount(count_ - 1);
    if (count > 0 && values)
        std::memcpy(values, Entry(count_ - 1).Value.Pointer,
                    static_cast<size_t>(std::min(count, maxCount)) * 8);
    ReleaseBuffer(--count_);
    return count;
}

std::u16string TUserStackBuilder::PopString()
{
    std::u16string text = EntryText(count_ - 1);
    ReleaseBuffer(--count_);
    return text;
}

void TUserStackBuilder::PopVariant(TVlxVariant& value)
{
    uint16_t tag;
    PopTaggedVariant(value, tag);
}

void TUserStackBuilder::PopTaggedVariant(TVlxVariant& value, uint16_t& tag)
{
    // The reference stays usable after the pops below, as they free the entry's buffer but not the
    // entry. The tag is taken before the pop, and each case pops exactly once.
    const TUserStackEntry& entry = Entry(count_ - 1);
    tag = entry.Tag;
    switch (entry.Kind) {
    case uskReal:
        VlxVariant::SetFloat(value, false, vtFloat, PopReal());
        break;
    case uskString:
        VlxVariant::SetString(value, PopString(), false);
        break;
    case uskInt32:
    case uskInt64:
        VlxVariant::SetInteger(value, false, PopInt64());
        break;
    default:
        // The value is thrown away; the pop only keeps the stack in step, for instance for an
        // entry made by PushEmpty.
        PopInt64();
        VlxVariant::SetNull(value);
        break;
    }
}

void TUserStackBuilder::PutInteger(int32_t index, int64_t value)
{
    TUserStackEntry& entry = Entry(index);
    // The entry may still own a string from before, and its pointer shares storage with the number
    // written below. Tag and flags stay as pushed.
    ReleaseBuffer(index);
    entry.Kind = uskInt64;
    entry.Value.Integer = value;
}

void TUserStackBuilder::PutReal(int32_t index, double value)
{
    TUserStackEntry& entry = Entry(index);
    ReleaseBuffer(index);
    entry.Kind = uskReal;
    entry.Value.Real = value;
}

int32_t TUserStackBuilder::PutString(int32_t index, const std::u16string& text)
{
    // Called only for its range check, since SetStringBuffer indexes the array directly.
    Entry(index);
    return SetStringBuffer(index, text, 0);
}

std::u16string TUserStackBuilder::EntryText(int32_t index) const
{
    const TUserStackEntry& entry = Entry(index);
    if (entry.Kind != uskString || !entry.Value.Pointer)
        return {};
    // No length is stored, so the text ends at the first zero. This also picks up longer text that
    // a callee wrote into a by-reference buffer, provided it left a terminator.
    return std::u16string(static_cast<const char16_t*>(entry.Value.Pointer));
}

int32_t TUserStackBuilder::ArrayCount(int32_t index) const
{
    const TUserStackEntry& entry = Entry(index);
    // Compared as a whole and not as a bit test, because 7 contains the bits of usfByValue (1) and
    // usfByReference (3).
    if (entry.Flags != usfArray || !entry.Value.Pointer)
        return 0;
    int32_t count;
    std::memcpy(&count, static_cast<const uint8_t*>(entry.Value.Pointer) - sizeof(int32_t), sizeof(int32_t));
    return count;
}
