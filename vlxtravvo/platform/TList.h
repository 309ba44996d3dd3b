// List of untyped references with the run-time's index checks: an index out
// of range raises EListError "List index out of bounds (%d)". The list owns
// nothing. TListOf<T> is the same list typed for T*.
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <functional>
#include <vector>

class TList : public TObject {
public:
    int32_t Add(void* item);
    void Insert(int32_t index, void* item);
    void Delete(int32_t index);
    // Removes the first entry holding the item; its old index, -1 when absent.
    int32_t Remove(void* item);
    // Removes the first entry holding the item and answers it (nullptr when absent).
    void* Extract(void* item);
    int32_t IndexOf(void* item) const;
    void Clear();
    void Exchange(int32_t a, int32_t b);
    void Move(int32_t from, int32_t to);
    // Removes every nullptr entry.
    void Pack();
    // Sorts with the comparison (< 0, 0, > 0); not stable.
    void Sort(const std::function<int(void*, void*)>& compare);

    void* Get(int32_t index) const;
    void Put(int32_t index, void* item);
    void* operator[](int32_t index) const { return Get(index); }
    void* First() const { return Get(0); }
    void* Last() const { return Get(Count() - 1); }

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    // Grows with nullptr entries or cuts entries from the end.
    void SetCount(int32_t count);
    int32_t Capacity() const { return static_cast<int32_t>(items_.capacity()); }
    void SetCapacity(int32_t capacity);

private:
    void Check(int32_t index) const;
    std::vector<void*> items_;
};

template <typename T> class TListOf : public TList {
public:
    int32_t Add(T* item) { return TList::Add(item); }
    void Insert(int32_t index, T* item) { TList::Insert(index, item); }
    int32_t Remove(T* item) { return TList::Remove(item); }
    T* Extract(T* item) { return static_cast<T*>(TList::Extract(item)); }
    int32_t IndexOf(T* item) const { return TList::IndexOf(item); }
    T* Get(int32_t index) const { return static_cast<T*>(TList::Get(index)); }
    void Put(int32_t index, T* item) { TList::Put(index, item); }
    T* operator[](int32_t index) const { return Get(index); }
    T* First() const { return Get(0); }
    T* Last() const { return Get(Count() - 1); }
};
