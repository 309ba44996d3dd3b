/*
 * Collects items of varying size in a singly linked chain, orders it by merge sort and reads it
 * back one item at a time. The order of calls is Add, Sort, then GetNext: after Clear the read
 * position is null until Sort sets it. Reading leaves the items in the chain, and Clear frees
 * them. PushState and PopState set a whole sort aside on the stack while another one runs in the
 * same object.
 */
#include "VlxSorter.h"

#include "kxUtils.h"

#include <cstring>
#include <new>

// The data bytes follow this header in the same allocation, so Free releases both.
struct TVlxSorter::Item {
    Item* next;
    uint16_t size;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }

    static Item* Make(const void* data, uint16_t size)
    {
        void* memory = ::operator new(sizeof(Item) + size);
        Item* item = new (memory) Item {nullptr, size};
        if (size)
            std::memcpy(item->Data(), data, size);
        return item;
    }
    static void Free(Item* item) { ::operator delete(item); }
};

TVlxSorter::TVlxSorter(TVlxStack* stack) : stack_(stack) {}

TVlxSorter::~TVlxSorter()
{
    Clear();
}

void TVlxSorter::Add(const void* data, uint16_t size)
{
    Item* item = Item::Make(data, size);
    if (list_.last)
        list_.last->next = item;
    else
        list_.first = item;
    list_.last = item;
}

void TVlxSorter::Clear()
{
    for (Item* item = list_.first; item;) {
        Item* next = item->next;
        Item::Free(item);
        item = next;
    }
    list_ = List {};
    end_ = false;
}

TVlxSorter::Item* TVlxSorter::SortChain(Item* chain, const TVlxSortCompare& compare, void* context,
                                        void* userData)
{
    // Dealing items out in turn needs no length, but it reorders equals: three equal items A, B, C
    // split into A, C and B and merge as A, C, B.
    if (!chain || !chain->next)
        return chain;
    // Split by alternating items: 1st, 3rd, ... and 2nd, 4th, ...
    Item* heads[2] = {nullptr, nullptr};
    Item** tails[2] = {&heads[0], &heads[1]};
    int side = 0;
    for (Item* item = chain; item;) {
        Item* next = item->next;
        // Detached from the old chain, so that each half ends in null.
        item->next = nullptr;
        *tails[side] = item;
        tails[side] = &item->next;
        side ^= 1;
        item = next;
    }
    Item* first = SortChain(heads[0], compare, context, userData);
    Item* second = SortChain(heads[1], compare, context, userData);
    Item* merged = nullptr;
    Item** tail = &merged;
    uint8_t spare = 0;
    while (first && second) {
        // Asks whether the second item goes first; for equal items a false answer takes the one
        // from the first half.
        if (compare(context, second->Data(), first->Data(), spare, userData)) {
            *tail = second;
            second = second->next;
        } else {
            *tail = first;
            first = first->next;
        }
        tail = &(*tail)->next;
    }
    *tail = first ? first : second;
    return merged;
}

void TVlxSorter::Sort(const TVlxSortCompare& compare, void* context)
{
    list_.first = SortChain(list_.first, compare, context, userData_);
    list_.last = list_.first;
    // The last item is looked up again so that a later Add appends at the true end.
    while (list_.last && list_.last->next)
        list_.last = list_.last->next;
    list_.read = list_.first;
}

uint16_t TVlxSorter::GetNext(void* buffer)
{
    // An empty item also answers 0, so only the end flag tells it from the end of the list.
    if (!list_.read) {
        end_ = true;
        return 0;
    }
    Item* item = list_.read;
    if (item->size)
        std::memcpy(buffer, item->Data(), item->size);
    list_.read = item->next;
    return item->size;
}

uint16_t TVlxSorter::NextSize() const
{
    return list_.read ? list_.read->size : 0;
}

void TVlxSorter::PushState()
{
    kxUtils::Precondition(stack_ != nullptr, "Sorter without a stack");
    stack_->Push(&list_, sizeof list_);
    stack_->Push(&userData_, sizeof userData_);
    stack_->Push(&end_, sizeof end_);
    // Emptied without freeing, because the items still belong to the saved state.
    list_ = List {};
    end_ = false;
    userData_ = &list_;
}

void TVlxSorter::PopState()
{
    kxUtils::Precondition(stack_ != nullptr, "Sorter without a stack");
    // Frees the inner sort's items before the saved list replaces their pointers.
    Clear();
    // Pops in the reverse order of the pushes in PushState; the two methods must change together.
    stack_->Pop(&end_, sizeof end_);
    stack_->Pop(&userData_, sizeof userData_);
    stack_->Pop(&list_, sizeof list_);
}
