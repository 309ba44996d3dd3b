/*
 * Stores items of one byte size back to back in a single block, so item i starts at byte i *
 * itemSize_. Add chooses the index, at the end or in sorted mode where Find points, and InsertAt
 * makes room there, growing the block through SetCapacity. Find's binary search relies on the
 * items being in compare_ order; SetSorted creates that order, and InsertAt and PutItem leave it
 * to their caller. An address from ItemPtr holds only until the block is next reallocated.
 */
#include "DynArray.h"

#include "SysFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

TDynArray::TDynArray(int32_t capacity, int32_t itemSize) : itemSize_(itemSize)
{
    if (itemSize <= 0)
        throw EInvalidOperation(Format("Invalid item size (%d)", {itemSize}));
    // A negative capacity counts as 0.
    SetCapacity(std::max(capacity, 0));
}

TDynArray::~TDynArray()
{
    std::free(data_);
}

void TDynArray::CheckIndex(int32_t index, int32_t limit) const
{
    if (index < 0 || index >= limit)
        throw EListError(Format("List index out of bounds (%d)", {index}));
}

void TDynArray::SetCapacity(int32_t n)
{
    if (n < count_)
        throw EListError(Format("List capacity out of bounds (%d)", {n}));
    // Capacity 0 still requests one item, because realloc to zero bytes may return null and look
    // like a failure.
    const size_t bytes = static_cast<size_t>(std::max(n, 1)) * static_cast<size_t>(itemSize_);
    // On failure realloc keeps the old block, so data_ must not be overwritten before the test.
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, bytes));
    if (!grown)
        throw std::bad_alloc();
    data_ = grown;
    capacity_ = n;
}

void* TDynArray::ItemPtr(int32_t index)
{
    CheckIndex(index, count_);
    return data_ + static_cast<size_t>(index) * itemSize_;
}

const void* TDynArray::ItemPtr(int32_t index) const
{
    CheckIndex(index, count_);
    return data_ + static_cast<size_t>(index) * itemSize_;
}

void TDynArray::GetItem(int32_t index, void* copy) const
{
    std::memcpy(copy, ItemPtr(index), static_cast<size_t>(itemSize_));
}

void TDynArray::PutItem(int32_t index, const void* item)
{
    std::memmove(ItemPtr(index), item, static_cast<size_t>(itemSize_));
}

void TDynArray::InsertAt(int32_t index, const void* item)
{
    // The limit count_ + 1 admits index count_, which appends.
    CheckIndex(index, count_ + 1);
    // The item may lie inside this array; keep a copy across the growth.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(item),
                              static_cast<const uint8_t*>(item) + itemSize_);
    if (count_ == capacity_) {
        if (capacity_ > INT32_MAX / 2)
            throw EOutOfMemory("Array too large");
        // Doubling 0 would stay 0, so the steps are 0, 1, 2, 4, 8.
        SetCapacity(capacity_ == 0 ? 1 : 2 * capacity_);
    }
    // Computed after the growth, since realloc may have moved the block.
    uint8_t* at = data_ + static_cast<size_t>(index) * itemSize_;
    std::memmove(at + itemSize_, at, static_cast<size_t>(count_ - index) * itemSize_);
    std::memcpy(at, copy.data(), static_cast<size_t>(itemSize_));
    ++count_;
}

int32_t TDynArray::Add(const void* item)
{
    if (!sorted_) {
        InsertAt(count_, item);
        return count_ - 1;
    }
    int32_t index = 0;
    // Find sets index on a miss too, so the same value serves the insertion below; an allowed
    // duplicate lands before its equals.
    if (Find(index, item) && !duplicates_)
        throw EListError("Duplicates not allowed.");
    InsertAt(index, item);
    return index;
}

void TDynArray::Delete(int32_t index)
{
    CheckIndex(index, count_);
    uint8_t* at = data_ + static_cast<size_t>(index) * itemSize_;
    std::memmove(at, at + itemSize_, static_cast<size_t>(count_ - index - 1) * itemSize_);
    --count_;
}

int32_t TDynArray::IndexOf(const void* key) const
{
    for (int32_t i = 0; i < count_; ++i) {
        const void* item = data_ + static_cast<size_t>(i) * itemSize_;
        const bool equal = compare_ ? compare_(item, key) == 0
                                    : std::memcmp(item, key, static_cast<size_t>(itemSize_)) == 0;
        if (equal)
            return i;
    }
    return -1;
}

bool TDynArray::Find(int32_t& index, const void* key) const
{
    if (!sorted_ || !compare_) {
        index = IndexOf(key);
        return index >= 0;
    }
    // Items before low are below the key, those from high on are not. With 10, 20, 20, 30 and key
    // 20, high goes 4, 2, 1, then low becomes 1: the first equal item.
    int32_t low = 0;
    int32_t high = count_;
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        if (compare_(data_ + static_cast<size_t>(mid) * itemSize_, key) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    index = low;
    return low < count_ && compare_(data_ + static_cast<size_t>(low) * itemSize_, key) == 0;
}

void TDynArray::SetSorted(bool sorted)
{
    if (sorted && !compare_)
        throw EInvalidOperation("Sorted mode needs a compare routine");
    if (sorted && !sorted_ && count_ > 1) {
        // Sorts item numbers, as the item size is known only at run time; the stable sort keeps
        // equal items in their former order.
        std::vector<int32_t> order(static_cast<size_t>(count_));
        std::iota(order.begin(), order.end(), 0);
        const size_t size = static_cast<size_t>(itemSize_);
        std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
            return compare_(data_ + x * size, data_ + y * size) < 0;
        });
        std::vector<uint8_t> sortedData(count_ * size);
        for (size_t i = 0; i < order.size(); ++i)
            std::memcpy(sortedData.data() + i * size, data_ + order[i] * size, size);
        std::memcpy(data_, sortedData.data(), sortedData.size());
    }
    sorted_ = sorted ? 1 : 0;
}
