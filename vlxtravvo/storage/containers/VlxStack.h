// TVlxStack: byte blocks, last in, first out.  Each session's services object
// owns one; its sorter keeps the state of an outer sort on it while an inner
// sort runs, and the language's variables keep their own blocks there.
#pragma once

#include "SysObject.h"

#include <cstdint>

class TVlxStack : public TObject {
public:
    TVlxStack() = default;
    ~TVlxStack() override;
    TVlxStack(const TVlxStack&) = delete;
    TVlxStack& operator=(const TVlxStack&) = delete;

    // Pushes a copy of size bytes.
    void Push(const void* data, uint32_t size);
    // Copies count bytes of the top block into buffer (the caller knows the
    // size it pushed; a block shorter than count fills only its size), then
    // drops the block.  Popping an empty stack raises EkxPreconditionFailed.
    void Pop(void* buffer, uint32_t count);
    bool IsEmpty() const { return top_ == nullptr; }

private:
    struct Node;
    Node* top_ = nullptr;
};
