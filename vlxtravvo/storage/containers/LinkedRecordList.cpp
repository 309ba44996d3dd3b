/*
 * Keeps records in a doubly linked chain with a movable current position, which Insert,
 * DeleteCurrent and CurrentData work on. Besides current_ the list tracks currentIndex_, and the
 * methods that move, insert or delete adjust both together. Having no current record is a regular
 * state, with current_ null and currentIndex_ equal to count_. Sort relinks the nodes without
 * copying records, then restores the back links and the position.
 */
#include "LinkedRecordList.h"

#include "SysExceptions.h"
#include "SysFormat.h"

#include <cstring>
#include <new>

// The record bytes follow the two links directly in the same allocation, so Data is the address
// just behind the node and one delete frees both.
struct TLinkedRecordList::Node {
    Node* prior;
    Node* next;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

TLinkedRecordList::TLinkedRecordList(int32_t recordSize) : recordSize_(recordSize)
{
    if (recordSize < 0)
        throw EInvalidOperation(Format("Invalid record size (%d)", {recordSize}));
}

TLinkedRecordList::~TLinkedRecordList()
{
    Clear();
}

void TLinkedRecordList::Insert(const void* record)
{
    void* memory = ::operator new(sizeof(Node) + static_cast<size_t>(recordSize_));
    Node* node = new (memory) Node {nullptr, nullptr};
    if (recordSize_)
        std::memcpy(node->Data(), record, static_cast<size_t>(recordSize_));
    if (current_) {
        node->next = current_;
        node->prior = current_->prior;
        if (current_->prior)
            current_->prior->next = node;
        else
            first_ = node;
        current_->prior = node;
        ++count_;
        // The current record stays current but now has one more before it, so only its index
        // changes.
        ++currentIndex_;
    } else {
        node->prior = last_;
        if (last_)
            last_->next = node;
        else
            first_ = node;
        last_ = node;
        ++count_;
        currentIndex_ = count_;
    }
}

void TLinkedRecordList::First()
{
    current_ = first_;
    currentIndex_ = current_ ? 0 : count_;
}

void TLinkedRecordList::Last()
{
    current_ = last_;
    currentIndex_ = current_ ? count_ - 1 : count_;
}

void TLinkedRecordList::Next()
{
    if (!current_) {
        First();
        return;
    }
    current_ = current_->next;
    currentIndex_ = current_ ? currentIndex_ + 1 : count_;
}

void TLinkedRecordList::Prior()
{
    if (!current_) {
        Last();
        return;
    }
    current_ = current_->prior;
    currentIndex_ = current_ ? currentIndex_ - 1 : count_;
}

void TLinkedRecordList::MoveTo(int32_t index)
{
    if (index < 0 || index >= count_) {
        current_ = nullptr;
        currentIndex_ = count_;
    } else if (index == 0) {
        First();
    } else if (index == count_ - 1) {
        Last();
    } else {
        // Walks from the current position, not from an end; without a current record it starts at
        // the first.
        if (!current_)
            First();
        while (currentIndex_ < index)
            Next();
        while (currentIndex_ > index)
            Prior();
    }
}

void* TLinkedRecordList::CurrentData() const
{
    return current_ ? current_->Data() : nullptr;
}

void TLinkedRecordList::DeleteCurrent()
{
    if (!current_)
        return;
    Node* node = current_;
    if (node->prior)
        node->prior->next = node->next;
    else
        first_ = node->next;
    if (node->next)
        node->next->prior = node->prior;
    else
        last_ = node->prior;
    // The successor inherits the deleted index, so currentIndex_ changes only when there is no
    // successor.
    current_ = node->next;
    ::operator delete(node);
    --count_;
    if (!current_)
        currentIndex_ = count_;
}

void TLinkedRecordList::Clear()
{
    First();
    // DeleteCurrent steps to the successor itself, so starting at the first record empties the
    // list.
    while (current_)
        DeleteCurrent();
    currentIndex_ = 0;
}

// Uses only the next links; the prior links are stale until Sort rebuilds them. The count must be
// the real length of the chain, since the split walks by it.
TLinkedRecordList::Node* TLinkedRecordList::SortChain(Node* chain, int32_t count, const TRecordOrder& order,
                                                      void* context)
{
    if (count < 2)
        return chain;
    // With 5 records half is 2: cut advances once to the second node, and the parts hold 2 and 3.
    const int32_t half = count / 2;
    Node* cut = chain;
    for (int32_t i = 1; i < half; ++i)
        cut = cut->next;
    Node* second = cut->next;
    // Ends the first part with null, which the merge loop needs to see where it stops.
    cut->next = nullptr;
    Node* a = SortChain(chain, half, order, context);
    Node* b = SortChain(second, count - half, order, context);
    Node* merged = nullptr;
    // Points at the link to fill next, so the first merged node needs no special case.
    Node** tail = &merged;
    while (a && b) {
        // A record of the second part goes first only when the order says so:
        // equal records keep their order.
        if (order(context, a->Data(), b->Data())) {
            *tail = b;
            b = b->next;
        } else {
            *tail = a;
            a = a->next;
        }
        tail = &(*tail)->next;
    }
    *tail = a ? a : b;
    return merged;
}

void TLinkedRecordList::Sort(const TRecordOrder& order, void* context)
{
    first_ = SortChain(first_, count_, order, context);
    Node* prior = nullptr;
    for (Node* node = first_; node; node = node->next) {
        node->prior = prior;
        prior = node;
    }
    last_ = prior;
    // The old index no longer fits the new order, so the position is set afresh.
    First();
}
