// Pieces shared by the B-tree's source files.
#pragma once

#include "VlxBTree.h"
#include "VlxPageMan.h"
#include "kxByteOrder.h"

#include <cstring>
#include <exception>

// A condition found in the tree's own bytes (a node number out of range, a
// damaged count): ends the operation with that error state.
class TVlxBTree::Failure : public std::exception {
public:
    explicit Failure(int16_t state) : State(state) {}
    const char* what() const noexcept override { return "B-tree failure"; }
    int16_t State;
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
