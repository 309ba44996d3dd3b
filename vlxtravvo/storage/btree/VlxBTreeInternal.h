// Pieces shared by the B-tree's source files.
#pragma once

#include "VlxBTree.h"
#include "VlxPageMan.h"
#include "kxByteOrder.h"

#include <cstring>
#include <exception>
#include <vector>

// A condition found in the tree's own bytes (a node number out of range, a
// damaged count): ends the operation with that error state.
class TVlxBTree::Failure : public std::exception {
public:
    explicit Failure(int16_t state) : State(state) {}
    const char* what() const noexcept override { return "B-tree failure"; }
    int16_t State;
};

// One level of a bottom-up load (see VlxBTreeLoad.cpp).
struct TVlxBTree::LoadLevel {
    int32_t Nodes = 0;   // planned nodes of the level
    int64_t Entries = 0; // planned entries of the level in all
    int32_t Done = 0;    // nodes written
    int32_t Count = 0;   // entries of the current node
    int32_t Node = 0;    // its number, 0 before its first entry
    int32_t Child = 0;   // a child written before the node began: child 0
    bool Closed = false; // the last node is written and nothing followed it
    std::vector<uint8_t> Data;

    int32_t Planned() const { return int32_t(Entries / Nodes + (Done < Entries % Nodes ? 1 : 0)); }
};

template <typename Op> int32_t TVlxBTree::Guarded(Op op)
{
    if (!IsOpen()) {
        errorState_ = esDamaged;
        return 2;
    }
    try {
        return op();
    } catch (const Failure& failure) {
        errorState_ = failure.State;
    } catch (const std::exception&) {
        errorState_ = esDamaged;
    }
    return 2;
}
