/*
 * Keeps the blocks in a linked list whose head is the top of the stack: a push puts a node in
 * front, and a pop copies out of that node and frees it.
 */
#include "VlxStack.h"

#include "kxUtils.h"

#include <algorithm>
#include <cstring>
#include <memory>

struct TVlxStack::Node {
    Node* next;
    uint32_t size;
    std::unique_ptr<uint8_t[]> data;
};

TVlxStack::~TVlxStack()
{
    while (top_) {
        Node* node = top_;
        top_ = node->next;
        delete node;
    }
}

void TVlxStack::Push(const void* data, uint32_t size)
{
    // Copied before top_ changes, so a failed allocation leaves the stack as it was.
    auto block = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(block.get(), data, size);
    top_ = new Node {top_, size, std::move(block)};
}

void TVlxStack::Pop(void* buffer, uint32_t count)
{
    kxUtils::Precondition(top_ != nullptr, "Pop from an empty stack");
    Node* node = top_;
    const uint32_t n = std::min(count, node->size);
    if (n)
        std::memcpy(buffer, node->data.get(), n);
    top_ = node->next;
    delete node;
}
