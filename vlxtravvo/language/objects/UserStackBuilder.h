// The argument stack of calls of class members and outside functions: at
// most 20 entries; entry 0 receives the result, entry 1 holds the object's
// handle (members) and the arguments follow.  String and array entries point
// to buffers the stack owns: a zero-terminated UTF-16 text, or a 32-bit
// element count followed by the elements.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VlxVariant.h"

// Entry kinds.
enum : uint16_t {
    uskReal = 3,
    uskInt32 = 16, // a 32-bit integer widened to 64 bits
    uskString = 18,
    uskInt64 = 20,
};

// Entry flags.
enum : uint16_t {
    usfByValue = 1,
    usfByReference = 3,
    usfArray = 7,
};

struct TUserStackEntry {
    uint16_t Tag = 0; // the parameter's declared type, or the caller's tag
    uint16_t Reserved = 0;
    uint16_t Kind = 0;
    uint16_t Flags = 0;
    union {
        double Real;
        int64_t Integer;
        void* Pointer;
    } Value {};
};
static_assert(sizeof(TUserStackEntry) == 16);

class TUserStackBuilder {
public:
    static constexpr int32_t kMaxEntries = 20;
    // Characters a string passed by reference may grow to.
    static constexpr int32_t kReferenceStringChars = 1024;

    TUserStackBuilder();
    ~TUserStackBuilder();
    TUserStackBuilder(const TUserStackBuilder&) = delete;
    TUserStackBuilder& operator=(const TUserStackBuilder&) = delete;

    // Starts a call: every earlier entry is dropped.
    void Begin();
    void Clear();
    int32_t Count() const { return count_; }
    TUserStackEntry& Entry(int32_t index);
    const TUserStackEntry& Entry(int32_t index) const;

    // Pushes answer 0, -177 when the stack is full, -99 when a buffer cannot
    // be allocated.
    int32_t PushReal(double value, uint16_t tag = 0, uint16_t flags = usfByValue);
    int32_t PushRealArray(const double* values, int32_t count, uint16_t tag = 0);
    int32_t PushInt32(int32_t value, uint16_t tag = 0, uint16_t flags = usfByValue);
    int32_t PushInt64(int64_t value, uint16_t tag = 0, uint16_t flags = usfByValue);
    int32_t PushInt64Array(const int64_t* values, int32_t count, uint16_t tag = 0);
    int32_t PushString(const std::u16string& text);
    // A buffer of at least kReferenceStringChars characters, so that the
    // callee can write a longer text into it.
    int32_t PushStringByReference(const std::u16string& text, uint16_t tag);
    int32_t PushEmpty();

    // Pops take the top entry and free its buffer.
    double PopReal();
    // Copies at most maxCount elements; answers the entry's element count.
    int32_t PopRealArray(double* values, int32_t maxCount);
    void* PopPointer();
    int64_t PopInt64();
    int32_t PopInt64Array(int64_t* values, int32_t maxCount);
    std::u16string PopString();
    // Kind 3 a real, 18 a string, 16 and 20 an integer, anything else null.
    void PopVariant(TVlxVariant& value);
    void PopTaggedVariant(TVlxVariant& value, uint16_t& tag);

    // Results written by a callee into an entry (usually entry 0); a string
    // gets a buffer of its own.
    void PutInteger(int32_t index, int64_t value);
    void PutReal(int32_t index, double value);
    int32_t PutString(int32_t index, const std::u16string& text);
    // The text of a string entry (its buffer up to the first zero).
    std::u16string EntryText(int32_t index) const;
    // Element count of an array entry.
    int32_t ArrayCount(int32_t index) const;

private:
    int32_t Reserve();
    // A new entry, nullptr when the stack is full.
    TUserStackEntry* PushEntry(uint16_t kind, uint16_t tag, uint16_t flags);
    int32_t PushInteger(uint16_t kind, int64_t value, uint16_t tag, uint16_t flags);
    // A new entry whose buffer `fill` makes; the entry is dropped again when
    // fill fails.
    int32_t PushBuffered(uint16_t kind, uint16_t tag, uint16_t flags,
                         const std::function<int32_t(int32_t index)>& fill);
    void ReleaseBuffer(int32_t index);
    int32_t SetStringBuffer(int32_t index, const std::u16string& text, size_t minChars);
    int32_t SetArrayBuffer(int32_t index, const void* values, int32_t count);

    std::unique_ptr<TUserStackEntry[]> entries_;
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;
    int32_t count_ = 0;
};
