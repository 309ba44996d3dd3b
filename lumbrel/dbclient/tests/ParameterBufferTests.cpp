// Byte layout and growth of the parameter buffers; reading replies.
#include "dbc_internals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>

namespace {

using namespace dbc_internals;

// Checks the exact bytes that the parameter buffers produce and how reply buffers are read. The
// writing tests add items to a TPB, DPB or SPB and compare the result through Bytes, along with
// size, allocation and the limits at which an item is refused. The reading tests put a handmade
// reply into an RB with Fill and then query it through Locate and the typed getters. Lengths and
// numbers are stored low byte first in both directions.
std::string Bytes(const ParameterBuffer& b)
{
    // The size is passed explicitly because the buffers may contain zero bytes, which would end a
    // C string early.
    return std::string(b.Buffer(), static_cast<size_t>(b.Size()));
}

TEST(ParameterBuffers, TransactionBufferStartsWithItsVersionByteOnce)
{
    TPB tpb;
    // The version byte 3 goes in with the first item, whichever kind that is, and not again with
    // later ones.
    tpb.AddItem(9);
    tpb.AddItem(2);
    tpb.AddItem(6);
    EXPECT_EQ(Bytes(tpb), std::string("\x03\x09\x02\x06", 4));
    TPB named;
    named.AddName("ITEM");
    EXPECT_EQ(Bytes(named), std::string("\x03\x04ITEM", 6));
}

TEST(ParameterBuffers, DatabaseBufferItems)
{
    DPB dpb;
    dpb.AddText(28, "SYSDBA");
    // One version byte, one item byte, one length byte and six characters make 9.
    EXPECT_EQ(dpb.Size(), 9);
    EXPECT_EQ(dpb.Alloc(), 128);
    EXPECT_EQ(Bytes(dpb), std::string("\x01\x1c\x06SYSDBA", 9));
    // A 16-bit value is written as item, length 2, then low byte before high byte: 05 02 34 12.
    // The flag and the byte each take length 1.
    dpb.AddInt16(5, 0x1234);
    dpb.AddFlag(6, true);
    dpb.AddByte(7, 'x');
    EXPECT_EQ(Bytes(dpb).substr(9), std::string("\x05\x02\x34\x12\x06\x01\x01\x07\x01x", 10));
}

TEST(ParameterBuffers, ServiceBufferGrowsInStepsOf128)
{
    SPB small;
    // A service buffer has no version byte, so the size is item, length and 125 characters.
    small.AddString(1, 1, std::string(125, 'a').c_str()); // 127 bytes
    EXPECT_EQ(small.Size(), 127);
    EXPECT_EQ(small.Alloc(), 128);
    SPB larger;
    // Exactly 128 bytes already move the allocation to 256, so growth comes when the buffer is
    // full and not only when it would overflow.
    larger.AddString(1, 1, std::string(126, 'a').c_str()); // 128 bytes
    EXPECT_EQ(larger.Alloc(), 256);
    // Here the value follows its item without a length byte, and -2 becomes FE FF FF FF. The item
    // lands in the newly grown part of the buffer.
    larger.AddInt32(5, -2);
    EXPECT_EQ(Bytes(larger).substr(128), std::string("\x05\xfe\xff\xff\xff", 5));
}

TEST(ParameterBuffers, ServiceStringLengthWidths)
{
    SPB spb;
    // The second argument is the width of the length field. 300 is 0x012C, written as 2C 01.
    spb.AddString(2, 2, std::string(300, 'b').c_str());
    EXPECT_EQ(Bytes(spb).substr(0, 3), std::string("\x02\x2c\x01", 3));
    SPB bad;
    try {
        bad.AddString(9, 3, "x");
        FAIL();
    } catch (const DBC::LogicException& e) {
        EXPECT_STREQ(e.Context(), "IISPB::IISPB");
        EXPECT_NE(std::string(e.what()).find("Message: Invalid length parameter\n"), std::string::npos);
    }
    // The item byte is written before the width is checked, so it stays in the buffer after the
    // exception.
    EXPECT_EQ(Bytes(bad), std::string("\x09", 1));
}

TEST(ParameterBuffers, TextsTooLongForTheirLengthAreRefused)
{
    std::string text256(256, 'p');
    DPB dpb;
    dpb.AddText(28, "SYSDBA");
    // A one-byte length ends at 255, so 256 characters are one too many.
    EXPECT_THROW(dpb.AddText(29, text256.c_str()), DBC::LogicException);
    EXPECT_EQ(dpb.Size(), 9); // nothing of the refused item was written
    dpb.AddText(29, std::string(255, 'p').c_str());
    // The accepted item takes 257 bytes: item, length and 255 characters.
    EXPECT_EQ(dpb.Size(), 9 + 257);

    TPB tpb;
    EXPECT_THROW(tpb.AddName(text256), DBC::LogicException);
    // Size 0 shows that the version byte is not written either when the first item is refused.
    EXPECT_EQ(tpb.Size(), 0);

    SPB spb;
    EXPECT_THROW(spb.AddString(7, 1, text256.c_str()), DBC::LogicException);
    // 32768 would fit two unsigned bytes, but the limit is that of a signed 16-bit number, 32767.
    EXPECT_THROW(spb.AddString(7, 2, std::string(32768, 'q').c_str()), DBC::LogicException);
    EXPECT_EQ(spb.Size(), 0);
}

TEST(ParameterBuffers, WholeBufferMustFitItsLength)
{
    DPB dpb;
    std::string text(255, 'z');
    int added = 0;
    try {
        // Only the exception ends this loop, and added then holds the number of items that went
        // in.
        for (;; ++added)
            dpb.AddText(1, text.c_str());
    } catch (const DBC::LogicException&) {
    }
    // After the version byte 32766 bytes remain, enough for 127 items of 257 bytes. That makes
    // 32640 in all, and one more would give 32897.
    EXPECT_EQ(added, 32766 / 257);
    EXPECT_LE(dpb.Size(), 32767);
}

// A reply area filled with the given bytes (the rest stays 0xFF).
void Fill(RB& rb, const std::string& bytes)
{
    rb.Clear();
    // The copy does not check the size, so the caller must make the area at least as long as the
    // bytes.
    std::copy(bytes.begin(), bytes.end(), rb.Buffer());
}

TEST(ReplyBuffer, ValuesStringsAndCounts)
{
    RB rb(64);
    // Each item is a byte, a two-byte length and its data. The total of 36 is spelled out because
    // the zero bytes would cut a plain literal short. "abc" is a literal of its own, since its
    // letters would otherwise be read as part of the hex escape before it.
    Fill(rb,
         std::string("\x20\x02\x00\x0c\x00"     // item 32: 12
                     "\x21\x00\x00"             // item 33: length 0
                     "\x17\x12\x00"             // item 23: three count entries
                     "\x01\x00\x05\x00\x00\x00" //   table 1: 5
                     "\x02\x00\x00\x00\x00\x00" //   table 2: 0
                     "\x03\x00\x07\x00\x00\x00" //   table 3: 7
                     "\x3e\x03\x00"
                     "abc" // item 62: "abc"
                     "\x01",
                     3 + 2 + 3 + 3 + 18 + 6 + 1));
    EXPECT_EQ(rb.GetValue(32), 12);
    EXPECT_EQ(rb.GetValue(33), 0);
    EXPECT_FALSE(rb.GetBool(33));
    EXPECT_TRUE(rb.GetBool(32));
    // Each entry is a two-byte table number and a four-byte count. The counts are added up: 5 + 0
    // + 7 = 12.
    EXPECT_EQ(rb.GetCountValue(23), 12);
    std::string text;
    EXPECT_EQ(rb.GetString(62, text), 3);
    EXPECT_EQ(text, "abc");
    // Byte 1 occurs as the end item and also inside the data of item 23, yet neither is found: the
    // search steps from item to item and stops at the end.
    EXPECT_EQ(rb.Locate(1), nullptr);
    EXPECT_EQ(rb.Locate(99), nullptr);
}

TEST(ReplyBuffer, SubItemsAreSearchedInTheFirstClumpOnly)
{
    RB rb(64);
    Fill(rb,
         std::string("\x04\x07\x00"
                     "\x0a\x04\x00\x2a\x00\x00\x00" // sub-item 10: 42
                     "\x04\x07\x00"
                     "\x0b\x04\x00\x07\x00\x00\x00" // sub-item 11 in a later clump
                     "\x01",
                     21));
    EXPECT_EQ(rb.GetValue(4, 10), 42);
    // Sub-item 11 exists, but only in the second clump with item 4, which is not searched.
    EXPECT_EQ(rb.Locate(4, 11), nullptr);
    try {
        rb.GetValue(4, 11);
        FAIL();
    } catch (const DBC::LogicException& e) {
        EXPECT_NE(std::string(e.what()).find("Message: Token/Subtoken not found.\n"), std::string::npos);
    }
}

TEST(ReplyBuffer, ReplyStartingWithTheEndItemHasNoItems)
{
    RB rb;
    Fill(rb, "\x01");
    // Every getter must report its own name as context, and GetValue changes its message when a
    // sub-item was asked for.
    struct Case {
        std::function<void()> call;
        const char* context;
        const char* message;
    } cases[] = {
        {[&] { rb.GetValue(32); }, "RB::GetValue", "Token not found."},
        {[&] { rb.GetValue(4, 10); }, "RB::GetValue", "Token/Subtoken not found."},
        {[&] { rb.GetCountValue(23); }, "RB::GetCountValue", "Token not found."},
        {[&] { rb.GetBool(32); }, "RB::GetBool", "Token not found."},
        {[&] {
             std::string s;
             rb.GetString(62, s);
         },
         "RB::GetString", "Token not found."},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Unlike FAIL, this lets the loop go on to the other cases.
            ADD_FAILURE() << c.context;
        } catch (const DBC::LogicException& e) {
            EXPECT_STREQ(e.Context(), c.context);
            EXPECT_NE(std::string(e.what()).find(std::string("Message: ") + c.message + "\n"),
                      std::string::npos);
        }
    }
}

TEST(ReplyBuffer, TruncatedRepliesAreNeverReadPastTheArea)
{
    // Exact-size areas so that ASan sees any read beyond them.
    RB noEnd(5);
    Fill(noEnd, std::string("\x20\x02\x00\x0c\x00", 5));
    EXPECT_EQ(noEnd.GetValue(32), 12);
    // Looking for another item walks past the only one to the edge of the area, where the search
    // must stop although no end item was seen.
    EXPECT_EQ(noEnd.Locate(33), nullptr);

    RB cut(6);
    Fill(cut, std::string("\x20\x40\x00\x0c\x00\x00", 6)); // claims 64 bytes
    // Only three bytes follow the header, so the item counts as missing instead of being returned
    // in part.
    EXPECT_EQ(cut.Locate(32), nullptr);
    EXPECT_THROW(cut.GetValue(32), DBC::LogicException);

    RB header(2);
    // Here the area ends inside the two-byte length itself.
    Fill(header, std::string("\x20\x02", 2));
    EXPECT_EQ(header.Locate(32), nullptr);

    RB sub(9);
    // The outer clump fits exactly, 3 + 6 = 9 bytes, but the inner one claims 9 bytes where 3 are
    // left. Both levels need their own bounds check.
    Fill(sub, std::string("\x04\x06\x00\x0a\x09\x00\x01\x02\x03", 9)); // inner clump runs off
    EXPECT_EQ(sub.Locate(4, 10), nullptr);
}

} // namespace
