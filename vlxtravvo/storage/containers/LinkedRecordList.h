// TLinkedRecordList: a doubly linked list of fixed-size records with a
// current position and a stable merge sort (the rows of result sets).
#pragma once

#include "SysObject.h"

#include <cstdint>
#include <functional>

// Order(context, a, b): true when record a must come after record b.
using TRecordOrder = std::function<bool(void* context, const void* a, const void* b)>;

class TLinkedRecordList : public TObject {
public:
    explicit TLinkedRecordList(int32_t recordSize);
    ~TLinkedRecordList() override;
    TLinkedRecordList(const TLinkedRecordList&) = delete;
    TLinkedRecordList& operator=(const TLinkedRecordList&) = delete;

    // Puts a copy before the current record, which moves up by one; without a
    // current record appends it and leaves the position past the end.
    void Insert(const void* record);
    void First();
    void Last();
    // Past the last record the position is count with no current record;
    // from there Next goes to the first and Prior to the last.
    void Next();
    void Prior();
    void MoveTo(int32_t index);
    // Address of the current record; nullptr without one.
    void* CurrentData() const;
    // Frees the current record; its successor becomes current at the same index.
    void DeleteCurrent();
    void Clear();
    bool IsEmpty() const { return count_ == 0; }
    // Stable merge sort; afterwards the first record is current.
    void Sort(const TRecordOrder& order, void* context);

    int32_t GetCount() const { return count_; }
    int32_t GetCurrentIndex() const { return currentIndex_; }
    int32_t GetRecordSize() const { return recordSize_; }

private:
    struct Node;
    static Node* SortChain(Node* chain, int32_t count, const TRecordOrder& order, void* context);

    int32_t recordSize_;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    Node* current_ = nullptr;
    int32_t count_ = 0;
    int32_t currentIndex_ = 0;
};
