// Pieces shared by the B-tree's source files.
#pragma once

#include "VlxBTree.h"
#include "VlxPageMan.h"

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

namespace VlxBTreeBytes {
inline int32_t Get32(const uint8_t* p)
{
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return int32_t(v);
}
inline void Put32(uint8_t* p, int32_t value)
{
    const uint32_t v = uint32_t(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline int32_t Get16(const uint8_t* p)
{
    return int32_t(uint16_t(p[0] | p[1] << 8));
}
inline int32_t Get16Signed(const uint8_t* p)
{
    return int32_t(int16_t(uint16_t(p[0] | p[1] << 8)));
}
inline void Put16(uint8_t* p, int32_t value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(uint32_t(value) >> 8);
}
} // namespace VlxBTreeBytes
