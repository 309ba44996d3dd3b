/*
 * Holds flags packed eight to a byte, in its own zeroed block or in memory that the caller
 * supplies. SetBit and ClearBit pass through CheckPosition, which may call Grow, while TestBit
 * only reads and never grows. The set operations share Combine, which works byte by byte and
 * leaves the size of both arrays alone. Store and Restore exchange contents with a table of slots
 * shared by the whole process and guarded by one mutex.
 */
#include "VlxBitArray.h"

#include "SysExceptions.h"
#include "SysFormat.h"
#include "kxUtils.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

struct SavedSlots {
    std::mutex lock;
    std::unique_ptr<TVlxBitArray> slot[16];
};

SavedSlots& Saved()
{
    // Built on the first call; C++ makes this initialization of a local static thread-safe.
    static SavedSlots saved;
    return saved;
}

template <typename Op> void Combine(TVlxBitArray& a, const TVlxBitArray& b, Op op)
{
    const int32_t n = std::min(a.GetByteCount(), b.GetByteCount());
    uint8_t* x = a.GetBytes();
    const uint8_t* y = b.GetBytes();
    for (int32_t i = 0; i < n; ++i)
        x[i] = static_cast<uint8_t>(op(x[i], y[i]));
}

} // namespace

TVlxBitArray::TVlxBitArray(int32_t bitCount, bool growable)
    : growable_(growable), bitCount_(std::max(bitCount, 0))
{
    // Widened to 64 bits because adding 7 could overflow near INT32_MAX. For 10 bits this gives 17
    // / 8 = 2 bytes.
    byteCount_ = static_cast<int32_t>((static_cast<int64_t>(bitCount_) + 7) / 8);
    bytes_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(std::max(byteCount_, 1)), 1));
    if (!bytes_)
        throw std::bad_alloc();
}

// The caller gets a new object to delete, and the memory must outlive it. A highest bit of -1
// makes an empty array, the one case where memory may be null; 9 gives 10 bits in 2 bytes.
TVlxBitArray* TVlxBitArray::CreateExternal(int32_t highestBit, void* memory)
{
    if (highestBit < -1 || (!memory && highestBit >= 0))
        throw EInvalidOperation("Bit array without memory");
    auto* array = new TVlxBitArray();
    array->bitCount_ = highestBit + 1;
    array->byteCount_ = (highestBit + 8) / 8;
    array->bytes_ = static_cast<uint8_t*>(memory);
    array->external_ = true;
    return array;
}

TVlxBitArray::~TVlxBitArray()
{
    if (!external_)
        std::free(bytes_);
}

void TVlxBitArray::Grow(int32_t i)
{
    // At least doubles, or goes straight to the byte that holds i: from 2 bytes, i = 100 needs
    // max(4, 13) = 13 bytes, so 104 bits.
    const int64_t wanted = std::max<int64_t>(2 * static_cast<int64_t>(byteCount_), i / 8 + 1);
    if (wanted * 8 > INT32_MAX)
        throw EOutOfMemory("Bit array too large");
    auto* grown = static_cast<uint8_t*>(std::realloc(bytes_, static_cast<size_t>(wanted)));
    if (!grown)
        throw std::bad_alloc();
    // The bytes that realloc adds are undefined; new positions must read as clear.
    std::memset(grown + byteCount_, 0, static_cast<size_t>(wanted - byteCount_));
    bytes_ = grown;
    byteCount_ = static_cast<int32_t>(wanted);
    bitCount_ = byteCount_ * 8;
}

void TVlxBitArray::CheckPosition(int32_t i)
{
    if (i >= 0 && i >= bitCount_ && growable_)
        Grow(i);
    if (i < 0 || i >= byteCount_ * 8)
        throw EListError(Format("Bits index out of range (%d)", {i}));
}

void TVlxBitArray::SetBit(int32_t i)
{
    CheckPosition(i);
    bytes_[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
}

void TVlxBitArray::ClearBit(int32_t i)
{
    CheckPosition(i);
    bytes_[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
}

bool TVlxBitArray::TestBit(int32_t i) const
{
    if (i < 0 || i / 8 >= byteCount_)
        return false;
    return (bytes_[i / 8] >> (i % 8)) & 1;
}

void TVlxBitArray::SetAll()
{
    const int32_t whole = bitCount_ / 8;
    if (whole > 0)
        std::memset(bytes_, 0xFF, static_cast<size_t>(whole));
    // With 10 bits one whole byte is filled and 2 bits remain, so the mask is (1 << 2) - 1 = 3.
    if (bitCount_ % 8 && whole < byteCount_)
        bytes_[whole] = static_cast<uint8_t>((1u << (bitCount_ % 8)) - 1);
}

void TVlxBitArray::ClearAll()
{
    if (byteCount_ > 0)
        std::memset(bytes_, 0, static_cast<size_t>(byteCount_));
}

int32_t TVlxBitArray::CountSet() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < byteCount_; ++i)
        count += std::popcount(bytes_[i]);
    return count;
}

void TVlxBitArray::And(TVlxBitArray& a, const TVlxBitArray& b)
{
    Combine(a, b, [](uint8_t x, uint8_t y) { return x & y; });
}

void TVlxBitArray::Or(TVlxBitArray& a, const TVlxBitArray& b)
{
    Combine(a, b, [](uint8_t x, uint8_t y) { return x | y; });
}

void TVlxBitArray::AndNot(TVlxBitArray& a, const TVlxBitArray& b)
{
    Combine(a, b, [](uint8_t x, uint8_t y) { return x & ~y; });
}

void TVlxBitArray::Copy(TVlxBitArray& a, const TVlxBitArray& b)
{
    Combine(a, b, [](uint8_t, uint8_t y) { return y; });
}

void TVlxBitArray::Store(int32_t slot) const
{
    // Copied before the lock is taken, so other threads don't wait for the allocation.
    auto copy = std::make_unique<TVlxBitArray>(bitCount_, false);
    const int32_t n = std::min(copy->byteCount_, byteCount_);
    if (n > 0)
        std::memcpy(copy->bytes_, bytes_, static_cast<size_t>(n));
    SavedSlots& saved = Saved();
    std::lock_guard<std::mutex> guard(saved.lock);
    // In C++ the remainder of a negative number is not positive, hence the added 16: slot -1
    // becomes 15, slot 17 becomes 1.
    saved.slot[((slot % 16) + 16) % 16] = std::move(copy);
}

void TVlxBitArray::Restore(int32_t slot)
{
    if (slot < 0 || slot >= 16)
        throw EListError(Format("Bits slot out of range (%d)", {slot}));
    SavedSlots& saved = Saved();
    std::lock_guard<std::mutex> guard(saved.lock);
    kxUtils::Precondition(saved.slot[slot] != nullptr, Format("Bits slot %d was never stored", {slot}));
    // Runs under the lock, so a Store in another thread can't free the saved copy while it is
    // read.
    Copy(*this, *saved.slot[slot]);
}
