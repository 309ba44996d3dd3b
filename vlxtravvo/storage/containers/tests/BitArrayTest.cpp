/*
 * Checks bit arrays at their edges: growth, fixed sizes, memory lent by the caller, operations on
 * two arrays and saved slots. Bits are set by position and then read back as raw bytes, which pins
 * down the layout: position p is bit p % 8 of byte p / 8. The slots are shared by the arrays, so
 * what one stores another can restore.
 */
#include "VlxBitArray.h"
#include "SysExceptions.h"
#include "kxUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(BitArray, GrowsWhenAllowed)
{
    TVlxBitArray bits(8, true);
    bits.SetBit(20);
    // Position 20 lies in byte 2, so three bytes are needed; doubling the single byte would give
    // only two.
    EXPECT_EQ(bits.GetByteCount(), 3);
    EXPECT_EQ(bits.GetBitCount(), 24);
    for (int i = 8; i < 24; ++i)
        EXPECT_EQ(bits.TestBit(i), i == 20) << i;

    TVlxBitArray empty(0, true);
    empty.SetBit(0);
    EXPECT_EQ(empty.GetByteCount(), 1);
    EXPECT_TRUE(empty.GetBit(0));

    TVlxBitArray doubling(16, true);
    doubling.ClearBit(16); // growing also for a clear
    EXPECT_EQ(doubling.GetByteCount(), 4);
}

TEST(BitArray, FixedArraysRefusePositionsBeyondTheirSize)
{
    TVlxBitArray bits(10, false);
    bits.SetBit(9);
    // Ten bits take two bytes, so 16 is the first position outside the memory. Writing there
    // throws, while testing a bit outside just gives false.
    EXPECT_THROW(bits.SetBit(16), EListError);
    EXPECT_THROW(bits.SetBit(-1), EListError);
    EXPECT_FALSE(bits.TestBit(100));
    EXPECT_FALSE(bits.TestBit(-5));
}

TEST(BitArray, SetAllClearAllCount)
{
    TVlxBitArray bits(10, false);
    bits.SetAll();
    EXPECT_EQ(bits.GetBytes()[0], 255);
    // Only bits 8 and 9 of the second byte belong to the array, 1 + 2 = 3, which keeps the count
    // at 10 instead of 16.
    EXPECT_EQ(bits.GetBytes()[1], 3);
    EXPECT_EQ(bits.CountSet(), 10);
    bits.ClearAll();
    EXPECT_EQ(bits.CountSet(), 0);
}

TEST(BitArray, ExternalMemoryIsUsedAndNotFreed)
{
    uint8_t memory[3] = {0, 0, 0xAA};
    std::unique_ptr<TVlxBitArray> bits(TVlxBitArray::CreateExternal(16, memory));
    // The 16 is the highest position, not the count: positions 0 to 16 make 17 bits in three
    // bytes.
    EXPECT_EQ(bits->GetBitCount(), 17);
    EXPECT_EQ(bits->GetByteCount(), 3);
    EXPECT_FALSE(bits->IsGrowable());
    bits->SetBit(0);
    bits->SetBit(9);
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[1], 2);
    EXPECT_THROW(bits->SetBit(24), EListError);
    bits.reset();
    EXPECT_EQ(memory[2], 0xAA);
}

TEST(BitArray, SetOperationsOverTheShorterArray)
{
    TVlxBitArray a(32, false);
    TVlxBitArray b(16, false);
    a.SetAll();
    b.SetBit(3);
    TVlxBitArray::And(a, b);
    EXPECT_EQ(a.GetBytes()[0], 8);
    EXPECT_EQ(a.GetBytes()[1], 0);
    // b has two bytes, so the bytes of a from the third on keep their old value.
    EXPECT_EQ(a.GetBytes()[2], 255);
    EXPECT_EQ(a.GetBytes()[3], 255);

    TVlxBitArray c(16, false);
    c.SetBit(0);
    TVlxBitArray::Or(c, b);
    EXPECT_EQ(c.GetBytes()[0], 9);
    TVlxBitArray::AndNot(c, b);
    EXPECT_EQ(c.GetBytes()[0], 1);
    TVlxBitArray::Copy(c, b);
    EXPECT_EQ(c.GetBytes()[0], 8);
}

TEST(BitArray, SavedSlots)
{
    TVlxBitArray first(16, false);
    first.SetBit(1);
    first.Store(17); // slot 1
    TVlxBitArray second(16, false);
    second.SetBit(5);
    second.Store(1); // replaces it
    TVlxBitArray target(16, false);
    target.Restore(1);
    EXPECT_FALSE(target.TestBit(1));
    EXPECT_TRUE(target.TestBit(5));

    first.ClearAll();
    first.Restore(1); // the slot holds a copy, not the array
    EXPECT_TRUE(first.TestBit(5));
    EXPECT_THROW(target.Restore(16), EListError);
    // Slot 14 must stay unused by the other tests of the same process for this to hold.
    EXPECT_THROW(target.Restore(14), EkxPreconditionFailed); // never stored
}

} // namespace
