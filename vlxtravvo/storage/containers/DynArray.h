// TDynArray: a growable array of items of one byte size (parameter records
// of the declaration parser, the keyword buffer of the full-text index).
// With a compare routine it can keep its items sorted.
#pragma once

#include "SysExceptions.h"
#include "SysObject.h"

#include <cstdint>
#include <functional>

// Compares an item with a key: below 0 when the item comes before the key,
// 0 when equal.
using TDynArrayCompare = std::function<int(const void* item, const void* key)>;

class TDynArray : public TObject {
public:
    TDynArray(int32_t capacity, int32_t itemSize);
    ~TDynArray() override;
    TDynArray(const TDynArray&) = delete;
    TDynArray& operator=(const TDynArray&) = delete;

    // Appends a copy of the item; in sorted mode inserts it where Find puts
    // it, and refuses an equal item unless duplicates are allowed
    // (EListError "Duplicates not allowed.").  Answers the item's index.
    virtual int32_t Add(const void* item);
    virtual void Delete(int32_t index);
    // First index whose item the compare routine finds equal to the key (byte
    // equality of a whole item without a routine); -1 when none.
    virtual int32_t IndexOf(const void* key) const;

    // When count = capacity the capacity doubles first.
    void InsertAt(int32_t index, const void* item);
    // Sorted mode: binary search, index is the item's or the insertion point;
    // otherwise IndexOf.
    bool Find(int32_t& index, const void* key) const;
    void GetItem(int32_t index, void* copy) const;
    void PutItem(int32_t index, const void* item);
    void* ItemPtr(int32_t index);
    const void* ItemPtr(int32_t index) const;
    // Count 0; the memory is kept.
    void Clear() { count_ = 0; }
    void SetCapacity(int32_t n);

    // Sorted mode needs a compare routine; switching it on sorts the items.
    void SetCompare(TDynArrayCompare compare) { compare_ = std::move(compare); }
    void SetSorted(bool sorted);
    void SetDuplicates(bool allowed) { duplicates_ = allowed ? 1 : 0; }

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetItemSize() const { return itemSize_; }
    bool IsSorted() const { return sorted_ != 0; }

private:
    void CheckIndex(int32_t index, int32_t limit) const;

    int32_t capacity_ = 0;
    TDynArrayCompare compare_;
    int32_t count_ = 0;
    uint8_t duplicates_ = 0;
    int32_t itemSize_;
    uint8_t* data_ = nullptr;
    uint8_t sorted_ = 0;
};
