// TVlxSorter: collects items of different sizes, sorts them with a comparison
// that the caller supplies, and hands them back in order.  The state of a
// sort can be pushed on the shared stack so that another sort runs inside it.
#pragma once

#include "SysObject.h"
#include "VlxStack.h"

#include <cstdint>
#include <functional>

// Compare(context, b, a, spare, userData): true when item b goes before item a.
using TVlxSortCompare
    = std::function<bool(void* context, const void* b, const void* a, uint8_t& spare, void* userData)>;

class TVlxSorter : public TObject {
public:
    explicit TVlxSorter(TVlxStack* stack);
    ~TVlxSorter() override;
    TVlxSorter(const TVlxSorter&) = delete;
    TVlxSorter& operator=(const TVlxSorter&) = delete;

    // Appends a copy of size bytes.
    void Add(const void* data, uint16_t size);
    void SetUserData(void* userData) { userData_ = userData; }
    void* GetUserData() const { return userData_; }
    // Merge sort (not stable); the read position goes to the first item.
    void Sort(const TVlxSortCompare& compare, void* context);
    // Copies the item at the read position into buffer and advances; answers
    // the item's size.  With no item left it sets the end flag and answers 0.
    uint16_t GetNext(void* buffer);
    // Size of the item at the read position, 0 when none is left.
    uint16_t NextSize() const;
    bool Eof() const { return list_.read == nullptr; }
    bool EndReached() const { return end_; }
    // Frees every item; end flag off; no read position.
    void Clear();
    // Saves the list, the user data and the end flag on the stack and starts
    // an empty sort; PopState frees that sort and continues the saved one.
    void PushState();
    void PopState();

private:
    struct Item;
    struct List {
        Item* first = nullptr;
        Item* read = nullptr;
        Item* last = nullptr;
    };

    static Item* SortChain(Item* chain, const TVlxSortCompare& compare, void* context, void* userData);

    TVlxStack* stack_;
    List list_;
    void* userData_ = nullptr;
    bool end_ = false;
};
